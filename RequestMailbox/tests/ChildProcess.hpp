#pragma once
// Runs a program, or one of this test executable's own child tests, in a
// new process with exactly the environment given, and reads its standard
// output with bounded waits. Child tests are the DISABLED_ tests of the
// suite "ChildProcess"; they only run when a test starts them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane::testing {

inline std::string selfExecutable() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0) throw std::runtime_error("cannot read /proc/self/exe");
  return std::string(buffer, static_cast<std::size_t>(length));
}

// A program built beside this test executable (all land in bin/).
inline std::string siblingExecutable(std::string_view name) {
  const std::string self = selfExecutable();
  return self.substr(0, self.rfind('/') + 1) + std::string(name);
}

// The variables every child keeps (sanitizer settings), plus `extra`.
inline std::vector<std::string> childEnvironment(std::vector<std::string> extra) {
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH"})
    if (const char* value = std::getenv(name)) extra.push_back(std::string(name) + "=" + value);
  return extra;
}

// Writes one line to standard output at once (for a child to report to its parent).
inline void say(const std::string& line) {
  const std::string text = line + "\n";
  [[maybe_unused]] auto ignored = ::write(STDOUT_FILENO, text.data(), text.size());
}

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> argvStorage{program};
    argvStorage.insert(argvStorage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv, envp;
    for (auto& a : argvStorage) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStorage = environment;
    for (auto& e : envStorage) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int status = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (status != 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start " + program);
    }
    out_ = out[0];
  }

  // One of this executable's child tests: ChildProcess.DISABLED_<name>.
  static ChildProcess test(std::string_view name, const std::vector<std::string>& environment) {
    return ChildProcess(selfExecutable(),
                        {"--gtest_also_run_disabled_tests", "--gtest_filter=ChildProcess.DISABLED_" + std::string(name)},
                        environment);
  }

  ChildProcess(ChildProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), out_(std::exchange(other.out_, -1)), output_(std::move(other.output_)) {}
  ChildProcess& operator=(ChildProcess&&) = delete;

  ~ChildProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int ignored;
      ::waitpid(pid_, &ignored, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  pid_t pid() const { return pid_; }
  void signal(int number) const { ::kill(pid_, number); }

  // Waits until a whole output line containing `fragment` arrived; the line,
  // or nothing when the output ended or the time ran out.
  std::optional<std::string> waitForLine(std::string_view fragment, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
      std::size_t start = 0;
      for (std::size_t end; (end = output_.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = output_.substr(start, end - start);
        if (line.find(fragment) != std::string::npos && start >= consumed_) {
          consumed_ = end + 1;
          return line;
        }
      }
      if (!readSome(deadline)) return std::nullopt;
    }
  }

  // Waits for the process to end (killing it after `timeout`) and returns
  // its exit status, or 128 + the signal that ended it.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
    const auto deadline = Clock::now() + timeout;
    while (readSome(deadline)) {
    }
    int status = 0;
    while (true) {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (Clock::now() >= deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Everything the process wrote so far.
  const std::string& output() const { return output_; }

 private:
  // Reads what is available before the deadline; false at end of output or time.
  bool readSome(Clock::time_point deadline) {
    if (out_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{out_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left));
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return false;
    char buffer[65536];
    const ssize_t got = ::read(out_, buffer, sizeof buffer);
    if (got <= 0) {
      ::close(out_);
      out_ = -1;
      return false;
    }
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
  std::size_t consumed_ = 0;
};

}  // namespace orvane::testing
