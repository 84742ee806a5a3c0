#pragma once
// Runs an outside program (found on PATH, no shell) and collects its exit
// status and standard output; standard error goes to the test's own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace orvane::testing {

struct ToolOutcome {
  int status = -1;  // exit status; -1 when it could not run or was killed
  std::string output;
};

inline ToolOutcome runTool(const std::vector<std::string>& arguments) {
  ToolOutcome outcome;
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return outcome;
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (rc == 0) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      outcome.output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::close(pipeEnds[0]);
  return outcome;
}

// Whether `program` is found on PATH.
inline bool toolExists(const std::string& program) {
  return runTool({"sh", "-c", "command -v \"$1\" >/dev/null", "sh", program}).status == 0;
}

}  // namespace orvane::testing
