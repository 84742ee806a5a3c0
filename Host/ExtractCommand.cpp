// orvane extract ARCHIVE... [--to PLACE] [--collision POLICY] [--password-stdin] [-0]:
// plays the main application extracting archives. Runs the archive service on
// each archive in turn and prints each published item's path; on a terminal
// a progress line on standard error shows each phase. A taken name is asked
// about on a terminal; without one, "ask" fails the archive.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <stop_token>

#include "Archives/ArchiveDestinationResolver.hpp"
#include "Archives/ArchiveService.hpp"
#include "Archives/SevenZipEngine.hpp"
#include "Host/ArchiveCommandSupport.hpp"
#include "Host/CommandLine.hpp"
#include "Host/HostCommand.hpp"
#include "Host/InterruptToStop.hpp"
#include "Host/StandardOutput.hpp"
#include "Host/Terminal.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Files/FileOperations.hpp"
#include "Platform/Process/Task.hpp"

namespace orvane::host {
namespace {

using namespace archivecommand;
using platform::FileURL;

constexpr const char* usage =
    "orvane extract ARCHIVE... [--to sameFolder|newFolderNextToArchive|downloads|DIR]\n"
    "                      [--collision ask|keepBoth|merge] [--password-stdin] [-0]";
constexpr const char* details =
    "Extracts each archive safely and prints the path of what it published, one per line.\n"
    "Nothing is written outside the destination, nothing there is replaced, an archive that\n"
    "expands far beyond what it claims is stopped, and a failed archive leaves no trace.\n\n"
    "  --to PLACE           sameFolder: beside the archive; newFolderNextToArchive (the\n"
    "                       default): the same, always in a folder named after the archive;\n"
    "                       downloads: the Downloads folder; or an existing folder DIR\n"
    "  --collision POLICY   when the published name is taken: ask (the default; asks on a\n"
    "                       terminal, fails otherwise), keepBoth (a numbered name such as\n"
    "                       \"photos 2\"), merge (folder into folder, files keep both; a\n"
    "                       link in the destination is never merged through)\n"
    "  --password-stdin     read the password from the first line of standard input\n"
    "  -0, --null           end each printed path with a NUL byte instead of a line break\n\n"
    "Exit status: 0 when every archive was extracted, 1 when one failed, 2 on bad usage,\n"
    "128 + N when signal N stopped it (the archive at hand then leaves no trace).";

constexpr std::string_view defaultPlace = "newFolderNextToArchive";

// What a terminal user answers when the published name is taken.
ArchiveCollisionPolicy askOnTerminal(const std::string& name, const std::string& destination, ProgressLine& line) {
  // The question is written to standard error and the answer read from standard input, so both
  // have to be terminals; standard output may be redirected. A password piped in with
  // --password-stdin therefore rules the question out.
  if (!isTerminal(STDIN_FILENO) || !isTerminal(STDERR_FILENO))
    throw Error("\"" + name + "\" already exists in " + destination +
                "; choose what to do with --collision keepBoth or --collision merge");
  // Takes the progress line away so that the question does not run into it.
  line.clear();
  while (true) {
    err() << shown("\"" + name + "\" already exists in " + destination, STDERR_FILENO)
          << ". [k]eep both, [m]erge, [c]ancel? " << flush;
    std::string answer;
    // An int, so that EOF stays distinct from every byte that can be read.
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') answer += static_cast<char>(c);
    // Input that ends after some text still counts as an answer. If that text is not understood,
    // the question is repeated, and the next read, now empty, cancels instead of looping for ever.
    if (c == EOF && answer.empty()) throw Error("cancelled: no answer");
    if (answer == "k" || answer == "keep both") return ArchiveCollisionPolicy::keepBoth;
    if (answer == "m" || answer == "merge") return ArchiveCollisionPolicy::merge;
    if (answer == "c" || answer == "cancel") throw Error("cancelled");
  }
}

// The folder the archive's result goes into, and whether it is always wrapped.
std::pair<FileURL, bool> destinationFor(const std::string& place, const FileURL& archive) {
  const auto& files = platform::FileOperations::standard();
  // Preset names win over folders, so a folder called "downloads" has to be given as
  // "./downloads". The custom preset is left to the folder branch below, which supplies the path
  // it needs.
  if (const auto preset = fromRawValue<ArchiveDestinationPreset>(place);
      preset && *preset != ArchiveDestinationPreset::custom) {
    const auto base = ArchiveDestinationResolver::extractionBase(*preset, archive, std::nullopt, files);
    if (!base) throw Error("there is no Downloads folder");
    // Only the Downloads folder is tested for existence; the other presets are places beside an
    // archive that run() has already found to exist.
    if (*preset == ArchiveDestinationPreset::downloads && !files.directoryExists(base->path))
      throw Error("the Downloads folder " + base->path + " does not exist");
    // The second value asks for a folder around the result: true for newFolderNextToArchive, false
    // for sameFolder, downloads and a folder given by path.
    return {*base, *preset == ArchiveDestinationPreset::newFolderNextToArchive};
  }
  const auto base = ArchiveDestinationResolver::extractionBase(ArchiveDestinationPreset::custom, archive, absolute(place), files);
  if (!base) throw Error("the folder \"" + place + "\" does not exist");
  return {*base, false};
}

int run(std::span<const std::string> words) {
  JobOptions options;
  ArchiveCollisionPolicy collision = ArchiveCollisionPolicy::ask;
  Arguments arguments(words);
  while (const auto option = arguments.nextOption()) {
    if (options.take(*option, arguments)) {
      // "custom" is a preset's name but says nothing about where to go. Without this test
      // destinationFor() would take it as a folder of that name; "./custom" still reaches such a
      // folder.
      if (options.destination == "custom") throw UsageError("--to needs a preset or a folder");
    } else if (*option == "--collision") {
      const std::string value = arguments.value();
      const auto policy = fromRawValue<ArchiveCollisionPolicy>(value);
      if (!policy) throw UsageError("unknown collision policy \"" + value + "\"");
      collision = *policy;
    } else {
      arguments.unknownOption();
    }
  }
  const std::vector<std::string>& archives = arguments.operands();
  if (archives.empty()) throw UsageError("no archive given");
  const std::string place = options.destination.value_or(std::string(defaultPlace));

  // Read once before the loop and used for each archive, since a line of standard input cannot be
  // read a second time.
  const std::optional<std::string> password = options.password();

  // One runner serves the whole loop, so the exit status at the end can reflect every archive that
  // was tried.
  JobRunner runner("extract", options.nullTerminated);
  for (const std::string& given : archives) {
    // After an interruption the remaining archives are not started.
    if (runner.interrupted()) break;
    const FileURL archive = FileURL::fileURL(absolute(given), false);
    // The totals for the bar; the service inspects again for itself.
    std::optional<std::int64_t> totalBytes;
    // The total serves only the progress bar, so the additional inspection is skipped when
    // standard error is not a terminal. A failure here is dropped and leaves the total empty; the
    // extraction that follows deals with the archive itself.
    if (isTerminal(STDERR_FILENO)) {
      try {
        totalBytes = runner.engine().inspect(archive, password, runner.stopToken()).totalUncompressedBytes;
      } catch (const std::exception&) {
      }
    }
    // The existence test and the choice of destination are made inside the job, so their errors
    // reach the runner in the same way as those of the service.
    runner.run("extracting " + std::string(platform::path::lastComponent(archive.path)), totalBytes, given,
               [&](JobContext& job) {
                 // The system's word for a missing file names the call that failed.
                 if (!platform::FileOperations::standard().itemExists(archive.path))
                   throw Error(std::string(SevenZipEngine::archiveNotFoundText));
                 // Worked out anew for each archive because the presets can depend on it: with
                 // sameFolder, "/a/x.zip" goes to "/a" and "/b/y.zip" to "/b".
                 const auto [base, wrap] = destinationFor(place, archive);
                 const std::string destination = base.path;
                 // The request takes its fields by position. The callback returns keepBoth or
                 // merge, or throws, so the service never gets "ask" back as an answer.
                 return job.service
                     .extract({archive, base, collision, wrap, password},
                              [&](const std::string& name) { return askOnTerminal(name, destination, job.progress); },
                              job.onPhase, job.stop)
                     .publishedURLs;
               });
  }
  return runner.exitStatus();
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
