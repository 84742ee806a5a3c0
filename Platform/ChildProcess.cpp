/*
 * Starts a program with posix_spawn and follows it until it has been reaped. spawn turns a
 * ProcessLaunch into file actions, attributes and argument vectors, then returns an object holding
 * the process number, a pidfd and our ends of the pipes. poll, wait and waitFor collect the exit
 * through reap, which stores it in exit_. Once reaped, the process number may be given to another
 * process, so signal and signalGroup refuse to send when exit_ is set. Destroying an object whose
 * child is unreaped kills that child; detach gives the child up instead.
 */
#include "Platform/ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace orvane::platform {
namespace {

// Gives -1 on a kernel without this call; the methods below then fall back to the process number.
int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int pidfdSendSignal(int pidfd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// Owns the spawn attribute objects for the length of one spawn.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  // A copy would destroy the same attribute objects twice.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The descriptor pair of a pipe, both close-on-exec.
struct Pipe {
  FileDescriptor read, write;
};

Pipe makePipe(const std::string& executable) {
  int ends[2];
  // Setting close-on-exec as the pipe is made leaves no moment in which a program started by
  // another thread could inherit an end.
  if (::pipe2(ends, O_CLOEXEC) != 0) throw ProcessLaunchError(errno, executable);
  return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

}  // namespace

// Bases are initialized first, so the message is built before executable is moved into its member.
ProcessLaunchError::ProcessLaunchError(int code, std::string executable)
    : Error("cannot start " + executable + ": " + std::strerror(code)), code_(code), executable_(std::move(executable)) {}

ChildProcess ChildProcess::spawn(const ProcessLaunch& launch) {
  SpawnSetup setup;
  // Pipes: our end, and the child's end, which we close once it is started.
  FileDescriptor ours[3];
  // If our copy of the write end of the child's output stayed open, reading that output would
  // never reach end of file.
  FileDescriptor theirs[3];
  const StandardStream* streams[3] = {&launch.standardInput, &launch.standardOutput, &launch.standardError};
  for (int fd = 0; fd < 3; ++fd) {
    const StandardStream& stream = *streams[fd];
    switch (stream.kind) {
      case StandardStream::Kind::null:
        posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        break;
      case StandardStream::Kind::inherit: break;
      case StandardStream::Kind::pipe: {
        Pipe pipe = makePipe(launch.executable);
        // The child reads from descriptor 0, so we keep the write end; for 1 and 2 the roles are
        // reversed.
        ours[fd] = fd == 0 ? std::move(pipe.write) : std::move(pipe.read);
        theirs[fd] = fd == 0 ? std::move(pipe.read) : std::move(pipe.write);
        // The descriptor made by dup2 is not close-on-exec, so it survives exec while the original
        // pipe ends do not.
        posix_spawn_file_actions_adddup2(&setup.actions, theirs[fd].get(), fd);
        break;
      }
      case StandardStream::Kind::file:
        posix_spawn_file_actions_addopen(&setup.actions, fd, stream.path.c_str(),
                                         fd == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0600);
        break;
      case StandardStream::Kind::standardOutput:
        // File actions run in the order added, and descriptor 1 was handled in the previous round,
        // so standard error goes wherever standard output now goes. For the other descriptors this
        // kind changes nothing.
        if (fd == STDERR_FILENO) posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
        break;
    }
  }
  if (launch.currentDirectory)
    posix_spawn_file_actions_addchdir_np(&setup.actions, launch.currentDirectory->c_str());
  // Whatever descriptor anyone in this process left inheritable stays here.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

  // Blocked and ignored signals would survive exec, so the child gets an empty mask and default
  // actions.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  // A new session already makes the child the leader of a new group, so newSession wins when both
  // are set.
  if (launch.newSession) {
    flags |= POSIX_SPAWN_SETSID;
  } else if (launch.newProcessGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Zero makes the child's own process number the group number, which signalGroup relies on.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
  }
  posix_spawnattr_setflags(&setup.attributes, flags);

  std::vector<std::string> argumentStorage;
  argumentStorage.reserve(launch.arguments.size() + 1);
  argumentStorage.push_back(launch.argument0.value_or(launch.executable));
  argumentStorage.insert(argumentStorage.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once the storage is complete, because growing the vector could move
  // the strings.
  for (auto& argument : argumentStorage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environmentStorage;
  std::vector<char*> envp;
  // An absent environment passes on ours; a present but empty one gives the child no variables.
  if (launch.environment) {
    environmentStorage = *launch.environment;
    for (auto& entry : environmentStorage) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
  char* const* environment = launch.environment ? envp.data() : environ;

  pid_t pid = -1;
  const int status = launch.searchPath
                         ? posix_spawnp(&pid, launch.executable.c_str(), &setup.actions, &setup.attributes,
                                        argv.data(), environment)
                         : posix_spawn(&pid, launch.executable.c_str(), &setup.actions, &setup.attributes,
                                       argv.data(), environment);
  // posix_spawn returns the error number itself and does not report through errno.
  if (status != 0) throw ProcessLaunchError(status, launch.executable);
  // The child cannot be reaped by anyone but us before this, so the pidfd
  // names it and no other process.
  ChildProcess child(pid, FileDescriptor(pidfdOpen(pid)));
  child.input_ = std::move(ours[0]);
  child.output_ = std::move(ours[1]);
  child.error_ = std::move(ours[2]);
  return child;
}

// The source is left with pid_ -1, so its destructor does not kill the child that moved here.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      input_(std::move(other.input_)),
      output_(std::move(other.output_)),
      error_(std::move(other.error_)),
      exit_(std::exchange(other.exit_, std::nullopt)) {}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0 || exit_) return;
  // Only the child itself is killed, not its group; the blocking reap then keeps it from staying a
  // zombie.
  signal(SIGKILL);
  reap(true);
}

bool ChildProcess::signal(int number) const {
  if (pid_ <= 0 || exit_) return false;
  // Without a pidfd (a kernel older than 5.3), the process number is still
  // ours alone until we reap it.
  if (pidfd_.isValid()) return pidfdSendSignal(pidfd_.get(), number) == 0;
  return ::kill(pid_, number) == 0;
}

// Works when the child leads a group of its own, after newSession or newProcessGroup; otherwise no
// group has this number and the result is false.
bool ChildProcess::signalGroup(int number) const {
  if (pid_ <= 0 || exit_) return false;
  // The unreaped leader keeps the group's number from being reused.
  return ::kill(-pid_, number) == 0;
}

// The first result is kept and returned by later calls, since a child can be reaped only once.
// Absent means the child still runs, which happens only when block is false.
std::optional<ProcessExit> ChildProcess::reap(bool block) {
  if (exit_ || pid_ <= 0) return exit_;
  siginfo_t info{};
  rusage usage{};
  int result;
  do {
    // Cleared on each try, so a zero si_pid below means that no child had ended.
    info = {};
    usage = {};
    // The system call itself also reports the resources the child used.
    result = static_cast<int>(::syscall(SYS_waitid, pidfd_.isValid() ? P_PIDFD : P_PID,
                                        pidfd_.isValid() ? pidfd_.get() : pid_, &info,
                                        WEXITED | (block ? 0 : WNOHANG), &usage));
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // Someone else reaped it (ECHILD): it has ended, how is unknown.
    exit_ = ProcessExit{false, -1};
    return exit_;
  }
  if (info.si_pid == 0) return std::nullopt;  // still running
  // si_status is the signal number for a signalled child and the exit code otherwise: exit(3)
  // gives {false, 3}, SIGKILL gives {true, 9}.
  const bool signalled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
  exit_ = ProcessExit{signalled, info.si_status, usage.ru_maxrss};
  return exit_;
}

std::optional<ProcessExit> ChildProcess::poll() { return reap(false); }

ProcessExit ChildProcess::wait() { return *reap(true); }

std::optional<ProcessExit> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
  if (exit_) return exit_;
  // A pidfd becomes readable when its process ends, so this sleeps until the end or the deadline
  // without waking in between.
  if (pidfd_.isValid()) {
    pollfd ready{pidfd_.get(), POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // The time left is computed anew after an interruption, so signals do not lengthen the wait.
      // It is clamped at zero because a negative timeout would make poll wait forever.
      const int n = ::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
      if (n > 0 || left.count() <= 0 || (n < 0 && errno != EINTR)) break;
    }
    return reap(false);
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // With no pidfd to wait on, the child is checked every 5 milliseconds.
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto done = reap(false)) return done;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Catches a child that ended during the last sleep, and gives a zero timeout its one check.
  return reap(false);
}

// A background thread takes over the pidfd and reaps the child when it ends, so it leaves no
// zombie while this process lives.
void ChildProcess::detach() {
  if (pid_ <= 0 || exit_) return;
  std::thread([pid = pid_, pidfd = std::move(pidfd_)] {
    siginfo_t info{};
    int result;
    do result = pidfd.isValid() ? ::waitid(P_PIDFD, static_cast<id_t>(pidfd.get()), &info, WEXITED)
                                : ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED);
    while (result != 0 && errno == EINTR);
  }).detach();
  // From here the object counts as ended: poll and wait report exit code 0 whatever the child
  // does, and the destructor leaves it running.
  exit_ = ProcessExit{false, 0};
  pid_ = -1;
}

}  // namespace orvane::platform
