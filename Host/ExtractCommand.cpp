// orvane extract ARCHIVE... [--to PLACE] [--collision POLICY] [--password-stdin]:
// plays the main application extracting archives. Runs the archive service on
// each archive in turn and prints each published item's path; on a terminal
// a progress line on standard error shows each phase. A taken name is asked
// about on a terminal; without one, "ask" fails the archive.
#include <unistd.h>

#include <iostream>
#include <memory>
#include <optional>
#include <stop_token>

#include "Archives/ArchiveDestinationResolver.hpp"
#include "Archives/ArchiveService.hpp"
#include "Host/ArchiveCommandSupport.hpp"
#include "Host/HostCommand.hpp"
#include "Host/InterruptToStop.hpp"
#include "Platform/FileOperations.hpp"
#include "Platform/Path.hpp"
#include "Platform/Task.hpp"

namespace orvane::host {
namespace {

using namespace archivecommand;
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
    engine = makeEngine();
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
