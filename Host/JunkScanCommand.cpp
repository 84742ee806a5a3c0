// orvane junk-scan [--json] DIR...: plays the main application cleaning junk
// files. Scans the folders with the action kit's junk-file scanner and prints
// what it found (nothing is deleted): a table, or one JSON object with
// --json. On a terminal a progress line on standard error shows the walk;
// Ctrl-C stops the scan cleanly.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stop_token>

#include "Host/CommandLine.hpp"
#include "Host/HostCommand.hpp"
#include "Host/InterruptToStop.hpp"
#include "Host/StandardOutput.hpp"
#include "Host/Terminal.hpp"
#include "OrvaneActionKit/JunkFileScanner.hpp"
#include "Platform/Core/Base64.hpp"
#include "Platform/Core/Json.hpp"
#include "Platform/Core/SaturatingArithmetic.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Process/Task.hpp"

namespace orvane::host {
namespace {

constexpr const char* usage = "orvane junk-scan [--json] DIR...";
constexpr const char* details =
    "Lists the junk files in the folders and below them, as the main application's \"Clean\n"
    "Junk Files\" action finds them: .DS_Store, ._ (AppleDouble) files and .AppleDouble folders,\n"
    "__MACOSX folders, Thumbs.db, ehthumbs.db and desktop.ini. Nothing is deleted. Links are\n"
    "never followed; the trash, index folders and packages are never entered. A folder that\n"
    "cannot be scanned is named on standard error with the reason; the others are scanned.\n\n"
    "Options:\n"
    "  --json      print one JSON object instead of the table: \"candidates\" (each with its\n"
    "              \"path\", \"kind\", \"byteCount\" and \"isDirectory\"), \"inaccessibleItemCount\"\n"
    "              and \"skippedRootCount\". A path that is not valid UTF-8 shows with U+FFFD in\n"
    "              \"path\" and comes whole, as its bytes in base64, in \"pathBase64\".\n\n"
    "Exit status: 0 when every folder was scanned, 1 when one could not be or the scan failed,\n"
    "2 on bad usage.";

// "1 junk item", "2 junk items": `number` and the noun, in the plural but for one.
std::string counted(std::int64_t number, std::string_view noun, std::string_view after = "") {
  return std::to_string(number) + " " + std::string(noun) + (number == 1 ? "" : "s") + std::string(after);
}

// "N folders, N junk items, N bytes" on the progress line, at most ten times
// a second however fast folders go by.
class ScanProgress {
 public:
  void operator()(const JunkFileScanProgress& progress) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastUpdate_ < std::chrono::milliseconds(100)) return;
    lastUpdate_ = now;
    line_.update(counted(progress.foldersVisited, "folder") + ", " + counted(progress.candidateCount, "junk item") +
                 ", " + counted(progress.byteCount, "byte"));
  }

 private:
  ProgressLine line_{"scanning for junk files"};
  std::chrono::steady_clock::time_point lastUpdate_{};
};

std::string jsonReport(const JunkFileScanReport& report) {
  nlohmann::ordered_json candidates = nlohmann::ordered_json::array();
  for (const auto& candidate : report.candidates) {
    nlohmann::ordered_json item;
    item["path"] = candidate.url.path;
    // JSON text holds no bytes that are not UTF-8: the exact name beside it.
    if (!platform::text::isValidUTF8(candidate.url.path))
      item["pathBase64"] = platform::base64::encode(candidate.url.path);
    item["kind"] = rawValue(candidate.kind);
    item["byteCount"] = candidate.byteCount;
    item["isDirectory"] = candidate.isDirectory;
    candidates.push_back(std::move(item));
  }
  nlohmann::ordered_json object;
  object["candidates"] = std::move(candidates);
  object["inaccessibleItemCount"] = report.inaccessibleItemCount;
  object["skippedRootCount"] = report.skippedRootCount;
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string tableReport(const JunkFileScanReport& report) {
  std::string out;
  std::int64_t total = 0;
  for (const auto& candidate : report.candidates) {
    char line[64];
    std::snprintf(line, sizeof line, "%-16s %12lld  ",
                  std::string(JunkFileScanner::kindDescription(candidate.kind)).c_str(),
                  static_cast<long long>(candidate.byteCount));
    out += line;
    out += shown(candidate.url.path);
    out += candidate.isDirectory ? "/\n" : "\n";
    total = platform::saturatingAdd(total, candidate.byteCount);
  }
  out += counted(static_cast<std::int64_t>(report.candidates.size()), "junk item") + ", " + counted(total, "byte") +
         "; " + counted(report.inaccessibleItemCount, "unreadable item") + ", " +
         counted(report.skippedRootCount, "folder", " not scanned\n");
  return out;
}

// Relative folders are taken from the working directory, as a shell user
// means them, so every reported path is absolute.
platform::FileURL absoluteFolder(const std::string& argument) {
  if (argument.starts_with('/')) return platform::FileURL::fileURL(argument, true);
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) throw std::runtime_error("cannot read the working directory");
  const std::string base(cwd);
  std::free(cwd);
  return platform::FileURL::fileURL(base + "/" + argument, true);
}

int run(std::span<const std::string> words) {
  Arguments arguments(words);
  bool json = false;
  while (const auto option = arguments.nextOption()) {
    if (*option == "--json")
      json = true;
    else
      arguments.unknownOption();
  }
  if (arguments.operands().empty()) throw UsageError("no folder to scan");
  std::vector<platform::FileURL> roots;
  for (const auto& operand : arguments.operands()) {
    // Not the working folder: an unset shell variable must not widen the scan.
    if (operand.empty()) throw UsageError("an empty argument names no folder");
    roots.push_back(absoluteFolder(operand));
  }

  std::stop_source stop;
  JunkFileScanReport report;
  try {
    const InterruptToStop interrupts(stop);  // before the progress line starts its thread
    ScanProgress progress;
    report = JunkFileScanner::scan(roots, stop.get_token(), std::ref(progress));
  } catch (const platform::CancellationError&) {
    throw std::runtime_error("interrupted; nothing was reported");
  }
  out() << (json ? jsonReport(report) : tableReport(report));
  // As find does: every folder that could not be scanned named with its
  // reason, and the run a failure.
  for (const auto& skipped : report.skippedRoots)
    err() << "orvane junk-scan: " << shown(skipped.url.path, STDERR_FILENO) << ": " << skipped.reason << '\n';
  return report.skippedRoots.empty() ? 0 : 1;
}

const HostCommand::Registration registration({
    .name = "junk-scan",
    .summary = "list the junk files in folders, as the main application cleans them",
    .usage = usage,
    .run = run,
    .details = details,
});

}  // namespace
}  // namespace orvane::host
