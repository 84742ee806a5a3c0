#include "Platform/Process/ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace orvane::platform {
namespace {

int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int pidfdSendSignal(int pidfd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// The signals a terminal or a shell sends a whole job: ignored here, they stay
// ignored in the child.
bool keepsIgnored(int signal) { return signal == SIGHUP || signal == SIGINT || signal == SIGQUIT || signal == SIGTERM; }

// A pipe whose ends both sit above the standard descriptors, so that setting
// up 0, 1 and 2 in the child never overwrites one of them.
struct Pipe {
  FileDescriptor read, write;
};

FileDescriptor aboveStandardStreams(FileDescriptor fd, const std::string& executable) {
  if (fd.get() > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) throw ProcessLaunchError(errno, executable);
  return FileDescriptor(moved);
}

Pipe makePipe(const std::string& executable) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw ProcessLaunchError(errno, executable);
  FileDescriptor read(ends[0]), write(ends[1]);
  return {aboveStandardStreams(std::move(read), executable), aboveStandardStreams(std::move(write), executable)};
}

// The file a bare name stands for on $PATH, as the shell finds it: the first
// executable regular file; the name itself (which then fails to start) when
// there is none.
std::string foundOnPath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return name;
  const char* variable = std::getenv("PATH");
  const std::string_view path = variable ? variable : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    const std::string folder(path.substr(start, end - start));
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return name;
}

// Everything the child does between vfork and exec, worked out beforehand:
// the child shares our memory and runs while our other threads do, so it
// only calls what is safe there and allocates nothing.
struct ChildPlan {
  struct Stream {
    StandardStream::Kind kind;
    const char* path;  // for `file`
    int pipeEnd;       // for `pipe`
  };
  Stream streams[3];
  const char* directory = nullptr;
  int directoryDescriptor = -1;
  bool newSession = false;
  bool newProcessGroup = false;
  bool endsWithCaller = false;
  pid_t caller = 0;
  const char* executable = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  // Set by the child when it could not become the program.
  volatile int failure = 0;
};

[[noreturn]] void fail(ChildPlan& plan) {
  plan.failure = errno ? errno : EINVAL;
  ::_exit(127);
}

// Puts `fd` at `target`, without the close-on-exec flag.
bool place(int fd, int target) {
  if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
  return ::dup2(fd, target) == target;
}

[[noreturn]] void becomeChild(ChildPlan& plan) {
  // Handlers of ours must not run here, where our memory is shared: every
  // caught signal goes back to its default before any is unblocked.
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction current {};
    if (number == SIGKILL || number == SIGSTOP || ::sigaction(number, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_DFL || (current.sa_handler == SIG_IGN && keepsIgnored(number))) continue;
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(number, &byDefault, nullptr);
  }
  if (plan.endsWithCaller) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(plan);
    // The caller may have ended before the request was made.
    if (::getppid() != plan.caller) ::_exit(127);
  }
  if (plan.newSession) {
    if (::setsid() < 0) fail(plan);
  } else if (plan.newProcessGroup && ::setpgid(0, 0) != 0) {
    fail(plan);
  }
  if (plan.directoryDescriptor >= 0 ? ::fchdir(plan.directoryDescriptor) != 0
                                    : plan.directory && ::chdir(plan.directory) != 0)
    fail(plan);
  for (int target = 0; target < 3; ++target) {
    const ChildPlan::Stream& stream = plan.streams[target];
    switch (stream.kind) {
      case StandardStream::Kind::inherit: break;
      case StandardStream::Kind::pipe:
        if (!place(stream.pipeEnd, target)) fail(plan);
        break;
      case StandardStream::Kind::null:
      case StandardStream::Kind::file: {
        // Opened here, after setsid, so that a terminal becomes the
        // session's controlling terminal as a login's would.
        const char* path = stream.kind == StandardStream::Kind::null ? "/dev/null" : stream.path;
        const int flags = target == 0 ? O_RDONLY : O_WRONLY | (stream.kind == StandardStream::Kind::file ? O_CREAT | O_TRUNC : 0);
        const int fd = ::open(path, flags, 0600);
        if (fd < 0 || !place(fd, target)) fail(plan);
        if (fd != target) ::close(fd);
        break;
      }
      case StandardStream::Kind::standardOutput:
        if (target == STDERR_FILENO && ::dup2(STDOUT_FILENO, STDERR_FILENO) != STDERR_FILENO) fail(plan);
        break;
    }
  }
  // Whatever descriptor anyone in this process left inheritable stays here.
  if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
    for (int fd = 3, top = static_cast<int>(::sysconf(_SC_OPEN_MAX)); fd < top; ++fd) ::close(fd);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(plan.executable, plan.argv, plan.envp);
  fail(plan);
}

}  // namespace

ProcessLaunchError::ProcessLaunchError(int code, std::string executable)
    : Error("cannot start " + executable + ": " + std::strerror(code)), code_(code), executable_(std::move(executable)) {}

ChildProcess ChildProcess::spawn(const ProcessLaunch& launch) {
  ChildPlan plan;
  // Pipes: our end, and the child's end, which we close once it is started.
  FileDescriptor ours[3];
  FileDescriptor theirs[3];
  const StandardStream* streams[3] = {&launch.standardInput, &launch.standardOutput, &launch.standardError};
  for (int fd = 0; fd < 3; ++fd) {
    const StandardStream& stream = *streams[fd];
    plan.streams[fd] = {stream.kind, stream.path.c_str(), -1};
    if (stream.kind == StandardStream::Kind::pipe) {
      Pipe pipe = makePipe(launch.executable);
      ours[fd] = fd == 0 ? std::move(pipe.write) : std::move(pipe.read);
      theirs[fd] = fd == 0 ? std::move(pipe.read) : std::move(pipe.write);
      plan.streams[fd].pipeEnd = theirs[fd].get();
    }
  }
  if (launch.currentDirectory) plan.directory = launch.currentDirectory->c_str();
  plan.directoryDescriptor = launch.currentDirectoryDescriptor;
  plan.newSession = launch.newSession;
  plan.newProcessGroup = launch.newProcessGroup;
  plan.endsWithCaller = launch.endsWithCaller;
  plan.caller = ::getpid();

  const std::string executable = launch.searchPath ? foundOnPath(launch.executable) : launch.executable;
  std::vector<std::string> argumentStorage;
  argumentStorage.reserve(launch.arguments.size() + 1);
  argumentStorage.push_back(launch.argument0.value_or(launch.executable));
  argumentStorage.insert(argumentStorage.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  for (auto& argument : argumentStorage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environmentStorage;
  std::vector<char*> envp;
  if (launch.environment) {
    environmentStorage = *launch.environment;
    for (auto& entry : environmentStorage) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
  plan.executable = executable.c_str();
  plan.argv = argv.data();
  plan.envp = launch.environment ? envp.data() : environ;

  // No signal may reach a handler of ours in the child before it has reset
  // them; the child unblocks them once it has.
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::vfork();
  if (pid == 0) becomeChild(plan);
  const int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) throw ProcessLaunchError(forkError, launch.executable);
  if (plan.failure != 0) {
    // It never became the program: reap what is left of it.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw ProcessLaunchError(plan.failure, launch.executable);
  }
  // The child cannot be reaped by anyone but us before this, so the pidfd
  // names it and no other process.
  ChildProcess child(pid, FileDescriptor(pidfdOpen(pid)));
  child.input_ = std::move(ours[0]);
  child.output_ = std::move(ours[1]);
  child.error_ = std::move(ours[2]);
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      input_(std::move(other.input_)),
      output_(std::move(other.output_)),
      error_(std::move(other.error_)),
      exit_(std::exchange(other.exit_, std::nullopt)) {}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0 || exit_) return;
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

bool ChildProcess::signalGroup(int number) const {
  if (pid_ <= 0 || exit_) return false;
  // The unreaped leader keeps the group's number from being reused.
  return ::kill(-pid_, number) == 0;
}

std::optional<ProcessExit> ChildProcess::reap(bool block) {
  if (exit_ || pid_ <= 0) return exit_;
  siginfo_t info{};
  rusage usage{};
  int result;
  do {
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
  const bool signalled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
  exit_ = ProcessExit{signalled, info.si_status, usage.ru_maxrss};
  return exit_;
}

std::optional<ProcessExit> ChildProcess::poll() { return reap(false); }

ProcessExit ChildProcess::wait() { return *reap(true); }

std::optional<ProcessExit> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
  if (exit_) return exit_;
  if (pidfd_.isValid()) {
    pollfd ready{pidfd_.get(), POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      const int n = ::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
      if (n > 0 || left.count() <= 0 || (n < 0 && errno != EINTR)) break;
    }
    return reap(false);
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto done = reap(false)) return done;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return reap(false);
}

void ChildProcess::detach() {
  if (pid_ <= 0 || exit_) return;
  std::thread([pid = pid_, pidfd = std::move(pidfd_)] {
    siginfo_t info{};
    int result;
    do result = pidfd.isValid() ? ::waitid(P_PIDFD, static_cast<id_t>(pidfd.get()), &info, WEXITED)
                                : ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED);
    while (result != 0 && errno == EINTR);
  }).detach();
  exit_ = ProcessExit{false, 0};
  pid_ = -1;
}

}  // namespace orvane::platform
