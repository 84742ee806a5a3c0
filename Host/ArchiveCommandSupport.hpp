#pragma once
// What the archive commands (extract, compress, merge-zips) share as the main
// application's stand-in: one reader of the options they have in common, the
// engine over the 7zz beside this executable, a password read from standard
// input, paths taken from the working folder, and one runner of their jobs
// that shows a job's progress, prints what it published and says what went
// wrong, in the user's words, the way every one of them does.
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Archives/ArchiveEngine.hpp"
#include "Archives/ArchiveJobModels.hpp"
#include "Archives/ArchiveService.hpp"
#include "Host/CommandLine.hpp"
#include "Host/InterruptToStop.hpp"
#include "Host/Terminal.hpp"
#include "Platform/Core/FileURL.hpp"

namespace orvane::host::archivecommand {

// The options the archive commands share: --password-stdin, --to PLACE and
// -0/--null. Offer each option to take(); it reads the ones it knows.
struct JobOptions {
  bool passwordFromStandardInput = false;
  std::optional<std::string> destination;  // PLACE as given
  bool nullTerminated = false;

  // Whether `option` was one of these (its value then read from `arguments`).
  // An empty PLACE is a UsageError.
  bool take(std::string_view option, Arguments& arguments);
  // The password when one was asked for; throws Error when standard input
  // gave none or one longer than 64 KiB.
  std::optional<std::string> password() const;
  // PLACE as a folder URL (from the working folder), or else the folder
  // holding `firstItem`. Throws Error when PLACE is not an existing folder.
  platform::FileURL destinationFolder(const platform::FileURL& firstItem) const;
};

// `path` taken from the working folder unless it is absolute; throws when
// the working folder cannot be read.
std::string absolute(const std::string& path);

// One archive job: it runs the service with the phase callback and stop it
// is given, and returns what it published.
struct JobContext {
  const ArchiveService& service;
  ArchiveService::PhaseCallback onPhase;
  ProgressLine& progress;
  std::stop_token stop;
};
using Job = std::function<std::vector<platform::FileURL>(JobContext& context)>;

// Runs the jobs of one command as the main application would, one after
// another. Ctrl-C, SIGTERM and a closed terminal cancel the job at hand
// (which then leaves no trace) and end the command with 128 plus the
// signal's number. A job's phases show on one progress line; what it
// published is printed on standard output (escaped on a terminal, as given
// in a pipe, one per line or NUL-terminated); a failure is printed as
// "orvane COMMAND: SUBJECT: message" on standard error.
class JobRunner {
 public:
  JobRunner(std::string_view command, bool nullTerminated);

  // The service over the tool beside this executable; throws Error naming
  // where it looked when the tool is not there.
  const ArchiveService& service();
  const ArchiveEngine& engine();
  std::stop_token stopToken() const { return stop_.get_token(); }

  // Runs `job` with a progress line titled `title` whose bar tells bytes
  // out of `totalBytes` when known; false when it failed. `subject` (the
  // archive, for a command of several) prefixes the failure.
  bool run(const std::string& title, std::optional<std::int64_t> totalBytes, const std::optional<std::string>& subject,
           const Job& job);
  bool interrupted() const { return stop_.stop_requested(); }
  // 0 when every job succeeded, 1 when one failed, 128 + N after signal N.
  int exitStatus() const;

 private:
  void fail(const std::optional<std::string>& subject, std::string_view message);

  std::string command_;
  bool nullTerminated_;
  std::stop_source stop_;
  InterruptToStop interrupts_{stop_};
  std::optional<ArchiveService> service_;
  bool failed_ = false;
};

}  // namespace orvane::host::archivecommand
