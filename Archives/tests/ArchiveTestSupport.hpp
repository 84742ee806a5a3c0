#pragma once
// Test support: the real archive tools run with an argument vector (never a
// shell), in a private temporary folder.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport/TemporaryDirectory.hpp"

extern char** environ;

namespace orvane::testing {

using TemporaryFolder = TemporaryDirectory;

// Runs `arguments` (found on PATH) in `folder` with standard output and error
// discarded, and returns its exit status; -1 when it could not be started.
inline int runTool(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a Python program in `folder`; its own arguments follow it.
inline int runPython(const std::string& program, const std::filesystem::path& folder,
                     std::vector<std::string> arguments = {}) {
  std::vector<std::string> command{"python3", "-c", program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runTool(command, folder);
}

}  // namespace orvane::testing
