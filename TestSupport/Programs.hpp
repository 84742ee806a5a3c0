#pragma once
// Running outside programs from tests, through the product's own process
// runner: no shell, exactly the arguments given, a bounded wait.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

struct ProgramOptions {
  // The working folder; the test's own when absent.
  std::optional<std::string> directory;
  // Bytes for standard input; /dev/null when absent.
  std::optional<std::string> input;
  // "NAME=value" entries; the test's environment when absent.
  std::optional<std::vector<std::string>> environment;
  // Standard error is collected when true, else it goes to the test's own.
  bool captureError = false;
  // Standard output goes to this file (created or truncated) instead of
  // being collected: "/dev/full" shows what a failed write does.
  std::optional<std::string> outputFile;
  // The program is killed after this long, and the result says so.
  std::chrono::seconds timeout{300};
};

struct ProgramResult {
  // The exit code; 128 plus the signal when a signal ended the program; -1
  // when it could not be started or ran out of time.
  int status = -1;
  std::string output;
  std::string error;
};

// Runs `arguments` (the first found on $PATH unless it holds a "/").
ProgramResult runProgram(const std::vector<std::string>& arguments, const ProgramOptions& options = {});

// The `orvane` command built beside the tests, run with `arguments` and the
// options above; both its outputs are collected.
ProgramResult runOrvane(const std::vector<std::string>& arguments, ProgramOptions options = {});
std::string orvaneExecutable();

// Runs `arguments` (a path first) with a new pseudo-terminal as its
// controlling terminal and all three standard streams, as a person at a
// terminal would, in `directory` (the test's own when absent). Returns what
// the terminal showed, standard output and error alike; the program is
// killed after `timeout`.
std::string runOnTerminal(const std::vector<std::string>& arguments, const std::optional<std::string>& directory = {},
                          std::chrono::seconds timeout = std::chrono::seconds(120));

// Whether `name` is an executable on $PATH.
bool programExists(const std::string& name);

// The variables a child test process keeps (sanitizer settings and PATH),
// plus `extra`.
std::vector<std::string> childEnvironment(std::vector<std::string> extra);

// This test executable, and a program built beside it (all land in bin/).
std::string selfExecutable();
std::string siblingExecutable(const std::string& name);

}  // namespace orvane::testing
