// orvane extract ARCHIVE... [--to PLACE] [--collision POLICY] [--password-stdin]:
// plays the main application extracting archives. Runs the archive service on
// each archive in turn and prints each published item's path; on a terminal
// a progress line on standard error shows each phase. A taken name is asked
// about on a terminal; without one, "ask" fails the archive.
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "Archives/ArchiveDestinationResolver.hpp"
#include "Archives/ArchiveService.hpp"
#include "Archives/SevenZipEngine.hpp"
#include "Host/HostCommand.hpp"
#include "Host/InterruptToStop.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/ByteCountText.hpp"
#include "Platform/FileOperations.hpp"
#include "Platform/Path.hpp"
#include "Platform/Task.hpp"

namespace orvane::host {
namespace {

using platform::FileURL;

constexpr const char* usage =
    "usage: orvane extract ARCHIVE... [--to sameFolder|newFolderNextToArchive|downloads|DIR]\n"
    "                      [--collision ask|keepBoth|merge] [--password-stdin]";
constexpr const char* help =
    "\n\nExtracts each archive safely and prints the path of what it published, one per line.\n"
    "Nothing is written outside the destination, nothing there is replaced, an archive that\n"
    "expands far beyond what it claims is stopped, and a failed archive leaves no trace.\n\n"
    "  --to PLACE           sameFolder: beside the archive; newFolderNextToArchive (the\n"
    "                       default): the same, always in a folder named after the archive;\n"
    "                       downloads: the Downloads folder; or an existing folder DIR\n"
    "  --collision POLICY   when the published name is taken: ask (the default; asks on a\n"
    "                       terminal, fails otherwise), keepBoth (a numbered name such as\n"
    "                       \"photos 2\"), merge (folder into folder, files keep both)\n"
    "  --password-stdin     read the password from the first line of standard input\n\n"
    "Exit status: 0 when every archive was extracted, 1 when one failed, 2 on bad usage.";
constexpr std::size_t maximumPasswordBytes = 65'536;

int misuse(const std::string& problem) {
  std::cerr << "orvane extract: " << problem << '\n' << usage << '\n';
  return 2;
}

struct Options {
  std::vector<std::string> archives;
  std::string place = "newFolderNextToArchive";
  ArchiveCollisionPolicy collision = ArchiveCollisionPolicy::ask;
  bool passwordFromStandardInput = false;
};

// Reads one line from standard input without echoing it on a terminal.
std::optional<std::string> readPassword() {
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  termios saved{};
  if (terminal) {
    std::cerr << "Password: " << std::flush;
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string password;
  bool ended = false;
  for (int c; (c = std::getchar()) != EOF;) {
    if (c == '\n') {
      ended = true;
      break;
    }
    if (password.size() == maximumPasswordBytes) return std::nullopt;
    password += static_cast<char>(c);
  }
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << '\n';
  }
  if (!ended && password.empty()) return std::nullopt;
  if (password.ends_with('\r')) password.pop_back();
  return password;
}

// Each phase, and a bar while the engine runs, redrawn on one line of a
// terminal at most ten times a second.
class PhaseLine {
 public:
  PhaseLine(std::string archiveName, std::optional<ArchiveInspection> totals)
      : enabled_(::isatty(STDERR_FILENO) == 1), name_(std::move(archiveName)), totals_(totals) {}
  ~PhaseLine() { clear(); }

  void show(const ArchiveJobPhase& phase) {
    if (!enabled_) return;
    std::lock_guard guard(lock_);
    const auto now = std::chrono::steady_clock::now();
    if (phase.kind == ArchiveJobPhase::Kind::running && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
    lastDrawn_ = now;
    std::string line = name_ + ": ";
    switch (phase.kind) {
      case ArchiveJobPhase::Kind::preparing: line += "preparing"; break;
      case ArchiveJobPhase::Kind::materializing: line += "downloading"; break;
      case ArchiveJobPhase::Kind::inspecting: line += "inspecting"; break;
      case ArchiveJobPhase::Kind::publishing: line += "publishing"; break;
      case ArchiveJobPhase::Kind::running: line += bar(phase.fraction); break;
    }
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }

  void clear() {
    std::lock_guard guard(lock_);
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  std::string bar(double fraction) const {
    const double f = fraction >= 0 && fraction <= 1 ? fraction : 0;
    constexpr int width = 24;
    const int filled = static_cast<int>(f * width);
    std::string text = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
    text += std::to_string(static_cast<int>(f * 100)) + "%";
    if (totals_) {
      const auto done = static_cast<std::int64_t>(f * static_cast<double>(totals_->totalUncompressedBytes));
      text += "  " + platform::bytecount::fileStyle(done) + " of " +
              platform::bytecount::fileStyle(totals_->totalUncompressedBytes) + ", " +
              platform::bytecount::groupedInteger(totals_->entryCount) + " entries";
    }
    return text;
  }

  bool enabled_;
  std::string name_;
  std::optional<ArchiveInspection> totals_;
  std::mutex lock_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point lastDrawn_{};
};

// What a terminal user answers when the published name is taken.
ArchiveCollisionPolicy askOnTerminal(const std::string& name, const std::string& destination, PhaseLine& line) {
  if (::isatty(STDIN_FILENO) != 1 || ::isatty(STDERR_FILENO) != 1)
    throw Error("\"" + name + "\" already exists in " + destination +
                "; choose what to do with --collision keepBoth or --collision merge");
  line.clear();
  while (true) {
    std::cerr << "\"" << name << "\" already exists in " << destination << ". [k]eep both, [m]erge, [c]ancel? "
              << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) throw Error("cancelled: no answer");
    if (answer == "k" || answer == "keep both") return ArchiveCollisionPolicy::keepBoth;
    if (answer == "m" || answer == "merge") return ArchiveCollisionPolicy::merge;
    if (answer == "c" || answer == "cancel") throw Error("cancelled");
  }
}

std::string absolute(const std::string& path) {
  if (path.starts_with('/')) return path;
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) throw Error("cannot read the working directory");
  std::string joined = platform::path::appendingComponent(cwd, path);
  std::free(cwd);
  return joined;
}

// The folder the archive's result goes into, and whether it is always wrapped.
std::pair<FileURL, bool> destinationFor(const std::string& place, const FileURL& archive) {
  const auto& files = platform::FileOperations::standard();
  if (const auto preset = fromRawValue<ArchiveDestinationPreset>(place);
      preset && *preset != ArchiveDestinationPreset::custom) {
    const auto base = ArchiveDestinationResolver::extractionBase(*preset, archive, std::nullopt, files);
    if (!base) throw Error("there is no Downloads folder");
    return {*base, *preset == ArchiveDestinationPreset::newFolderNextToArchive};
  }
  const auto base = ArchiveDestinationResolver::extractionBase(ArchiveDestinationPreset::custom, archive, absolute(place), files);
  if (!base) throw Error("the destination \"" + place + "\" is not a folder");
  return {*base, false};
}

int run(std::span<const std::string> arguments) {
  Options options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool isOption = !optionsEnded && argument.starts_with("-") && argument != "-";
    if (isOption && (argument == "--help" || argument == "-h")) {
      std::cout << usage << help << '\n';
      return 0;
    }
    if (isOption && argument == "--") {
      optionsEnded = true;
    } else if (isOption && argument == "--password-stdin") {
      options.passwordFromStandardInput = true;
    } else if (isOption && (argument == "--to" || argument == "--collision")) {
      if (i + 1 == arguments.size()) return misuse(argument + " needs a value");
      const std::string& value = arguments[++i];
      if (argument == "--to") {
        if (value.empty() || value == "custom") return misuse("--to needs a preset or a folder");
        options.place = value;
      } else if (const auto policy = fromRawValue<ArchiveCollisionPolicy>(value)) {
        options.collision = *policy;
      } else {
        return misuse("unknown collision policy \"" + value + "\"");
      }
    } else if (isOption) {
      return misuse("unknown option \"" + argument + "\"");
    } else {
      options.archives.push_back(argument);
    }
  }
  if (options.archives.empty()) return misuse("no archive given");

  std::optional<std::string> password;
  if (options.passwordFromStandardInput && !(password = readPassword())) {
    std::cerr << "orvane extract: no password on standard input\n";
    return 1;
  }

  // Ctrl-C cancels the archive at hand, which then leaves no trace.
  std::stop_source stop;
  const InterruptToStop interrupts(stop);
  std::shared_ptr<const ArchiveEngine> engine;
  try {
    engine = std::make_shared<SevenZipEngine>(SevenZipEngine::detect(
        SevenZipAdapter::processEnvironment(), FileURL::fileURL(platform::path::appendingComponent(
                                                   platform::Bundle::main().bundlePath(), "orvane"))));
  } catch (const std::exception& error) {
    std::cerr << "orvane extract: " << error.what() << '\n';
    return 1;
  }
  const ArchiveService service(engine, platform::FileAccessCoordinator());

  int status = 0;
  for (const std::string& given : options.archives) {
    if (stop.stop_requested()) return 1;
    try {
      const FileURL archive = FileURL::fileURL(absolute(given), false);
      const auto place = destinationFor(options.place, archive);
      const FileURL& destination = place.first;
      const bool wrap = place.second;
      // The totals for the bar; the service inspects again for itself.
      std::optional<ArchiveInspection> totals;
      if (::isatty(STDERR_FILENO) == 1) {
        try {
          totals = engine->inspect(archive, password, stop.get_token());
        } catch (const std::exception&) {
        }
      }
      PhaseLine line(std::string(platform::path::lastComponent(archive.path)), totals);
      const ArchiveExtractionResult result = service.extract(
          {archive, destination, options.collision, wrap, password},
          [&](const std::string& name) { return askOnTerminal(name, destination.path, line); },
          [&](const ArchiveJobPhase& phase) { line.show(phase); }, stop.get_token());
      line.clear();
      for (const FileURL& published : result.publishedURLs) std::cout << published.path << '\n';
      std::cout << std::flush;
      if (!std::cout) {
        std::cerr << "orvane extract: cannot write to standard output\n";
        return 1;
      }
    } catch (const platform::CancellationError&) {
      std::cerr << "orvane extract: " << given << ": interrupted; nothing was published\n";
      return 1;
    } catch (const std::exception& error) {
      std::cerr << "orvane extract: " << given << ": " << error.what() << '\n';
      if (stop.stop_requested()) return 1;
      status = 1;
    }
  }
  return status;
}

const HostCommand::Registration registration({
    .name = "extract",
    .summary = "extract archives safely, as the main application does",
    .usage = std::string(usage) + help,
    .run = run,
});

}  // namespace
}  // namespace orvane::host
