// orvane junk-scan [--json] DIR...: plays the main application cleaning junk
// files. Scans the folders with the action kit's junk-file scanner and prints
// what it found (nothing is deleted): a table, or one JSON object with
// --json. On a terminal a live line on standard error shows the walk; Ctrl-C
// stops the scan cleanly.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <stop_token>

#include "Host/HostCommand.hpp"
#include "Host/InterruptToStop.hpp"
#include "OrvaneActionKit/JunkFileScanner.hpp"
#include "Platform/Json.hpp"
#include "Platform/Task.hpp"

namespace orvane::host {
namespace {

constexpr const char* usage = "usage: orvane junk-scan [--json] DIR...";
constexpr const char* help =
    "\n\nLists the junk files in the folders and below them, as the main application's \"Clean\n"
    "Junk Files\" action finds them: .DS_Store, ._ (AppleDouble) files and .AppleDouble folders,\n"
    "__MACOSX folders, Thumbs.db, ehthumbs.db and desktop.ini. Nothing is deleted. Links are\n"
    "never followed; the trash, index folders and packages are never entered.\n\n"
    "  --json      print one JSON object instead of the table\n\n"
    "Exit status: 0 when the scan ran, 1 when it failed or was interrupted, 2 on bad usage.";

// The live line, redrawn at most ten times a second on a terminal.
class ProgressLine {
 public:
  ProgressLine() : enabled_(::isatty(STDERR_FILENO) == 1) {}
  ~ProgressLine() { clear(); }

  void update(const JunkFileScanProgress& progress) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDrawn_ < std::chrono::milliseconds(100)) return;
    lastDrawn_ = now;
    std::fprintf(stderr, "\r\033[Kscanning: %lld folders, %lld junk items, %lld bytes",
                 static_cast<long long>(progress.foldersVisited), static_cast<long long>(progress.candidateCount),
                 static_cast<long long>(progress.byteCount));
    std::fflush(stderr);
    drawn_ = true;
  }

  void clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point lastDrawn_{};
};

std::string jsonReport(const JunkFileScanReport& report) {
  nlohmann::ordered_json candidates = nlohmann::ordered_json::array();
  for (const auto& candidate : report.candidates) {
    nlohmann::ordered_json item;
    item["path"] = candidate.url.path;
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
    std::snprintf(line, sizeof line, "%-16s %12lld  ", std::string(rawValue(candidate.kind)).c_str(),
                  static_cast<long long>(candidate.byteCount));
    out += line;
    out += candidate.url.path;
    out += candidate.isDirectory ? "/\n" : "\n";
    total += candidate.byteCount;
  }
  out += std::to_string(report.candidates.size()) + " junk items, " + std::to_string(total) + " bytes; " +
         std::to_string(report.inaccessibleItemCount) + " unreadable items, " +
         std::to_string(report.skippedRootCount) + " folders not scanned\n";
  return out;
}

// Writes all of `text` to standard output; false when it could not.
bool writeOut(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return false;
  return std::fflush(stdout) == 0;
}

int run(std::span<const std::string> arguments) {
  bool json = false;
  bool optionsEnded = false;
  std::vector<platform::FileURL> roots;
  for (const auto& argument : arguments) {
    if (!optionsEnded && (argument == "--help" || argument == "-h")) {
      std::cout << usage << help << '\n';
      return 0;
    }
    if (!optionsEnded && argument == "--json") {
      json = true;
    } else if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument.starts_with("-") && argument != "-") {
      std::cerr << "orvane junk-scan: unknown option \"" << argument << "\"\n" << usage << '\n';
      return 2;
    } else if (argument.empty()) {
      // Not the working folder: an unset shell variable must not widen the scan.
      std::cerr << "orvane junk-scan: an empty argument names no folder\n" << usage << '\n';
      return 2;
    } else {
      roots.push_back(platform::FileURL::fileURL(argument, true));
    }
  }
  if (roots.empty()) {
    std::cerr << "orvane junk-scan: no folder to scan\n" << usage << '\n';
    return 2;
  }
  // Relative folders are taken from the working directory, as a shell user means them.
  for (auto& root : roots) {
    if (root.path.starts_with('/')) continue;
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) {
      std::cerr << "orvane junk-scan: cannot read the working directory\n";
      return 1;
    }
    root.path = std::string(cwd) + "/" + root.path;
    std::free(cwd);
  }

  std::stop_source stop;
  JunkFileScanReport report;
  try {
    ProgressLine progress;
    const InterruptToStop interrupts(stop);
    report = JunkFileScanner::scan(roots, stop.get_token(),
                                   [&](const JunkFileScanProgress& p) { progress.update(p); });
  } catch (const platform::CancellationError&) {
    std::cerr << "orvane junk-scan: interrupted; nothing was reported\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "orvane junk-scan: " << error.what() << '\n';
    return 1;
  }
  if (!writeOut(json ? jsonReport(report) : tableReport(report))) {
    std::cerr << "orvane junk-scan: cannot write the report to standard output\n";
    return 1;
  }
  return 0;
}

const HostCommand::Registration registration({
    .name = "junk-scan",
    .summary = "list the junk files in folders, as the main application cleans them",
    .usage = std::string(usage) + help,
    .run = run,
});

}  // namespace
}  // namespace orvane::host
