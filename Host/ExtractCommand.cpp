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
#include "Host/CommandLine.hpp"
#include "Host/HostCommand.hpp"
#include "Host/InterruptToStop.hpp"
#include "Host/Terminal.hpp"
#include "Platform/FileOperations.hpp"
#include "Platform/Path.hpp"
#include "Platform/Task.hpp"

namespace orvane::host {
namespace {

using namespace archivecommand;
using platform::FileURL;

constexpr const char* usage =
    "orvane extract ARCHIVE... [--to sameFolder|newFolderNextToArchive|downloads|DIR]\n"
    "                      [--collision ask|keepBoth|merge] [--password-stdin]";
constexpr const char* details =
    "Extracts each archive safely and prints the path of what it published, one per line.\n"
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

struct Options {
  std::vector<std::string> archives;
  std::string place = "newFolderNextToArchive";
  ArchiveCollisionPolicy collision = ArchiveCollisionPolicy::ask;
  bool passwordFromStandardInput = false;
};

// What a terminal user answers when the published name is taken.
ArchiveCollisionPolicy askOnTerminal(const std::string& name, const std::string& destination, PhaseLine& line) {
  if (!isTerminal(STDIN_FILENO) || !isTerminal(STDERR_FILENO))
    throw Error("\"" + name + "\" already exists in " + destination +
                "; choose what to do with --collision keepBoth or --collision merge");
  line.clear();
  while (true) {
    std::cerr << shown("\"" + name + "\" already exists in " + destination, STDERR_FILENO)
              << ". [k]eep both, [m]erge, [c]ancel? " << std::flush;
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

int run(std::span<const std::string> words) {
  Options options;
  Arguments arguments(words);
  while (const auto option = arguments.nextOption()) {
    if (*option == "--password-stdin") {
      options.passwordFromStandardInput = true;
    } else if (*option == "--to") {
      options.place = arguments.value();
      if (options.place.empty() || options.place == "custom") throw UsageError("--to needs a preset or a folder");
    } else if (*option == "--collision") {
      const std::string value = arguments.value();
      const auto policy = fromRawValue<ArchiveCollisionPolicy>(value);
      if (!policy) throw UsageError("unknown collision policy \"" + value + "\"");
      options.collision = *policy;
    } else {
      arguments.unknownOption();
    }
  }
  options.archives = arguments.operands();
  if (options.archives.empty()) throw UsageError("no archive given");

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
      if (isTerminal(STDERR_FILENO)) {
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
      for (const FileURL& published : result.publishedURLs) std::cout << shown(published.path) << '\n';
      std::cout << std::flush;
    } catch (const platform::CancellationError&) {
      std::cerr << "orvane extract: " << shown(given, STDERR_FILENO) << ": interrupted; nothing was published\n";
      return 1;
    } catch (const std::exception& error) {
      std::cerr << "orvane extract: " << shown(given + ": " + error.what(), STDERR_FILENO) << '\n';
      if (stop.stop_requested()) return 1;
      status = 1;
    }
  }
  return status;
}

const HostCommand::Registration registration({
    .name = "extract",
    .summary = "extract archives safely, as the main application does",
    .usage = usage,
    .run = run,
    .details = details,
});

}  // namespace
}  // namespace orvane::host
