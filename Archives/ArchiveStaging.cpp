#include "Archives/ArchiveStaging_p.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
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
#include "Platform/Core/Path.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Core/Uuid.hpp"
#include "Platform/Files/DirectoryWalk.hpp"
#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Files/FileOperations.hpp"
#include "Platform/Process/Task.hpp"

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

[[noreturn]] void fail(std::string_view operation, const std::string& path, int code = errno) {
  throw FileError(FileError::Kind::systemCall, code, operation, path);
}

using Identity = std::pair<dev_t, ino_t>;

std::optional<Identity> identityOf(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return Identity{info.st_dev, info.st_ino};
}

Identity identityOf(int fd) {
  struct stat info {};
  ::fstat(fd, &info);
  return {info.st_dev, info.st_ino};
}

// Removes the folder `name` in `parent` once emptied, if it still is the
// folder we hold (`held`): under that name another user may have put their
// own meanwhile.
void removeEmptiedFolder(int parent, const std::string& name, int held) {
  if (identityOf(parent, name) == identityOf(held)) ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// The folder's names, without "." and "..".
std::vector<std::string> namesIn(int folder) { return platform::entryNamesIn(folder); }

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
  explicit ExtractedTreeCheck(const HeldFolder& folder);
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
  // The roots an absolute link that the engine pointed into the tree starts
  // with: the tool names the tree by the path it had when the tool began.
  std::vector<std::string> roots_;
  int rootFD_;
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

namespace {

// What a volume has free for us, saturating rather than wrapping.
std::int64_t availableOn(const struct statvfs& volume) {
  std::uint64_t available = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(volume.f_bavail), static_cast<std::uint64_t>(volume.f_frsize),
                             &available))
    available = std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::int64_t>(std::min<std::uint64_t>(available, int64Max));
}

}  // namespace

void ensureFreeSpace(std::int64_t neededBytes, const FileURL& onVolume) {
  if (neededBytes < 1) return;
  struct statvfs volume {};
  if (::statvfs(onVolume.path.c_str(), &volume) != 0) return;
  const std::int64_t available = availableOn(volume);
  std::int64_t required = neededBytes;
  if (!addChecked(required, freeSpaceMargin)) required = int64Max;
  if (available < required) throw ArchiveServiceError::insufficientDiskSpace(required, available);
}

std::optional<std::int64_t> availableBytes(int folder) {
  struct statvfs volume {};
  if (::fstatvfs(folder, &volume) != 0) return std::nullopt;
  return availableOn(volume);
}

HeldFolder HeldFolder::open(const FileURL& url) {
  platform::FileDescriptor fd(::open(url.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.isValid()) fail("open", url.path);
  return HeldFolder(std::move(fd), FileURL::fileURL(url.path, true));
}

HeldFolder HeldFolder::child(std::string_view relative) const {
  const FileURL childURL = urlOf(relative, true);
  platform::FileDescriptor fd(platform::openBeneath(get(), std::string(relative), O_RDONLY | O_DIRECTORY, false));
  if (!fd.isValid()) fail("open", childURL.path);
  return HeldFolder(std::move(fd), childURL);
}

FileURL HeldFolder::urlOf(std::string_view relative, bool isDirectory) const {
  return FileURL::fileURL(path::appendingComponent(url_.path, relative), isDirectory);
}

void removeStaleStagingFolders(const HeldFolder& folder, platform::Date now) {
  const platform::Date cutoff = now.adding(-staleAfterSeconds);
  for (const std::string& name : namesIn(folder.get())) {
    if (!std::string_view(name).starts_with(folderPrefix)) continue;
    const platform::FileDescriptor candidate(platform::openBeneath(folder.get(), name, O_RDONLY | O_DIRECTORY, false));
    if (!candidate.isValid()) continue;  // not a folder, or a link
    // Only our own: in a folder shared with other users, one of theirs (or
    // one they made to look like ours) is theirs to clear, and a walk through
    // it would meet whatever they swap in while it runs.
    struct stat owner {};
    if (::fstat(candidate.get(), &owner) != 0 || owner.st_uid != ::geteuid()) continue;
    const platform::FileDescriptor marker(
        ::openat(candidate.get(), std::string(markerName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!marker.isValid() || ::fstat(marker.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // A running job holds its marker locked; a lock we get is one nobody
    // holds, whatever ended the job. Held by us now, it also keeps another
    // job's clean-up away while this one removes it.
    bool stale = ::flock(marker.get(), LOCK_EX | LOCK_NB) == 0;
    if (!stale && errno != EWOULDBLOCK) {
      // Locks do not work here: go by age, as the folder itself shows it.
      struct stat folderInfo {};
      ::fstat(candidate.get(), &folderInfo);
      const auto modified = platform::Date::fromUnixTime(static_cast<double>(folderInfo.st_mtim.tv_sec) +
                                                         folderInfo.st_mtim.tv_nsec / 1e9);
      stale = modified < cutoff;
    }
    if (!stale) continue;
    try {
      removeContents(candidate.get());
    } catch (const FileError&) {
    }
    removeEmptiedFolder(folder.get(), name, candidate.get());
  }
}

StagingFolder::StagingFolder(const FileURL& destination)
    : destination_(HeldFolder::open(destination)),
      name_(std::string(folderPrefix) + platform::Uuid::random().uppercaseString()) {
  removeStaleStagingFolders(destination_);
  if (::mkdirat(destination_.get(), name_.c_str(), 0700) != 0) fail("mkdir", destination_.urlOf(name_, true).path);
  try {
    folder_.emplace(destination_.child(name_));
    // Another user may have swapped the name between making and opening it:
    // what we hold must be our own new, empty folder.
    struct stat info {};
    if (::fstat(folder_->get(), &info) != 0 || info.st_uid != ::geteuid() || !namesIn(folder_->get()).empty()) {
      folder_.reset();
      fail("mkdir", destination_.urlOf(name_, true).path, EEXIST);
    }
    // The marker appears under its name already locked, so that no other
    // job's clean-up ever sees this folder unheld.
    const std::string side = std::string(platform::FileOperations::sideFilePrefix) + platform::Uuid::random().uppercaseString();
    hold_ = platform::FileDescriptor(
        ::openat(folder_->get(), side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!hold_.isValid()) fail("open", folder_->urlOf(side, false).path);
    if (::flock(hold_.get(), LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EINVAL && errno != EOPNOTSUPP)
      fail("flock", folder_->urlOf(side, false).path);
    if (::write(hold_.get(), markerText.data(), markerText.size()) != static_cast<ssize_t>(markerText.size()))
      fail("write", folder_->urlOf(side, false).path);
    if (::renameat(folder_->get(), side.c_str(), folder_->get(), std::string(markerName).c_str()) != 0)
      fail("rename", folder_->urlOf(markerName, false).path);
  } catch (...) {
    removeHeld();
    throw;
  }
}

StagingFolder::~StagingFolder() { removeHeld(); }

void StagingFolder::removeHeld() noexcept {
  if (!folder_) return;
  try {
    removeContents(folder_->get());
  } catch (const std::exception&) {
  }
  removeEmptiedFolder(destination_.get(), name_, folder_->get());
  folder_.reset();
}

HeldFolder StagingFolder::makeFolder(std::string_view name) const {
  const std::string made(name);
  if (::mkdirat(folder_->get(), made.c_str(), 0777) != 0) fail("mkdir", folder_->urlOf(name, true).path);
  return folder_->child(name);
}

EnginePath StagingFolder::enginePath(std::string_view relative, bool isDirectory) const {
  return EnginePath(folder_->urlOf(relative, isDirectory), folder_->get(), std::string(relative));
}

void StagingFolder::remove(std::string_view name) const {
  const HeldFolder item = folder_->child(name);
  removeContents(item.get());
  removeEmptiedFolder(folder_->get(), std::string(name), item.get());
}

void removeContents(int folder) {
  // Each item goes as the walk meets it, each folder once the walk is done
  // with what it held. Folders an archive left without the owner's access
  // are opened up before the walk enters them.
  std::optional<FileError> failure;
  const auto remove = [&](const platform::DirectoryWalk::Entry& item, bool isFolder) {
    if (::unlinkat(item.folderDescriptor, item.name.data(), isFolder ? AT_REMOVEDIR : 0) != 0 && !failure &&
        errno != ENOENT)
      failure.emplace(FileError::Kind::systemCall, errno, "unlink", item.relativePath());
  };
  ::fchmod(folder, S_IRWXU);
  platform::DirectoryWalk walk(folder, {.statusOfEach = true, .reportsFolders = true});
  while (const auto* item = walk.next()) {
    if (item->event == platform::DirectoryWalk::Event::folderDone) {
      if (!item->name.empty()) remove(*item, true);
      continue;
    }
    if (item->event != platform::DirectoryWalk::Event::item) continue;
    const struct stat& info = *walk.status();
    if (!S_ISDIR(info.st_mode)) {
      remove(*item, false);
    } else if ((info.st_mode & S_IRWXU) != S_IRWXU) {
      ::fchmodat(item->folderDescriptor, item->name.data(), (info.st_mode & 07777) | S_IRWXU, 0);
    }
  }
  if (failure) throw *failure;
}

void refreshStagingFolder(const HeldFolder& stagingFolder) { ::futimens(stagingFolder.get(), nullptr); }

std::int64_t expansionBudget(std::int64_t totalUncompressedBytes, std::int64_t floor, std::int64_t slack) {
  const std::int64_t claimed = std::max<std::int64_t>(totalUncompressedBytes, 0);
  const std::int64_t headroom = std::max(claimed / 4, slack);
  std::int64_t sum = claimed;
  if (!addChecked(sum, headroom)) return int64Max;
  return std::max(floor, sum);
}

namespace {

// Walks `folder` adding up its regular files; true once past `budget`.
bool addsUpPast(const HeldFolder& folder, std::int64_t budget, std::int64_t& total, std::stop_token stop) {
  bool over = false;
  try {
    platform::walkDirectoryTree(
        folder.get(),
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
  }
  return over;
}

}  // namespace

bool measureStagedSize(const HeldFolder& folder, std::int64_t budget, std::stop_token stop) {
  std::int64_t total = 0;
  return addsUpPast(folder, budget, total, stop);
}

std::int64_t stagedSize(const HeldFolder& folder) {
  std::int64_t total = 0;
  return addsUpPast(folder, int64Max, total, {}) ? int64Max : total;
}

TreeVerdict runGuardedExtraction(const ArchiveEngine& engine, const EnginePath& archive,
                                 const HeldFolder& stagingFolder, std::string_view workFolderName,
                                 const std::optional<std::string>& password, std::int64_t budget,
                                 const ArchiveEngine::ProgressHandler& onProgress, std::stop_token stop) {
  const HeldFolder workFolder = stagingFolder.child(workFolderName);
  const EnginePath into(workFolder.url(), stagingFolder.get(), std::string(workFolderName));
  ExtractionBudgetState state;
  std::stop_source extraction;
  std::stop_source monitorStop;
  const std::stop_callback forwardCancellation(stop, [&] {
    extraction.request_stop();
    monitorStop.request_stop();
  });

  // Once stopped, the monitor's thread helps the final walk read statuses;
  // in a tree with large folders two more threads join it (four readers in
  // all, past which more do not pay).
  platform::WalkHelper helper(2);
  std::jthread monitor([&, token = monitorStop.get_token()] {
    // Measuring must not slow the engine down: the monitor yields to it.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
    while (!token.stop_requested()) {
      if (measureStagedSize(workFolder, budget, token)) {
        state.markExceeded();
        extraction.request_stop();
        break;
      }
      refreshStagingFolder(stagingFolder);
      if (!sleepUnlessStopped(0.25, token)) break;
    }
    helper.serve();
  });
  auto stopMonitor = [&] {
    monitorStop.request_stop();
    helper.close();
    if (monitor.joinable()) monitor.join();
  };
  // On every way out, the thread is let go before it is joined.
  const struct LetGo {
    std::stop_source& monitorStop;
    platform::WalkHelper& helper;
    ~LetGo() {
      monitorStop.request_stop();
      helper.close();
    }
  } letGo{monitorStop, helper};

  try {
    engine.extract(archive, into, password, onProgress, extraction.get_token());
  } catch (...) {
    extraction.request_stop();
    stopMonitor();
    // An engine that wrote too much before failing (a stream that lied about
    // its size fails its checksum only at the end) was still stopped by the
    // budget, as far as the user is concerned.
    if (state.exceeded() || measureStagedSize(workFolder, budget)) throw ArchiveServiceError::extractedDataTooLarge(budget);
    throw;
  }
  // The tool has ended and the folder is private: nothing changes the tree
  // now but the checks themselves. The monitor stops measuring and lends its
  // thread to the final walk.
  monitorStop.request_stop();
  TreeVerdict verdict = measureAndCheck(workFolder, budget, stop, &helper);
  stopMonitor();
  if (state.exceeded()) throw ArchiveServiceError::extractedDataTooLarge(budget);
  return verdict;
}

ExtractedTreeCheck::ExtractedTreeCheck(const HeldFolder& folder) : rootFD_(folder.get()) {
  const std::string descriptorPath = "/proc/self/fd/" + std::to_string(folder.get());
  char resolved[PATH_MAX];
  const ssize_t length = ::readlink(descriptorPath.c_str(), resolved, sizeof resolved);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof resolved) roots_.emplace_back(resolved, length);
  roots_.push_back(folder.url().standardized().path);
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
  if (linkLeadsOut(rootFD_, item.relativePath(), *target))
    throw ArchiveServiceError::unsafeArchiveContent(unsafeLinkDetail(item.name));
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
        platform::openBeneath(rootFD_, topLevelName_, O_PATH | O_DIRECTORY, false));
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

bool linkLeadsOut(int root, std::string_view linkBelowRoot, std::string_view target) {
  if (target.starts_with('/')) return true;
  const std::size_t slash = linkBelowRoot.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : linkBelowRoot.substr(0, slash);
  return !staysBeneathRoot(folder, target) || leadsOut(root, std::string(linkBelowRoot));
}

namespace {

// Walks every item below the extracted `folder` with its status, as
// walkDirectoryTree does, except that a folder below it that cannot be read
// to the end is not passed over: what it holds could be neither measured nor
// checked, so `unread` gets the error (nothingExtracted when the folder
// itself cannot be read) and the walk goes on. False when stopped.
bool walkExtractedTree(const HeldFolder& folder, const std::function<platform::WalkStep(const platform::WalkedItem&)>& visit,
                       const std::function<void(std::exception_ptr)>& unread, std::stop_token stop = {},
                       platform::WalkHelper* helper = nullptr) {
  platform::DirectoryWalk walk(folder.get(), {.statusOfEach = true, .helper = helper, .reportsFolders = true});
  while (const auto* entry = walk.next()) {
    if (stop.stop_requested()) return false;
    if (entry->event == platform::DirectoryWalk::Event::unreadableFolder) {
      unread(entry->depth == 0 ? std::make_exception_ptr(ArchiveServiceError::nothingExtracted())
                               : std::make_exception_ptr(FileError(FileError::Kind::systemCall, entry->error, "opendir",
                                                                   folder.urlOf(entry->relativePath(), true).path)));
      continue;
    }
    if (entry->event != platform::DirectoryWalk::Event::item) continue;
    const platform::WalkStep step =
        visit(platform::WalkedItem{entry->folder, entry->name, entry->folderDescriptor, *walk.status()});
    if (step == platform::WalkStep::stop) return false;
    if (step == platform::WalkStep::skipChildren) walk.skipDescendants();
  }
  return true;
}

}  // namespace

void validateSymlinks(const HeldFolder& folder) {
  ExtractedTreeCheck check(folder);
  walkExtractedTree(
      folder,
      [&](const platform::WalkedItem& item) {
        check.visit(item);
        return platform::WalkStep::proceed;
      },
      [](std::exception_ptr failure) { std::rethrow_exception(failure); });
  check.finish();
}

TreeVerdict measureAndCheck(const HeldFolder& folder, std::int64_t budget, std::stop_token stop,
                            platform::WalkHelper* helper) {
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
  walked = walkExtractedTree(
      folder,
      [&](const platform::WalkedItem& item) {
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
      },
      [&](std::exception_ptr unread) {
        if (!failure) failure = std::move(unread);
      },
      stop, helper);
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

std::vector<FileURL> topLevelItems(const HeldFolder& workFolder) {
  std::vector<std::pair<std::string, FileURL>> items;
  for (const std::string& name : namesIn(workFolder.get())) {
    struct stat info {};
    const bool isFolder = ::fstatat(workFolder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    items.emplace_back(platform::text::nfc(name), workFolder.urlOf(name, isFolder));
  }
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (items.empty()) throw ArchiveServiceError::nothingExtracted();
  std::vector<FileURL> urls;
  urls.reserve(items.size());
  for (auto& item : items) urls.push_back(std::move(item.second));
  return urls;
}

}  // namespace orvane::staging
