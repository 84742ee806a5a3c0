#pragma once
// What the archive commands (extract, compress, merge-zips) share as the main
// application's stand-in: the engine over the 7zz beside this executable, a
// password read from standard input, paths taken from the working folder,
// and a line on a terminal's standard error that shows a job's phases.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Archives/ArchiveEngine.hpp"
#include "Archives/ArchiveJobModels.hpp"
#include "Archives/ArchiveService.hpp"
#include "Host/CommandLine.hpp"
#include "Platform/FileURL.hpp"

namespace orvane::host::archivecommand {

// The engine over the tool beside this executable; throws
// ArchiveServiceError::archiveToolUnavailable when there is none.
std::shared_ptr<const ArchiveEngine> makeEngine();

// One line from standard input, not echoed on a terminal (where it is asked
// for), without its line break. Absent when nothing was given or the line is
// longer than 64 KiB.
std::optional<std::string> readPassword();

// `path` taken from the working folder unless it is absolute; throws when
// the working folder cannot be read.
std::string absolute(const std::string& path);

// The options that compress and merge-zips share: `--password-stdin` and
// `--to DIR`. Offer each option to take(); it reads the ones it knows.
struct OutputOptions {
  bool passwordFromStandardInput = false;
  std::optional<std::string> destination;

  // Whether `option` was one of these (its value then read from `arguments`).
  bool take(std::string_view option, Arguments& arguments);
  // The password when one was asked for; throws when standard input gave none.
  std::optional<std::string> password() const;
  // DIR as a folder URL, or else the folder holding `firstItem`.
  platform::FileURL destinationFolder(const platform::FileURL& firstItem) const;
};

// Each phase, and a bar while the engine runs, redrawn on one line of a
// terminal at most ten times a second; nothing when standard error is not a
// terminal. With totals, the bar also tells bytes and entries.
class PhaseLine {
 public:
  explicit PhaseLine(std::string jobName, std::optional<ArchiveInspection> totals = std::nullopt);
  ~PhaseLine();
  PhaseLine(const PhaseLine&) = delete;
  PhaseLine& operator=(const PhaseLine&) = delete;

  void show(const ArchiveJobPhase& phase);
  void clear();

 private:
  std::string bar(double fraction) const;

  bool enabled_;
  std::string name_;
  std::optional<ArchiveInspection> totals_;
  std::mutex lock_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point lastDrawn_{};
};

// Runs one job of the service over makeEngine() as the main application
// would: Ctrl-C cancels it (it then leaves no trace), its phases show on a
// line titled `title`, and the item it published is printed on standard
// output. Returns 0, or 1 after "orvane COMMAND: message" on standard error.
using Job = std::function<platform::FileURL(const ArchiveService& service, const ArchiveService::PhaseCallback& onPhase,
                                            std::stop_token stop)>;
int runJob(std::string_view command, const std::string& title, const Job& job);

}  // namespace orvane::host::archivecommand
