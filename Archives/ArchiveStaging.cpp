#include "Archives/ArchiveStaging_p.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "Archives/ArchiveServiceError.hpp"
#include "Platform/DirectoryWalk.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FileOperations.hpp"
#include "Platform/Path.hpp"
#include "Platform/Task.hpp"
#include "Platform/Text.hpp"
#include "Platform/Uuid.hpp"

namespace orvane::staging {

namespace path = platform::path;
using platform::FileError;
using platform::FileURL;

namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// Adds without wrapping; false when the sum does not fit.
bool addChecked(std::int64_t& total, std::int64_t amount) { return !__builtin_add_overflow(total, amount, &total); }

// What a regular file takes: the larger of its length and its blocks, so
// that neither a sparse file nor one with blocks beyond its end hides.
std::int64_t countedSize(const struct stat& info) {
  const std::int64_t allocated = static_cast<std::int64_t>(info.st_blocks) * 512;
  return std::max<std::int64_t>(std::max<std::int64_t>(allocated, info.st_size), 0);
}

// Sleeps `seconds` or until `stop`; false when stopped.
bool sleepUnlessStopped(double seconds, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wakeUp;
  std::unique_lock lock(mutex);
  return !wakeUp.wait_for(lock, stop, std::chrono::duration<double>(seconds), [] { return false; });
}

// The shared state of one guarded run: set once, by the monitor only.
class ExtractionBudgetState {
 public:
  void markExceeded() {
    std::lock_guard guard(lock_);
    exceeded_ = true;
  }
  bool exceeded() {
    std::lock_guard guard(lock_);
    return exceeded_;
  }

 private:
  std::mutex lock_;
  bool exceeded_ = false;
};

// Gives every folder below `root` its owner's full access, so that a tree an
// archive left read-only can be removed.
void openUpFolders(const std::string& root) {
  ::chmod(root.c_str(), 0700);
  try {
    platform::walkDirectoryTree(root, [](const platform::WalkedItem& item) {
      if (S_ISDIR(item.info.st_mode) && (item.info.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmodat(item.folderDescriptor, std::string(item.name).c_str(), (item.info.st_mode & 07777) | S_IRWXU, 0);
      return platform::WalkStep::proceed;
    });
  } catch (const FileError&) {
  }
}

std::string unsafeLinkDetail(std::string_view name) {
  return "symlink \"" + std::string(name) + "\" points outside the extracted folder";
}

// Whether `target`, read from the folder `fromFolder` (both relative to the
// root), stays beneath the root when resolved lexically.
bool staysBeneathRoot(std::string_view fromFolder, std::string_view target) {
  const std::string joined = fromFolder.empty() ? std::string(target) : std::string(fromFolder) + "/" + std::string(target);
  const FileURL resolved = FileURL{joined}.standardized();
  return !(resolved.path + "/").starts_with("../");
}

// The relative link text that reaches `targetBelowRoot` from `fromFolder`.
std::string relativeLinkText(std::string_view fromFolder, std::string_view targetBelowRoot) {
  std::string text;
  if (!fromFolder.empty()) {
    text = "..";
    for (const char c : fromFolder)
      if (c == '/') text += "/..";
  }
  if (!targetBelowRoot.empty()) text += (text.empty() ? "" : "/") + std::string(targetBelowRoot);
  return text.empty() ? "." : text;
}

std::optional<std::string> readLink(int folderDescriptor, std::string_view name) {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(folderDescriptor, std::string(name).c_str(), buffer.data(), buffer.size());
  if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(length));
  return buffer;
}

// Whether the link at `linkPath` leads out of the folder `folderDescriptor`
// when resolved through every link on the way. A link too deep for the
// kernel to resolve in one lookup cannot be shown to stay inside, so it
// counts as leading out.
bool leadsOut(int folderDescriptor, const std::string& linkPath) {
  const platform::FileDescriptor followed(platform::openBeneath(folderDescriptor, linkPath, O_PATH, true));
  return !followed.isValid() && (errno == EXDEV || errno == ENAMETOOLONG);
}

// The checks of one extracted tree, item by item, so that they can share a
// walk with the final measurement.
class ExtractedTreeCheck {
 public:
  // Fails with nothingExtracted when the folder cannot be resolved or opened.
  explicit ExtractedTreeCheck(const FileURL& folder);
  // Where to walk: the folder with every link on its path resolved.
  const std::string& root() const { return root_; }
  // Checks one item of the walk; throws on the first fault.
  void visit(const platform::WalkedItem& item);
  // What only the whole walk shows: files sharing data with files outside,
  // and an empty tree.
  void finish() const;
  // The detail of the first link that leaves the top-level item it stands
  // in (or is a top-level item itself), if any.
  const std::optional<std::string>& linkLeavingItsTopLevelItem() const { return linkLeavingItsTopLevelItem_; }

 private:
  void checkLink(const platform::WalkedItem& item);
  bool leavesItsTopLevelItem(const platform::WalkedItem& item, std::string_view target);

  struct SharedData {
    nlink_t seen = 0;
    nlink_t links = 0;
    std::string name;
  };
  std::string root_;
  // The roots an absolute link that the engine pointed into the tree starts with.
  std::vector<std::string> roots_;
  platform::FileDescriptor rootFD_;
  std::map<std::pair<dev_t, ino_t>, SharedData> sharedFiles_;
  std::int64_t handled_ = 0;
  std::optional<std::string> linkLeavingItsTopLevelItem_;
  // The top-level folder the last link stood in, opened beneath the root.
  std::string topLevelName_;
  platform::FileDescriptor topLevelFD_;
};

}  // namespace

void waitUntilDownloaded(const platform::FileAccessCoordinator& coordinator, const FileURL& item,
                         const PhaseCallback& onPhase, std::stop_token stop, const platform::MonotonicClock& clock) {
  if (!coordinator.requestUbiquitousDownloadIfNeeded(item)) return;
  onPhase(ArchiveJobPhase::materializing());
  const platform::Deadline deadline(clock, std::chrono::seconds(600));
  while (true) {
    if (deadline.hasPassed()) throw ArchiveServiceError::sourceStillDownloading(std::string(path::lastComponent(item.path)));
    platform::checkCancellation(stop);
    if (coordinator.ubiquitousItemDownloadingStatus(FileURL::fileURL(item.path, false)) ==
        platform::ubiquitousItemDownloadingStatusCurrent)
      return;
    if (!sleepUnlessStopped(0.4, stop)) throw platform::CancellationError();
  }
}

void ensureFreeSpace(std::int64_t neededBytes, const FileURL& onVolume) {
  if (neededBytes < 1) return;
  struct statvfs volume {};
  if (::statvfs(onVolume.path.c_str(), &volume) != 0) return;
  std::uint64_t available = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(volume.f_bavail), static_cast<std::uint64_t>(volume.f_frsize),
                             &available))
    available = std::numeric_limits<std::uint64_t>::max();
  const std::int64_t availableBytes = static_cast<std::int64_t>(std::min<std::uint64_t>(available, int64Max));
  std::int64_t required = neededBytes;
  if (!addChecked(required, freeSpaceMargin)) required = int64Max;
  if (availableBytes < required) throw ArchiveServiceError::insufficientDiskSpace(required, availableBytes);
}

void removeStaleStagingFolders(const FileURL& folder, platform::Date now) {
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.path.c_str()), ::closedir);
  if (!listing) return;
  const platform::Date cutoff = now.adding(-staleAfterSeconds);
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name(entry->d_name);
    if (!name.starts_with(folderPrefix)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(listing.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const auto modified = platform::Date::fromUnixTime(static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9);
    if (!S_ISDIR(info.st_mode) || !(modified < cutoff)) continue;
    const std::string candidate = path::appendingComponent(folder.path, name);
    struct stat marker {};
    if (::lstat(path::appendingComponent(candidate, markerName).c_str(), &marker) == 0) stale.push_back(candidate);
  }
  for (const std::string& candidate : stale) StagingFolderRemoval{FileURL::fileURL(candidate, true)};
}

FileURL makeStagingFolder(const FileURL& destination) {
  removeStaleStagingFolders(destination);
  const auto& files = platform::FileOperations::standard();
  const std::string folder =
      path::appendingComponent(destination.path, std::string(folderPrefix) + platform::Uuid::random().uppercaseString());
  files.createDirectory(folder);
  try {
    files.writeAtomically(path::appendingComponent(folder, markerName), markerText, false);
  } catch (...) {
    StagingFolderRemoval{FileURL::fileURL(folder, true)};
    throw;
  }
  return FileURL::fileURL(folder, true);
}

FileURL makeWorkFolder(const FileURL& stagingFolder, std::string_view name) {
  const FileURL folder = FileURL::fileURL(path::appendingComponent(stagingFolder.path, name), true);
  if (::mkdir(folder.path.c_str(), 0777) != 0)
    throw platform::FileError(platform::FileError::Kind::systemCall, errno, "mkdir", folder.path);
  return folder;
}

void refreshStagingFolder(const FileURL& stagingFolder) {
  ::utimensat(AT_FDCWD, stagingFolder.path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
}

StagingFolderRemoval::~StagingFolderRemoval() {
  const auto& files = platform::FileOperations::standard();
  try {
    files.removeItem(folder_.path);
    return;
  } catch (const FileError&) {
  }
  openUpFolders(folder_.path);
  try {
    files.removeItem(folder_.path);
  } catch (const FileError&) {
  }
}

std::int64_t expansionBudget(std::int64_t totalUncompressedBytes, std::int64_t floor, std::int64_t slack) {
  const std::int64_t claimed = std::max<std::int64_t>(totalUncompressedBytes, 0);
  const std::int64_t headroom = std::max(claimed / 4, slack);
  std::int64_t sum = claimed;
  if (!addChecked(sum, headroom)) return int64Max;
  return std::max(floor, sum);
}

bool measureStagedSize(const FileURL& folder, std::int64_t budget, std::stop_token stop) {
  std::int64_t total = 0;
  bool over = false;
  try {
    platform::walkDirectoryTree(
        folder.path,
        [&](const platform::WalkedItem& item) {
          if (!S_ISREG(item.info.st_mode)) return platform::WalkStep::proceed;
          if (!addChecked(total, countedSize(item.info)) || total > budget) {
            over = true;
            return platform::WalkStep::stop;
          }
          return platform::WalkStep::proceed;
        },
        stop);
  } catch (const FileError&) {
    return false;
  }
  return over;
}

TreeVerdict runGuardedExtraction(const ArchiveEngine& engine, const FileURL& archive, const FileURL& workFolder,
                                 const std::optional<std::string>& password, std::int64_t budget,
                                 const ArchiveEngine::ProgressHandler& onProgress, std::stop_token stop,
                                 const FileURL& stagingFolder) {
  ExtractionBudgetState state;
  std::stop_source extraction;
  std::stop_source monitorStop;
  const std::stop_callback forwardCancellation(stop, [&] {
    extraction.request_stop();
    monitorStop.request_stop();
  });

  std::jthread monitor([&, token = monitorStop.get_token()] {
    // Measuring must not slow the engine down: the monitor yields to it.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
    while (!token.stop_requested()) {
      if (measureStagedSize(workFolder, budget, token)) {
        state.markExceeded();
        extraction.request_stop();
        return;
      }
      refreshStagingFolder(stagingFolder);
      if (!sleepUnlessStopped(0.25, token)) return;
    }
  });
  auto stopMonitor = [&] {
    monitorStop.request_stop();
    if (monitor.joinable()) monitor.join();
  };

  try {
    engine.extract(archive, workFolder, password, onProgress, extraction.get_token());
  } catch (...) {
    extraction.request_stop();
    stopMonitor();
    // An engine that wrote too much before failing (a stream that lied about
    // its size fails its checksum only at the end) was still stopped by the
    // budget, as far as the user is concerned.
    if (state.exceeded() || measureStagedSize(workFolder, budget)) throw ArchiveServiceError::extractedDataTooLarge(budget);
    throw;
  }
  stopMonitor();
  if (state.exceeded()) throw ArchiveServiceError::extractedDataTooLarge(budget);
  return measureAndCheck(workFolder, budget, stop);
}

ExtractedTreeCheck::ExtractedTreeCheck(const FileURL& folder) {
  char resolved[PATH_MAX];
  if (!::realpath(folder.path.c_str(), resolved)) throw ArchiveServiceError::nothingExtracted();
  root_ = resolved;
  roots_ = {root_, folder.standardized().path};
  rootFD_ = platform::FileDescriptor(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!rootFD_.isValid()) throw ArchiveServiceError::nothingExtracted();
}

void ExtractedTreeCheck::checkLink(const platform::WalkedItem& item) {
  std::optional<std::string> target = readLink(item.folderDescriptor, item.name);
  if (!target) throw FileError(FileError::Kind::systemCall, errno ? errno : ENAMETOOLONG, "readlink", item.relativePath());
  if (target->starts_with('/')) {
    std::optional<std::string> below;
    for (const std::string& prefix : roots_) {
      if (*target == prefix) below = "";
      else if (target->starts_with(prefix + "/")) below = target->substr(prefix.size() + 1);
      if (below) break;
    }
    if (!below) throw ArchiveServiceError::unsafeArchiveContent(unsafeLinkDetail(item.name));
    // Re-point it relatively: the same place, after the folder has moved.
    const std::string relative = relativeLinkText(item.folder, *below);
    const std::string side = std::string(folderPrefix) + "link-" + platform::Uuid::random().uppercaseString();
    if (::symlinkat(relative.c_str(), item.folderDescriptor, side.c_str()) != 0 ||
        ::renameat(item.folderDescriptor, side.c_str(), item.folderDescriptor, std::string(item.name).c_str()) != 0) {
      const int code = errno;
      ::unlinkat(item.folderDescriptor, side.c_str(), 0);
      throw FileError(FileError::Kind::systemCall, code, "symlink", item.relativePath());
    }
    target = relative;
  }
  // Lexically inside, and inside for real when resolved through every link
  // on the way (a chain of links that are each harmless can still lead out).
  if (!staysBeneathRoot(item.folder, *target))
    throw ArchiveServiceError::unsafeArchiveContent(unsafeLinkDetail(item.name));
  if (leadsOut(rootFD_.get(), item.relativePath())) throw ArchiveServiceError::unsafeArchiveContent(unsafeLinkDetail(item.name));
  if (!linkLeavingItsTopLevelItem_ && leavesItsTopLevelItem(item, *target))
    linkLeavingItsTopLevelItem_ = unsafeLinkDetail(item.name);
}

// The same two tests with the link's top-level item as the root. Going up out
// of the item and back in counts as leaving it: published under a free
// numbered name, the item is no longer where such a link comes back.
bool ExtractedTreeCheck::leavesItsTopLevelItem(const platform::WalkedItem& item, std::string_view target) {
  if (item.folder.empty()) return true;
  const std::size_t slash = item.folder.find('/');
  const std::string_view topLevelName = item.folder.substr(0, slash);
  const std::string_view inside = slash == std::string_view::npos ? std::string_view() : item.folder.substr(slash + 1);
  if (!staysBeneathRoot(inside, target)) return true;
  if (!topLevelFD_.isValid() || topLevelName != topLevelName_) {
    topLevelName_ = topLevelName;
    topLevelFD_ = platform::FileDescriptor(
        platform::openBeneath(rootFD_.get(), topLevelName_, O_PATH | O_DIRECTORY, false));
    if (!topLevelFD_.isValid()) return true;  // cannot be followed beneath it: not trusted
  }
  const std::string pathInside = inside.empty() ? std::string(item.name) : std::string(inside) + "/" + std::string(item.name);
  return leadsOut(topLevelFD_.get(), pathInside);
}

void ExtractedTreeCheck::visit(const platform::WalkedItem& item) {
  if (handled_ >= maximumCheckedItems) throw ArchiveServiceError::tooManyEntries(maximumCheckedItems + 1);
  const mode_t mode = item.info.st_mode;
  if (S_ISLNK(mode)) {
    checkLink(item);
  } else if (S_ISREG(mode) || S_ISDIR(mode)) {
    if (mode & (S_ISUID | S_ISGID) &&
        ::fchmodat(item.folderDescriptor, std::string(item.name).c_str(), mode & 07777 & ~(S_ISUID | S_ISGID), 0) != 0)
      throw FileError(FileError::Kind::systemCall, errno, "chmod", item.relativePath());
    if (S_ISREG(mode) && item.info.st_nlink > 1) {
      SharedData& shared = sharedFiles_[{item.info.st_dev, item.info.st_ino}];
      ++shared.seen;
      shared.links = item.info.st_nlink;
      if (shared.name.empty()) shared.name = item.name;
    }
  } else {
    throw ArchiveServiceError::unsafeArchiveContent("\"" + std::string(item.name) + "\" is a device, FIFO or socket");
  }
  ++handled_;
}

void ExtractedTreeCheck::finish() const {
  for (const auto& [identity, shared] : sharedFiles_) {
    if (shared.links > shared.seen)
      throw ArchiveServiceError::unsafeArchiveContent("hard link \"" + shared.name +
                                                      "\" shares its data with a file outside the extracted folder");
  }
  if (handled_ == 0) throw ArchiveServiceError::nothingExtracted();
}

void validateSymlinks(const FileURL& folder) {
  ExtractedTreeCheck check(folder);
  platform::walkDirectoryTree(check.root(), [&](const platform::WalkedItem& item) {
    check.visit(item);
    return platform::WalkStep::proceed;
  });
  check.finish();
}

TreeVerdict measureAndCheck(const FileURL& folder, std::int64_t budget, std::stop_token stop) {
  std::exception_ptr failure;
  std::optional<ExtractedTreeCheck> check;
  try {
    check.emplace(folder);
  } catch (...) {
    failure = std::current_exception();
  }
  std::int64_t total = 0;
  bool over = false;
  bool walked = true;
  try {
    walked = platform::walkDirectoryTree(check ? check->root() : folder.path, [&](const platform::WalkedItem& item) {
      if (S_ISREG(item.info.st_mode) && (!addChecked(total, countedSize(item.info)) || total > budget)) {
        over = true;
        return platform::WalkStep::stop;
      }
      // After the first failure the walk goes on only to measure.
      if (!failure) {
        try {
          check->visit(item);
        } catch (...) {
          failure = std::current_exception();
        }
      }
      return platform::WalkStep::proceed;
    }, stop);
  } catch (const FileError&) {
    // A folder that cannot be walked measures nothing and holds nothing to publish.
    if (!failure) failure = std::make_exception_ptr(ArchiveServiceError::nothingExtracted());
  }
  if (over) throw ArchiveServiceError::extractedDataTooLarge(budget);
  // A walk cut short by the caller has neither measured nor checked it all.
  if (!walked) return TreeVerdict(std::make_exception_ptr(platform::CancellationError()), std::nullopt);
  if (!failure) {
    try {
      check->finish();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  std::optional<std::string> linkLeavingItsItem;
  if (check) linkLeavingItsItem = check->linkLeavingItsTopLevelItem();
  return TreeVerdict(failure, std::move(linkLeavingItsItem));
}

void TreeVerdict::confirm() const {
  if (failure_) std::rethrow_exception(failure_);
}

void TreeVerdict::confirmSoleItem() const {
  confirm();
  if (linkLeavingItsTopLevelItem_) throw ArchiveServiceError::unsafeArchiveContent(*linkLeavingItsTopLevelItem_);
}

std::vector<FileURL> topLevelItems(const FileURL& workFolder) {
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(workFolder.path.c_str()), ::closedir);
  if (!listing) throw FileError(FileError::Kind::systemCall, errno, "opendir", workFolder.path);
  std::vector<std::pair<std::string, FileURL>> items;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    struct stat info {};
    const bool isFolder = ::fstatat(::dirfd(listing.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    items.emplace_back(platform::text::nfc(name), FileURL::fileURL(path::appendingComponent(workFolder.path, name), isFolder));
  }
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (items.empty()) throw ArchiveServiceError::nothingExtracted();
  std::vector<FileURL> urls;
  urls.reserve(items.size());
  for (auto& item : items) urls.push_back(std::move(item.second));
  return urls;
}

}  // namespace orvane::staging
