#pragma once
// Runs an `orvane` command line in a shell and collects its standard output.
// The paths the tests put in it come from mkdtemp and the source tree, so no
// quoting is needed.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace orvane::hosttest {

struct Outcome {
  int status;
  std::string output;
};

inline Outcome run(const std::string& commandLine) {
  Outcome outcome{-1, {}};
  FILE* pipe = ::popen(commandLine.c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, n);
  const int status = ::pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace orvane::hosttest
