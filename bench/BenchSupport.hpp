#pragma once
// What every benchmark program shares: a scratch folder, running an outside
// tool the way a user would (no shell, its output discarded), and a reporter
// that keeps each benchmark's real time so a program can print its ratios
// after the table.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Platform/Process/ChildProcess.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace orvane::bench {

namespace platform = orvane::platform;

// A new private folder under the temporary directory, removed when this ends.
class WorkFolder {
 public:
  explicit WorkFolder(const std::string& name) : folder_(name), path_(folder_.path()) {}

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return folder_ / name; }
  void write(const std::string& name, const std::string& bytes) const { folder_.write(name, bytes); }

 private:
  testing::TemporaryDirectory folder_;
  std::filesystem::path path_;
};

struct ProcessCost {
  int status = -1;  // the exit code; -1 when it could not run or did not exit normally
  double milliseconds = 0;
  long peakKilobytes = 0;
};

// Runs `arguments` (the program found on PATH) as a whole process in
// `folder`, standard output (and, when `quiet`, standard error) sent to
// /dev/null; its status, wall time and peak memory.
inline ProcessCost measureProcess(const std::vector<std::string>& arguments, const std::filesystem::path& folder = {},
                                  bool quiet = false) {
  if (arguments.empty()) return {};
  platform::ProcessLaunch launch{.executable = arguments.front(),
                                 .arguments = {arguments.begin() + 1, arguments.end()},
                                 .searchPath = arguments.front().find('/') == std::string::npos};
  if (!folder.empty()) launch.currentDirectory = folder.string();
  launch.standardError = quiet ? platform::StandardStream::null() : platform::StandardStream::inherit();
  const auto start = std::chrono::steady_clock::now();
  try {
    const platform::ProcessExit exit = platform::ChildProcess::spawn(launch).wait();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return {exit.signalled ? -1 : exit.code, elapsed.count(), exit.peakMemoryKilobytes};
  } catch (const platform::ProcessLaunchError&) {
    return {};
  }
}

// The same, for its exit status alone.
inline int runTool(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                   bool quiet = false) {
  return measureProcess(arguments, folder, quiet).status;
}

// The console table, then `summary` with each benchmark's real time per
// iteration, keyed by the name it was registered under.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  using Times = std::map<std::string, double>;
  explicit RatioReporter(std::function<void(const Times&)> summary) : summary_(std::move(summary)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    summary_(times_);
  }

 private:
  std::function<void(const Times&)> summary_;
  Times times_;
};

// The time of `name`, or 0 when it did not run.
inline double timeOf(const RatioReporter::Times& times, const std::string& name) {
  auto it = times.find(name);
  return it == times.end() ? 0 : it->second;
}

}  // namespace orvane::bench
