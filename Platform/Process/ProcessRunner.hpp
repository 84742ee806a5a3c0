#pragma once
// Running a program to its end: its standard output reaches a callback line
// by line as it comes, the last mebibyte of its standard error is kept, and
// the run returns only once the program has been reaped and both outputs
// have ended. There is no time limit; the caller's stop token is the way to
// end a run early.
//
// Stopping (the callback answers false) or cancelling (the token's stop is
// requested) sends SIGTERM, then SIGKILL if the program is still there after
// the grace period. A cancelled run fails with CancellationError, even when
// the program had finished by itself meanwhile; a stopped one returns
// normally with `stoppedByOutputHandler` set.
//
// Both outputs are read from the moment the program starts, so a program
// that fills one pipe while we wait on the other cannot block the run. Bytes
// for standard input are written as the program takes them; a program that
// never reads them, or exits first, simply does not get them.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Process/ChildProcess.hpp"

namespace orvane::platform {

struct ProcessRunResult {
  // The exit code, or the number of the signal that ended the program.
  std::int32_t terminationStatus = 0;
  // The last 1 MiB of standard error as UTF-8 (bad bytes replaced).
  std::string standardError;
  bool stoppedByOutputHandler = false;
  bool operator==(const ProcessRunResult&) const = default;
};

// Where a program starts: a folder by its path, a folder held open by its
// descriptor, or (neither) the caller's own working folder. A folder held
// open is the one to give when another user could rename its path while the
// program runs: the program starts in that very folder, and relative paths
// given to it stay in it.
struct WorkingFolder {
  std::optional<std::string> path;
  int descriptor = -1;

  WorkingFolder() = default;
  WorkingFolder(std::nullopt_t) {}
  WorkingFolder(std::optional<std::string> folder) : path(std::move(folder)) {}
  WorkingFolder(std::string folder) : path(std::move(folder)) {}
  WorkingFolder(const char* folder) : path(folder) {}
  // `descriptor` must stay open for the length of the run.
  static WorkingFolder held(int descriptor) {
    WorkingFolder folder;
    folder.descriptor = descriptor;
    return folder;
  }
};

// Called with each line of standard output, without its terminator, never
// concurrently with itself; answers true to go on, false to stop the program.
using OutputLineHandler = std::function<bool(const std::string&)>;

// What a program is run through, so that tests can stand in for the
// system's runner (SystemProcessRunner).
class ProcessRunning {
 public:
  virtual ~ProcessRunning() = default;

  // Runs `executable` with `arguments` (no shell) in `currentDirectory`, with the caller's environment (SystemProcessRunner
  // adds TZ=:/etc/localtime when it names no time zone: the same zone, read
  // once instead of once per converted time). Standard input is
  // a pipe carrying `standardInput` when given, else /dev/null.
  // Throws ProcessLaunchError when the program cannot be started, and
  // CancellationError when `stop` was requested before or during the run.
  virtual ProcessRunResult run(const std::string& executable, const std::vector<std::string>& arguments,
                               const WorkingFolder& currentDirectory,
                               const std::optional<std::string>& standardInput, const OutputLineHandler& onOutputLine,
                               std::stop_token stop = {}) const = 0;
};

// The machinery under SystemProcessRunner, for callers that need the raw
// bytes, another environment or a $PATH search. Starts `launch` (which ends
// with the calling thread, see ProcessLaunch::endsWithCaller), writes
// `standardInput` when given (standard input must then be a pipe), hands
// each chunk of a piped standard output or error to its handler as it is
// read, and returns once the program has been reaped and the piped outputs
// have ended; an empty chunk tells `onOutput` that standard output ended.
// `onOutput` answering false, or `stop`, ends the program as described
// above; chunks after that are discarded.
struct ProcessStreams {
  std::optional<std::string> standardInput;
  std::function<bool(std::string_view)> onOutput;
  std::function<void(std::string_view)> onError;
};
struct ProcessOutcome {
  ProcessExit exit;
  bool stoppedByOutput = false;
};
ProcessOutcome runProcess(const ProcessLaunch& launch, const ProcessStreams& streams, std::stop_token stop = {},
                          std::chrono::milliseconds terminationGracePeriod = std::chrono::milliseconds(5000));

class SystemProcessRunner : public ProcessRunning {
 public:
  // How long a program may take to end after SIGTERM before it is killed.
  std::chrono::milliseconds terminationGracePeriod{5000};

  ProcessRunResult run(const std::string& executable, const std::vector<std::string>& arguments,
                       const WorkingFolder& currentDirectory,
                       const std::optional<std::string>& standardInput, const OutputLineHandler& onOutputLine,
                       std::stop_token stop = {}) const override;
};

}  // namespace orvane::platform
