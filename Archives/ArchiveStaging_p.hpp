#pragma once
// The archive service's safety machinery, shared by extraction, compression
// and merging: waiting for a cloud item, the free-space check, staging folders
// with their marker and the clean-up of stale ones, the expansion budget and
// the guarded extraction run that enforces it, and the checks of what an
// extraction produced. Outside its own staging folders nothing here writes or
// deletes anything.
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
#include "Platform/Date.hpp"
#include "Platform/FileAccessCoordinator.hpp"
#include "Platform/FileURL.hpp"
#include "Platform/Task.hpp"

namespace orvane::staging {

inline constexpr std::string_view folderPrefix = ".orvane-archive-";
inline constexpr std::string_view markerName = ".orvane-owned-staging-v1";
inline constexpr std::string_view markerText = "Orvane archive staging v1";
inline constexpr double staleAfterSeconds = 86'400;
inline constexpr std::int64_t freeSpaceMargin = 67'108'864;
inline constexpr std::int64_t maximumCheckedItems = 500'000;

using PhaseCallback = std::function<void(const ArchiveJobPhase&)>;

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

// Removes the marked staging folders in `folder` last modified more than a
// day before `now`. Never fails; touches nothing unmarked.
void removeStaleStagingFolders(const platform::FileURL& folder, platform::Date now = platform::Date::now());

// A new, marked staging folder directly inside `destination`, after the stale
// ones there are removed. Nothing is left behind when it fails.
platform::FileURL makeStagingFolder(const platform::FileURL& destination);

// A new folder `name` inside the staging folder, made with the user's usual
// permissions, since it may become the published folder itself.
platform::FileURL makeWorkFolder(const platform::FileURL& stagingFolder, std::string_view name);

// Keeps a staging folder looking young to concurrent jobs' clean-up while a
// long job still works in it.
void refreshStagingFolder(const platform::FileURL& stagingFolder);

// Removes the staging folder with everything in it when the job ends, on
// every path; a failed removal is ignored.
class StagingFolderRemoval {
 public:
  explicit StagingFolderRemoval(platform::FileURL folder) : folder_(std::move(folder)) {}
  ~StagingFolderRemoval();
  StagingFolderRemoval(const StagingFolderRemoval&) = delete;
  StagingFolderRemoval& operator=(const StagingFolderRemoval&) = delete;

 private:
  platform::FileURL folder_;
};

// The most an extraction of an archive that claims `totalUncompressedBytes`
// may write: the claim plus a quarter (at least `slack`), never below
// `floor`, saturating at the largest 64-bit value.
std::int64_t expansionBudget(std::int64_t totalUncompressedBytes, std::int64_t floor, std::int64_t slack);

// True when the regular files below `folder` together take more than
// `budget` bytes (each counted at the larger of its length and its blocks).
// Every regular file counts, wherever it is. False when stopped or when the
// folder cannot be walked.
bool measureStagedSize(const platform::FileURL& folder, std::int64_t budget, std::stop_token stop = {});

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
// walk; the verdict is then the cancellation.
TreeVerdict measureAndCheck(const platform::FileURL& folder, std::int64_t budget, std::stop_token stop = {});

// Runs the engine's extraction into `workFolder` while a monitor measures it
// every 0.25 s and stops the engine once it passes `budget`; fails with
// extractedDataTooLarge when the monitor stopped it or what the engine left,
// finished or failed, is over the budget, otherwise with the engine's error. A stop on `stop`
// reaches the engine. The monitor also keeps `stagingFolder` fresh. What the
// engine left is measured and checked in one walk (measureAndCheck), whose
// verdict the caller confirms.
[[nodiscard]] TreeVerdict runGuardedExtraction(const ArchiveEngine& engine, const platform::FileURL& archive,
                          const platform::FileURL& workFolder, const std::optional<std::string>& password,
                          std::int64_t budget, const ArchiveEngine::ProgressHandler& onProgress,
                          std::stop_token stop, const platform::FileURL& stagingFolder);

// Checks what an extraction left in `folder` before anything is published:
// every symbolic link must resolve inside it, also through other links (an
// absolute link that the engine pointed into the folder is made relative,
// since the folder's own path is gone once published); only regular files,
// folders and links may stand there; no file may share its data with a file
// outside; set-user-id and set-group-id bits are cleared. Fails with
// unsafeArchiveContent, with tooManyEntries(500,001) past 500,000 items, or
// with nothingExtracted when the folder is empty.
void validateSymlinks(const platform::FileURL& folder);

// The folder's direct children, sorted by name; nothingExtracted when none.
std::vector<platform::FileURL> topLevelItems(const platform::FileURL& workFolder);

}  // namespace orvane::staging
