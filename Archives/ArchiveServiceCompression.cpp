// Compression: the selected items, all from one folder, packed by the engine
// into a staging folder of the destination, checked, and only then moved
// into place under a free name. Nothing but the finished archive ever
// appears in the destination, and the items themselves are only read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "Archives/ArchivePublishing_p.hpp"
#include "Archives/ArchiveService.hpp"
#include "Archives/ArchiveServiceError.hpp"
#include "Archives/ArchiveServiceNaming_p.hpp"
#include "Archives/ArchiveStaging_p.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Core/SaturatingArithmetic.hpp"
#include "Platform/Files/FileResources.hpp"
#include "Platform/HostUI/Bundle.hpp"
#include "Platform/Process/Task.hpp"

namespace orvane {
namespace {

using platform::FileURL;
namespace path = platform::path;

constexpr std::string_view noOutputFileMessage = "The archive tool produced no output file.";
constexpr std::string_view noInputItemsMessage = "The archive contains no input items and was not published.";

ArchiveServiceError engineFailureWithText(std::string_view english) {
  return ArchiveServiceError::engineFailure(0, platform::Bundle::main().localizedString(english));
}

// The folder that holds `item`, as given and standardized.
FileURL parentFolder(const FileURL& item) { return FileURL::fileURL(path::deletingLastComponent(item.path), true); }

std::string validatedArchiveFileName(const ArchiveCompressionRequest& request) {
  auto fileName = archivenaming::archiveFileName(request.archiveName, fileExtension(request.format));
  if (!fileName) throw ArchiveServiceError::invalidArchiveName(request.archiveName);
  return *fileName;
}

// What the selected items take: at most about what their archive needs.
std::int64_t selectionSize(const std::vector<FileURL>& items) {
  std::int64_t total = 0;
  for (const FileURL& item : items) {
    struct stat info {};
    if (::lstat(item.path.c_str(), &info) != 0) continue;
    if (S_ISREG(info.st_mode)) total = platform::saturatingAdd(total, static_cast<std::int64_t>(info.st_size));
    if (!S_ISDIR(info.st_mode)) continue;
    try {
      total = platform::saturatingAdd(total, staging::stagedSize(staging::HeldFolder::open(item)));
    } catch (const platform::FileError&) {
    }
  }
  return total;
}

void materializeSourceItem(const platform::FileAccessCoordinator& coordinator, const FileURL& item,
                           const ArchiveService::PhaseCallback& onPhase, std::stop_token stop) {
  staging::waitUntilDownloaded(coordinator, item, onPhase, stop);
  // The item must be there to be read; its kind decides nothing more here,
  // since no folder on this system is a cloud item whose files arrive one by
  // one.
  (void)platform::fileResourceValues(item.path);
}

}  // namespace

FileURL ArchiveService::compress(const ArchiveCompressionRequest& request, const PhaseCallback& onPhase,
                                 std::stop_token stop) const {
  if (request.itemURLs.empty()) throw ArchiveServiceError::nothingExtracted();
  const std::string fileName = validatedArchiveFileName(request);
  onPhase(ArchiveJobPhase::preparing());

  for (const FileURL& item : request.itemURLs) {
    materializeSourceItem(coordinator_, item, onPhase, stop);
    coordinator_.coordinateReading(item, {}, [](const FileURL&) {});
  }

  const FileURL workingDirectory = parentFolder(request.itemURLs.front());
  const std::string commonFolder = workingDirectory.standardized().path;
  std::vector<std::string> itemNames;
  itemNames.reserve(request.itemURLs.size());
  for (const FileURL& item : request.itemURLs) {
    if (parentFolder(item).standardized().path != commonFolder) throw ArchiveServiceError::sourcesNotInSameFolder();
    itemNames.emplace_back(path::lastComponent(item.path));
  }

  const FileURL& destination = request.destinationDirectory;
  if (::access(destination.path.c_str(), W_OK) != 0) throw ArchiveServiceError::destinationUnwritable(destination.path);

  return staging::withMeasuredDiskSpace<FileURL>(
      destination, [&] { return selectionSize(request.itemURLs); },
      [&](const staging::StagingFolder& stagingFolder) {
        const EnginePath stagedArchive = stagingFolder.enginePath(fileName, false);
        onPhase(ArchiveJobPhase::running(0));
        engine_->compress(itemNames, workingDirectory, stagedArchive, request.format, request.password,
                          [&](double fraction) { onPhase(ArchiveJobPhase::running(fraction)); }, stop);
        platform::checkCancellation(stop);

        // What the tool wrote, seen through the held folder.
        struct stat info {};
        if (::fstatat(stagingFolder.folder().get(), fileName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_size <= 0)
          throw engineFailureWithText(noOutputFileMessage);

        onPhase(ArchiveJobPhase::inspecting());
        if (engine_->inspect(stagedArchive, request.password, stop).entryCount < 1)
          throw engineFailureWithText(noInputItemsMessage);

        platform::checkCancellation(stop);
        onPhase(ArchiveJobPhase::publishing());
        std::set<std::string> reserved;
        return publishing::moveToFreeName(coordinator_, stagingFolder.folder(), fileName, false,
                                          stagingFolder.destination(), fileName, reserved);
      });
}

}  // namespace orvane
