// orvane merge-zips PART... [--name NAME] [--password-stdin] [--to DIR]:
// plays the main application merging the ZIP files of a multi-part download.
// The parts are unpacked and merged into one new folder, named after what
// their names share (or NAME), beside the first part or in DIR under a free
// name; its path is printed. On a terminal a progress line on standard error
// shows each phase.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Archives/ArchiveService.hpp"
#include "Archives/DriveZIPGroupDetector.hpp"
#include "Host/ArchiveCommandSupport.hpp"
#include "Host/HostCommand.hpp"
#include "Platform/Path.hpp"

namespace orvane::host {
namespace {

using namespace archivecommand;
using platform::FileURL;

constexpr const char* usage = "usage: orvane merge-zips PART... [--name NAME] [--password-stdin] [--to DIR]";
constexpr const char* help =
    "\n\nMerges the ZIP files of a download that arrived in parts (at least two) into one new\n"
    "folder and prints its path. Parts are merged in the order given; nothing is overwritten:\n"
    "an entry found in two parts keeps both copies, the later as \"a 2.jpg\". Every part is\n"
    "checked before anything is written, and a failed merge leaves no trace.\n\n"
    "  --name NAME          the folder's name (by default what the parts' names share, as\n"
    "                       \"Photos\" for Photos-20240101T000000Z-001.zip and -002.zip)\n"
    "  --password-stdin     the parts' password, from the first line of standard input\n"
    "  --to DIR             put the folder in DIR instead of beside the first part\n\n"
    "Exit status: 0 when the folder was made, 1 when the job failed, 2 on bad usage.";

int misuse(const std::string& problem) {
  std::cerr << "orvane merge-zips: " << problem << '\n' << usage << '\n';
  return 2;
}

int run(std::span<const std::string> arguments) {
  std::vector<std::string> parts;
  bool passwordFromStandardInput = false;
  std::optional<std::string> destination;
  std::optional<std::string> name;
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
      passwordFromStandardInput = true;
    } else if (isOption && (argument == "--name" || argument == "--to")) {
      if (i + 1 == arguments.size()) return misuse(argument + " needs a value");
      const std::string& value = arguments[++i];
      if (argument == "--to" && value.empty()) return misuse("--to needs a folder");
      (argument == "--to" ? destination : name) = value;
    } else if (isOption) {
      return misuse("unknown option \"" + argument + "\"");
    } else {
      parts.push_back(argument);
    }
  }
  if (parts.empty()) return misuse("no part given");

  std::optional<std::string> password;
  if (passwordFromStandardInput && !(password = readPassword())) {
    std::cerr << "orvane merge-zips: no password on standard input\n";
    return 1;
  }

  // Named as the main application names it: after what the parts' names share.
  std::vector<FileURL> named;
  for (const std::string& part : parts) named.push_back(FileURL::fileURL(part));
  const std::string folderName = name ? *name : DriveZIPGroupDetector::suggestedFolderName(named);

  return runJob("merge-zips", folderName, [&](const ArchiveService& service, const ArchiveService::PhaseCallback& onPhase,
                                              std::stop_token stop) {
    DriveZIPMergeRequest request{{}, {}, {}, password};
    // A trailing slash keeps marking a folder: the service refuses it.
    for (const std::string& part : parts) request.archiveURLs.push_back(FileURL::fileURL(absolute(part)));
    const std::string firstFolder = platform::path::deletingLastComponent(request.archiveURLs.front().path);
    request.destinationDirectory = FileURL::fileURL(destination ? absolute(*destination) : firstFolder, true).standardized();
    request.outputFolderName = folderName;
    return service.mergeGoogleDriveZIPs(request, onPhase, stop).publishedFolderURL;
  });
}

const HostCommand::Registration registration({
    .name = "merge-zips",
    .summary = "merge the ZIP parts of a multi-part download into one folder",
    .usage = std::string(usage) + help,
    .run = run,
});

}  // namespace
}  // namespace orvane::host
