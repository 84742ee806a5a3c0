// orvane merge-zips PART PART... [--name NAME] [--password-stdin] [--to DIR] [-0]:
// plays the main application merging the ZIP files of a multi-part download.
// The parts are unpacked and merged into one new folder, named after what
// their names share (or NAME), beside the first part or in DIR under a free
// name; its path is printed. On a terminal a progress line on standard error
// shows each phase.
#include <optional>
#include <string>
#include <vector>

#include "Archives/ArchiveService.hpp"
#include "Archives/DriveZIPGroupDetector.hpp"
#include "Host/ArchiveCommandSupport.hpp"
#include "Host/CommandLine.hpp"
#include "Host/HostCommand.hpp"
#include "Host/StandardOutput.hpp"
#include "Platform/Core/Error.hpp"
#include "Platform/Core/Path.hpp"

namespace orvane::host {
namespace {

using namespace archivecommand;
using platform::FileURL;

constexpr const char* usage = "orvane merge-zips PART PART... [--name NAME] [--password-stdin] [--to DIR] [-0]";
constexpr const char* details =
    "Merges the ZIP files of a download that arrived in parts (at least two) into one new\n"
    "folder and prints its path. Parts are merged in the order given; nothing is overwritten:\n"
    "an entry found in two parts keeps both copies, the later as \"a 2.jpg\". Every part is\n"
    "checked before anything is written, and a failed merge leaves no trace.\n\n"
    "Options:\n"
    "  --name NAME          the folder's name (by default what the parts' names share, as\n"
    "                       \"Photos\" for Photos-001.zip and Photos-002.zip)\n"
    "  --password-stdin     the parts' password, from the first line of standard input\n"
    "  --to DIR             put the folder in DIR instead of beside the first part\n"
    "  -0, --null           end the printed path with a NUL byte instead of a line break\n\n"
    "Exit status: 0 when the folder was made, 1 when the job failed, 2 on bad usage,\n"
    "128 + N when signal N stopped it (nothing is then left behind).";

int run(std::span<const std::string> words) {
  JobOptions options;
  std::optional<std::string> name;
  Arguments arguments(words);
  while (const auto option = arguments.nextOption()) {
    if (options.take(*option, arguments)) {
      continue;
    } else if (*option == "--name") {
      name = arguments.value();
    } else {
      arguments.unknownOption();
    }
  }
  const std::vector<std::string>& parts = arguments.operands();
  if (parts.empty()) throw UsageError("no part given");
  if (parts.size() < 2) throw UsageError("a download in parts has at least two; only one was given");

  const std::optional<std::string> password = options.password();

  // Named as the main application names it: after what the parts' names share.
  std::vector<FileURL> named;
  for (const std::string& part : parts) named.push_back(FileURL::fileURL(part));
  const std::string folderName = name ? *name : DriveZIPGroupDetector::suggestedFolderName(named);

  JobRunner runner("merge-zips", options.nullTerminated);
  runner.run("merging " + folderName, std::nullopt, std::nullopt, [&](JobContext& job) {
    DriveZIPMergeRequest request{{}, {}, {}, password};
    // A trailing slash keeps marking a folder: the service refuses it.
    for (const std::string& part : parts) request.archiveURLs.push_back(FileURL::fileURL(absolute(part)));
    request.destinationDirectory = options.destinationFolder(request.archiveURLs.front());
    request.outputFolderName = folderName;
    return std::vector<FileURL>{job.service.mergeGoogleDriveZIPs(request, job.onPhase, job.stop).publishedFolderURL};
  });
  return runner.exitStatus();
}

const HostCommand::Registration registration({
    .name = "merge-zips",
    .summary = "merge the ZIP parts of a multi-part download into one folder",
    .usage = usage,
    .run = run,
    .details = details,
});

}  // namespace
}  // namespace orvane::host
