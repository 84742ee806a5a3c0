#pragma once
// Work that must not run with root's rights: root reads every folder, so a
// test of what an unreadable folder does runs it as nobody, in a child
// process, and reads back what it says.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace orvane::testing {

// Runs `work` in a child process, as nobody when the test runs as root, and
// returns the text it gave; absent when the child failed. What it touches
// must be open to nobody.
inline std::optional<std::string> runUnprivileged(const std::function<std::string()>& work) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    const std::string said = work();
    ::_exit(::write(pipeEnds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 4);
  }
  ::close(pipeEnds[1]);
  std::string said;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) said.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeEnds[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return said;
}

}  // namespace orvane::testing
