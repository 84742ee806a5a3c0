#pragma once
// The archive service's safety machinery, shared by extraction, compression
// and merging: waiting for a cloud item, the free-space check, staging folders
// with their marker and the clean-up of stale ones, the expansion budget and
// the guarded extraction run that enforces it, and the checks of what an
// extraction produced. Outside its own staging folders nothing here writes or
// deletes anything.
//
// A job holds its destination and its staging folder open from the start:
// every later step (the tool's run, the budget's walks, the checks, the
// moves into place, the removal) goes through those descriptors and never
// through a link, so another user who can write into the destination and
// renames the staging folder, or puts a link in its place, redirects nothing.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Archives/ArchiveEngine.hpp"
#include "Archives/ArchiveJobModels.hpp"
#include "Archives/ArchiveServiceError.hpp"
#include "Platform/Core/Date.hpp"
#include "Platform/Core/FileURL.hpp"
#include "Platform/Files/DirectoryWalk.hpp"
#include "Platform/Files/FileAccessCoordinator.hpp"
#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Process/Task.hpp"

namespace orvane::staging {

inline constexpr std::string_view folderPrefix = ".orvane-archive-";
inline constexpr std::string_view markerName = ".orvane-owned-staging-v1";
inline constexpr std::string_view markerText = "Orvane archive staging v1";
inline constexpr double staleAfterSeconds = 86'400;
inline constexpr std::int64_t freeSpaceMargin = 67'108'864;
inline constexpr std::int64_t maximumCheckedItems = 500'000;

using PhaseCallback = std::function<void(const ArchiveJobPhase&)>;

// A folder held open, and the path it was opened by. What is done below it
// goes through the descriptor; the path only names things in messages and
// results.
class HeldFolder {
 public:
  // Opens `url`, following links on its way (the user chose that path).
  // Throws FileError.
  static HeldFolder open(const platform::FileURL& url);

  // Opens `relative` below this folder, never through a link. Throws
  // FileError (ELOOP or ENOTDIR when a link stands on the way).
  HeldFolder child(std::string_view relative) const;

  int get() const { return descriptor_.get(); }
  const platform::FileURL& url() const { return url_; }
  // The path of `relative` below this folder.
  platform::FileURL urlOf(std::string_view relative, bool isDirectory) const;

 private:
  HeldFolder(platform::FileDescriptor descriptor, platform::FileURL url)
      : descriptor_(std::move(descriptor)), url_(std::move(url)) {}
  platform::FileDescriptor descriptor_;
  platform::FileURL url_;
};

// Returns once the item is fully present. A cloud item being fetched reports
// `materializing` and is polled every 0.4 s for up to 600 s, then fails with
// sourceStillDownloading; a local item returns at once, reporting nothing.
void waitUntilDownloaded(const platform::FileAccessCoordinator& coordinator, const platform::FileURL& item,
                         const PhaseCallback& onPhase, std::stop_token stop,
                         const platform::MonotonicClock& clock = platform::steadyClock());

// Fails with insufficientDiskSpace when the volume holding `onVolume` has
// less than `neededBytes` plus 64 MiB available. A need below 1 byte, or a
// capacity that cannot be read, passes.
void ensureFreeSpace(std::int64_t neededBytes, const platform::FileURL& onVolume);

// The bytes available on the volume of `folder`, or absent when unknown.
std::optional<std::int64_t> availableBytes(int folder);

// Removes the staging folders in `folder` that no job holds any more: a
// marked folder whose job has ended (killed or crashed included) is removed
// at once; one whose job still runs stays, however old. Where the system
// cannot tell, a marked folder last modified more than a day before `now` is
// removed. Never fails; touches nothing unmarked, nothing another user
// owns, and never follows a link.
void removeStaleStagingFolders(const HeldFolder& folder, platform::Date now = platform::Date::now());

// A job's staging folder: new, private (0700), marked, directly inside the
// destination, made after the stale ones there are removed. The job holds
// it, and the destination, open for its whole length; another job sees it as
// held. It is removed with everything in it when the job ends, on every
// path; a failed removal is ignored. Should another user have renamed it
// meanwhile, what it holds is removed all the same, and nothing of theirs.
class StagingFolder {
 public:
  // Throws FileError when the destination cannot be opened or the folder
  // cannot be made; nothing is left behind then.
  explicit StagingFolder(const platform::FileURL& destination);
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const HeldFolder& destination() const { return destination_; }
  const HeldFolder& folder() const { return *folder_; }
  const std::string& name() const { return name_; }

  // A new folder `name` inside, made with the user's usual permissions,
  // since it may become the published folder itself.
  HeldFolder makeFolder(std::string_view name) const;
  // `relative` inside, as the engine is to be given it.
  EnginePath enginePath(std::string_view relative, bool isDirectory) const;
  // Removes the folder `name` inside, with everything in it; throws FileError.
  void remove(std::string_view name) const;

 private:
  void removeHeld() noexcept;

  HeldFolder destination_;
  std::optional<HeldFolder> folder_;
  std::string name_;
  platform::FileDescriptor hold_;  // the locked marker: the job still runs
};

// Removes everything below `folder` (not the folder itself), never following
// a link, opening up folders an archive left read-only. Throws FileError.
void removeContents(int folder);

// Keeps a staging folder looking young to a clean-up that goes by age while
// a long job still works in it.
void refreshStagingFolder(const HeldFolder& stagingFolder);

// The most an extraction of an archive that claims `totalUncompressedBytes`
// may write: the claim plus a quarter (at least `slack`), never below
// `floor`, saturating at the largest 64-bit value.
std::int64_t expansionBudget(std::int64_t totalUncompressedBytes, std::int64_t floor, std::int64_t slack);

// True when the regular files below `folder` together take more than
// `budget` bytes (each counted at the larger of its length and its blocks).
// Every regular file counts, wherever it is. False when stopped or when the
// folder cannot be walked.
bool measureStagedSize(const HeldFolder& folder, std::int64_t budget, std::stop_token stop = {});
// The same total, up to the largest 64-bit value: what a tree takes.
std::int64_t stagedSize(const HeldFolder& folder);

// Runs `job` in a new staging folder of `destination`. When the tool finds
// the disk full (a failure without sizes), the job fails instead with sizes
// the user can act on: `neededBytes()` or what the job had written when the
// disk filled, whichever is more, and what the volume has free once the
// staging folder is gone.
template <class Result>
Result withMeasuredDiskSpace(const platform::FileURL& destination, const std::function<std::int64_t()>& neededBytes,
                             const std::function<Result(const StagingFolder&)>& job) {
  std::int64_t needed = 0;
  {
    const StagingFolder folder(destination);
    try {
      return job(folder);
    } catch (const ArchiveServiceError& error) {
      if (error.kind() != ArchiveServiceError::Kind::insufficientDiskSpace || error.neededBytes() != 0) throw;
      needed = std::max(neededBytes(), stagedSize(folder.folder()));
    }
  }
  const HeldFolder volume = HeldFolder::open(destination);
  throw ArchiveServiceError::insufficientDiskSpace(needed, availableBytes(volume.get()).value_or(0));
}

// What the checks of validateSymlinks found in a walk that also measured the
// tree: held back, so that a tree over its budget fails as such, and a
// caller's cancellation check can come first. confirm() throws the failure.
// confirmSoleItem() also fails with unsafeArchiveContent when a link leaves
// the top-level item it stands in, or is one: a single item published on its
// own has the user's files beside it, not the archive's.
class TreeVerdict {
 public:
  TreeVerdict() = default;
  TreeVerdict(std::exception_ptr failure, std::optional<std::string> linkLeavingItsTopLevelItem)
      : failure_(std::move(failure)), linkLeavingItsTopLevelItem_(std::move(linkLeavingItsTopLevelItem)) {}
  void confirm() const;
  void confirmSoleItem() const;

 private:
  std::exception_ptr failure_;
  std::optional<std::string> linkLeavingItsTopLevelItem_;  // the detail of the first
};

// One walk over `folder` that measures it as measureStagedSize does (failing
// with extractedDataTooLarge when it is over `budget`) and checks it as
// validateSymlinks does, whose verdict it returns. A stop on `stop` ends the
// walk; the verdict is then the cancellation. With a `helper`, a thread
// lent to the walk reads a share of the statuses; nothing may change the
// tree meanwhile.
TreeVerdict measureAndCheck(const HeldFolder& folder, std::int64_t budget, std::stop_token stop = {},
                            platform::WalkHelper* helper = nullptr);

// Runs the engine's extraction of `archive` into the folder `workFolder` of
// `stagingFolder` while a monitor measures it every 0.25 s and stops the
// engine once it passes `budget`; fails with extractedDataTooLarge when the
// monitor stopped it or what the engine left, finished or failed, is over
// the budget, otherwise with the engine's error. A stop on `stop` reaches
// the engine. The monitor also keeps `stagingFolder` fresh. What the engine
// left is measured and checked in one walk (measureAndCheck), whose verdict
// the caller confirms.
[[nodiscard]] TreeVerdict runGuardedExtraction(const ArchiveEngine& engine, const EnginePath& archive,
                                               const HeldFolder& stagingFolder, std::string_view workFolder,
                                               const std::optional<std::string>& password, std::int64_t budget,
                                               const ArchiveEngine::ProgressHandler& onProgress,
                                               std::stop_token stop);

// Checks what an extraction left in `folder` before anything is published:
// every symbolic link must resolve inside it, also through other links (an
// absolute link that the engine pointed into the folder is made relative,
// since the folder's own path is gone once published); only regular files,
// folders and links may stand there; no file may share its data with a file
// outside; set-user-id and set-group-id bits are cleared. Fails with
// unsafeArchiveContent, with tooManyEntries(500,001) past 500,000 items, or
// with nothingExtracted when the folder is empty.
void validateSymlinks(const HeldFolder& folder);

// Whether a link with the text `target`, standing at `linkBelowRoot` below
// `root`, leads out of `root`: read as text from its folder, or resolved for
// real through every link on the way (a chain of links that each stay can
// still lead out). A link too deep to resolve counts as leading out.
bool linkLeadsOut(int root, std::string_view linkBelowRoot, std::string_view target);

// The folder's direct children, sorted by name; nothingExtracted when none.
std::vector<platform::FileURL> topLevelItems(const HeldFolder& workFolder);

}  // namespace orvane::staging
