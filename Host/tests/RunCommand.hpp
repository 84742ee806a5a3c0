#pragma once
// Runs an `orvane` command line in a shell and collects its standard output.
// The paths the tests put in it come from mkdtemp and the source tree, so no
// quoting is needed.
#include <string>

#include "TestSupport/Programs.hpp"

namespace orvane::hosttest {

struct Outcome {
  int status;
  std::string output;
};

inline Outcome run(const std::string& commandLine) {
  const auto result = orvane::testing::runProgram({"/bin/sh", "-c", commandLine});
  return {result.status, result.output};
}

}  // namespace orvane::hosttest
