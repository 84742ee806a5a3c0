/*
 * Runs an extraction from download to publishing. The archive is inspected and checked first, then
 * unpacked into a work folder inside the staging folder. If a compressed stream leaves a lone tar,
 * a second pass unpacks that tar into another work folder, which takes the place of the first. The
 * verdict, the work folder and its name must describe the same pass, because the final checks and
 * the publishing use them together. Failures and cancellation leave by exception.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Archives/ArchivePublishing_p.hpp"
#include "Archives/ArchiveService.hpp"
#include "Archives/ArchiveServiceError.hpp"
#include "Archives/ArchiveStaging_p.hpp"
#include "OrvaneActionKit/ArchiveCatalog.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Files/FileOperations.hpp"
#include "Platform/Process/Task.hpp"

namespace orvane {

namespace path = platform::path;
using platform::FileURL;

namespace {

constexpr std::string_view mainWorkFolderName = "out";
constexpr std::string_view innerTarWorkFolderName = "tar-out";

// A single compressed stream unpacks to one file, which for a compressed tar
// is the tar itself.
bool isStreamCompressed(std::string_view archiveName) {
  // The format comes from the name alone; a name the catalog does not know gives null and counts
  // as not compressed.
  const ArchiveFormatRow* format = ArchiveCatalog::formatOf(archiveName);
  return format != nullptr && format->stream != ArchiveStream::none;
}

// Named as a compressed tar, by a shorthand or by ".tar." before the
// stream's extension, so that its unpacking takes two passes.
bool looksLikeCompressedTar(std::string_view archiveName) {
  const ArchiveFormatRow* format = ArchiveCatalog::formatOf(archiveName);
  if (format == nullptr || format->stream == ArchiveStream::none) return false;
  // For a name like "data.tar.gz" the last extension is cut off and "data.tar" is looked up as a
  // tar.
  return format->tarShorthand || ArchiveCatalog::hasFormat(path::deletingExtension(archiveName), ArchiveFormat::tar);
}

// The name of the single tar that unpacking a compressed tar left, if that
// is what it left.
std::optional<std::string> soleInnerTar(const staging::HeldFolder& workFolder) {
  const std::vector<FileURL> items = staging::topLevelItems(workFolder);
  const std::string name(path::lastComponent(items.front().path));
  if (items.size() != 1 || !ArchiveCatalog::hasFormat(name, ArchiveFormat::tar)) return std::nullopt;
  struct stat info {};
  // The entry itself is examined, not what it points to, so a symbolic link or a folder with a
  // tar's name gets no second pass.
  if (::fstatat(workFolder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  return name;
}

// The limit itself is still allowed: 500,000 entries pass and 500,001 are refused.
void refuseTooManyEntries(const ArchiveInspection& inspection) {
  if (inspection.entryCount > ArchiveService::maximumEntryCount)
    throw ArchiveServiceError::tooManyEntries(inspection.entryCount);
}

}  // namespace

ArchiveExtractionResult ArchiveService::extract(const ArchiveExtractionRequest& request,
                                                const CollisionCallback& onCollision, const PhaseCallback& onPhase,
                                                std::stop_token stop) const {
  onPhase(ArchiveJobPhase::preparing());
  staging::waitUntilDownloaded(coordinator_, request.archiveURL, onPhase, stop);
  // Inspection and unpacking both use the URL the coordinator granted, not the one in the request.
  const FileURL archive = coordinator_.coordinateReading(request.archiveURL, {}, [](const FileURL& granted) { return granted; });

  onPhase(ArchiveJobPhase::inspecting());
  const ArchiveInspection inspection = engine_->inspect(archive, request.password, stop);
  // Catches only an absent password; one that was given goes on to the extraction.
  if (inspection.needsPassword && !request.password) throw ArchiveServiceError::passwordRequired();
  refuseTooManyEntries(inspection);
  staging::ensureFreeSpace(inspection.totalUncompressedBytes, request.destinationBase);
  if (::access(request.destinationBase.path.c_str(), W_OK) != 0)
    throw ArchiveServiceError::destinationUnwritable(request.destinationBase.path);

  // From here on the staging folder exists, and goes on every exit.
  return staging::withMeasuredDiskSpace<ArchiveExtractionResult>(
      request.destinationBase, [&] { return inspection.totalUncompressedBytes; },
      [&](const staging::StagingFolder& stagingFolder) {
    std::string workFolderName(mainWorkFolderName);
    staging::HeldFolder workFolder = stagingFolder.makeFolder(workFolderName);
    const std::int64_t budget =
        staging::expansionBudget(inspection.totalUncompressedBytes, extractionBudgetFloor_, extractionBudgetSlack_);

    // A compressed tar unpacks in two passes; its progress is shared between them.
    const std::string archiveName(path::lastComponent(archive.path));
    // With a share of 0.5 the first pass reports 0 to 0.5 and the second 0.5 to 1: halfway through
    // the inner tar gives 1 - 0.5 + 0.5 * 0.5 = 0.75.
    const double passShare = looksLikeCompressedTar(archiveName) ? 0.5 : 1.0;
    staging::TreeVerdict verdict = staging::runGuardedExtraction(
        *engine_, archive, stagingFolder.folder(), workFolderName, request.password, budget,
        [&](double fraction) { onPhase(ArchiveJobPhase::running(fraction * passShare)); }, stop);
    // What came out decides about the second pass, not whether the name hinted at a tar.
    if (isStreamCompressed(archiveName)) {
      if (const std::optional<std::string> innerTar = soleInnerTar(workFolder)) {
        platform::checkCancellation(stop);
        // The same checks as for the archive itself, under the same budget.
        const EnginePath tar = stagingFolder.enginePath(workFolderName + "/" + *innerTar, false);
        // Tar has no encryption of its own, so neither this inspection nor the second pass is
        // given the password.
        const ArchiveInspection inner = engine_->inspect(tar, std::nullopt, stop);
        refuseTooManyEntries(inner);
        // The tar stays on disk while its contents are written next to it, so room is checked
        // again for the second pass.
        staging::ensureFreeSpace(inner.totalUncompressedBytes, request.destinationBase);
        (void)stagingFolder.makeFolder(innerTarWorkFolderName);
        // Replaces the first pass's verdict, so the checks below judge the tree that will be
        // published and not the folder that held the tar.
        verdict = staging::runGuardedExtraction(
            *engine_, tar, stagingFolder.folder(), innerTarWorkFolderName, std::nullopt, budget,
            [&](double fraction) { onPhase(ArchiveJobPhase::running(1 - passShare + fraction * passShare)); }, stop);
        // Must run before the name changes: here it still names the folder with the tar, while
        // afterwards it would name the unpacked result.
        stagingFolder.remove(workFolderName);
        workFolderName = innerTarWorkFolderName;
        workFolder = stagingFolder.folder().child(workFolderName);
      }
    }

    platform::checkCancellation(stop);
    verdict.confirm();
    const std::vector<FileURL> items = staging::topLevelItems(workFolder);
    // Without a wrapping folder the item itself lands in the destination, so it has to pass a
    // check of its own as well.
    if (!publishing::publishesWrapped(items, request)) verdict.confirmSoleItem();

    const ArchiveCollisionPolicy policy =
        publishing::resolveCollisionPolicy(request.collisionPolicy, items, request, onCollision);
    // Settling the collision policy may block on the user's answer, so a stop requested meanwhile
    // is caught here, before anything is moved into the destination.
    platform::checkCancellation(stop);
    onPhase(ArchiveJobPhase::publishing());
    return ArchiveExtractionResult{publishing::publishStagedItems(coordinator_, stagingFolder.folder(), workFolderName,
                                                                  items, stagingFolder.destination(), request, policy,
                                                                  stop)};
  });
}

}  // namespace orvane
