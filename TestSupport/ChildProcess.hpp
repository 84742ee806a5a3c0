#pragma once
// A program running beside the test, started through the product's process
// layer, whose standard output the test reads as it comes with bounded waits.
// Child tests are the DISABLED_ tests of the suite "ChildProcess" in the
// test executable itself; they only run when a test starts them.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Process/ChildProcess.hpp"
#include "TestSupport/Programs.hpp"

namespace orvane::testing {

// Writes one line to standard output at once (for a child to report to its parent).
void say(const std::string& line);

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `program` with exactly `environment`; standard input is empty and
  // standard error the test's own. Throws when it cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment);

  // One of this executable's child tests: ChildProcess.DISABLED_<name>.
  static ChildProcess test(std::string_view name, const std::vector<std::string>& environment);

  pid_t pid() const { return process_.pid(); }
  void signal(int number) const { process_.signal(number); }

  // Waits until a whole output line containing `fragment` arrived; the line,
  // or nothing when the output ended or the time ran out.
  std::optional<std::string> waitForLine(std::string_view fragment,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Waits for the process to end (killing it after `timeout`) and returns
  // its exit status, or 128 + the signal that ended it.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(120));

  // Everything the process wrote so far.
  const std::string& output() const { return output_; }

 private:
  // Reads what is available before the deadline; false at end of output or time.
  bool readSome(Clock::time_point deadline);

  platform::ChildProcess process_;
  std::string output_;
  std::size_t consumed_ = 0;
};

}  // namespace orvane::testing
