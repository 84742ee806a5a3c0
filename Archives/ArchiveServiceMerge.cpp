// Merging the parts of a multi-part download: every part is inspected before
// anything is written (the entry limit and the free-space check cover all
// parts together), then each part is unpacked into its own folder of one
// staging folder under its own budget, merged into one combined tree without
// overwriting anything, and the tree is published as one new folder.
#include <unistd.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Archives/ArchivePublishing_p.hpp"
#include "Archives/ArchiveService.hpp"
#include "Archives/ArchiveServiceError.hpp"
#include "Archives/ArchiveServiceNaming_p.hpp"
#include "Archives/ArchiveStaging_p.hpp"
#include "Archives/DriveZIPGroupDetector.hpp"
#include "Platform/Core/FormattedText.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Core/SaturatingArithmetic.hpp"
#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/HostUI/Bundle.hpp"
#include "Platform/Process/Task.hpp"

namespace orvane {
namespace {

using platform::FileURL;
namespace path = platform::path;

constexpr std::string_view notAPartListMessage = "Select at least two ZIP files from the same Google Drive download.";
constexpr std::string_view notAZIPFileFormat = "\u201C%@\u201D is not a ZIP file.";
constexpr std::string_view combinedFolderName = "combined";
constexpr std::string_view partFolderPrefix = "part-";

// Whether the part is a ZIP file by its content, not just by its name: a
// ZIP begins with a local file header, or is an empty one's end record.
bool isZIPFile(const FileURL& part) {
  try {
    const platform::FileDescriptor file = platform::FileDescriptor::openRegularFile(part.path);
    const std::string start = file.readAtMost(4).substr(0, 4);
    return start == std::string_view("PK\x03\x04", 4) || start == std::string_view("PK\x05\x06", 4);
  } catch (const platform::FileError&) {
    return false;
  }
}

struct InspectedPart {
  FileURL url;  // as granted by the coordination
  ArchiveInspection inspection;
};

}  // namespace

DriveZIPMergeResult ArchiveService::mergeGoogleDriveZIPs(const DriveZIPMergeRequest& request,
                                                         const PhaseCallback& onPhase, std::stop_token stop) const {
  const auto& parts = request.archiveURLs;
  bool allZIP = true;
  for (const FileURL& part : parts) allZIP = allZIP && DriveZIPGroupDetector::isZIP(part);
  if (parts.size() < 2 || !allZIP)
    throw ArchiveServiceError::engineFailure(0, platform::Bundle::main().localizedString(notAPartListMessage));

  const FileURL& destination = request.destinationDirectory;
  if (::access(destination.path.c_str(), W_OK) != 0) throw ArchiveServiceError::destinationUnwritable(destination.path);

  std::vector<InspectedPart> inspected;
  inspected.reserve(parts.size());
  std::int64_t totalEntries = 0;
  std::int64_t totalBytes = 0;
  for (const FileURL& part : parts) {
    platform::checkCancellation(stop);
    onPhase(ArchiveJobPhase::preparing());
    staging::waitUntilDownloaded(coordinator_, part, onPhase, stop);
    FileURL granted = coordinator_.coordinateReading(part, {}, [](const FileURL& url) { return url; });
    if (!isZIPFile(granted))
      throw ArchiveServiceError::engineFailure(
          0, platform::text::formatted(platform::Bundle::main().localizedString(notAZIPFileFormat),
                                       {std::string(path::lastComponent(part.path))}));
    onPhase(ArchiveJobPhase::inspecting());
    const ArchiveInspection inspection = engine_->inspect(granted, request.password, stop);
    if (inspection.needsPassword && !request.password) throw ArchiveServiceError::passwordRequired();
    totalEntries = platform::saturatingAdd(totalEntries, inspection.entryCount);
    if (totalEntries > ArchiveService::maximumEntryCount) throw ArchiveServiceError::tooManyEntries(totalEntries);
    if (inspection.totalUncompressedBytes >= 0)
      totalBytes = platform::saturatingAdd(totalBytes, inspection.totalUncompressedBytes);
    inspected.push_back({std::move(granted), inspection});
  }

  staging::ensureFreeSpace(totalBytes, destination);
  return staging::withMeasuredDiskSpace<DriveZIPMergeResult>(
      destination, [&] { return totalBytes; },
      [&](const staging::StagingFolder& stagingFolder) -> DriveZIPMergeResult {
        const staging::HeldFolder combined = stagingFolder.makeFolder(combinedFolderName);
        const double count = static_cast<double>(inspected.size());
        for (std::size_t i = 0; i < inspected.size(); ++i) {
          platform::checkCancellation(stop);
          const std::string partName = std::string(partFolderPrefix) + std::to_string(i);
          const staging::HeldFolder partFolder = stagingFolder.makeFolder(partName);
          const std::int64_t budget = staging::expansionBudget(inspected[i].inspection.totalUncompressedBytes,
                                                               extractionBudgetFloor_, extractionBudgetSlack_);
          const double done = static_cast<double>(i);
          // Each part is checked on its own before it is merged.
          staging::runGuardedExtraction(
              *engine_, inspected[i].url, stagingFolder.folder(), partName, request.password, budget,
              [&](double fraction) { onPhase(ArchiveJobPhase::running((done + fraction) / count)); }, stop)
              .confirm();
          // Nothing is overwritten, so an entry found in two parts keeps both
          // copies; the journal is not needed, the whole staging folder goes
          // on failure.
          publishing::MergeJournal journal;
          publishing::mergeDirectoryTree(coordinator_, partFolder, combined, "", journal, stop);
        }
        staging::validateSymlinks(combined);

        platform::checkCancellation(stop);
        onPhase(ArchiveJobPhase::publishing());
        std::set<std::string> reserved;
        return {publishing::moveToFreeName(coordinator_, stagingFolder.folder(), std::string(combinedFolderName), true,
                                           stagingFolder.destination(),
                                           archivenaming::sanitizedOutputFolderName(request.outputFolderName),
                                           reserved)};
      });
}

}  // namespace orvane
