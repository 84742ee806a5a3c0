#include "Platform/Files/DirectoryWalk.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

namespace orvane::platform {
namespace {

using EntryType = DirectoryReader::EntryType;

// Folders on the way down held open: deeper ones are closed while the walk is
// below them and reopened when it comes back.
constexpr std::size_t heldLevels = 32;

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK;

// Statuses are read ahead, with a helper, in stretches of a folder's
// entries that end at its next folder (where the walk goes down) and hold at
// most `longestStretch` entries, so that what is held stays small however
// large or deep the tree. Shorter stretches than `entriesWorthHelp` are not
// worth a helper. The stretch is shared out in runs of `entriesPerRun`.
constexpr std::size_t entriesWorthHelp = 64;
constexpr std::size_t longestStretch = 512;
constexpr std::size_t entriesPerRun = 16;
constexpr std::size_t entriesWorthMoreHelp = 256;  // a stretch this long starts the helper's own threads

EntryType typeOf(mode_t mode) {
  return S_ISREG(mode) ? EntryType::regular
         : S_ISDIR(mode) ? EntryType::directory
         : S_ISLNK(mode) ? EntryType::symbolicLink
                         : EntryType::other;
}

std::string joined(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  if (!folder.empty()) {
    path += folder;
    path += '/';
  }
  path += name;
  return path;
}

}  // namespace

// One folder on the way down: its entries, read whole when the walk entered
// it, and how far the walk has come through them.
struct DirectoryWalk::Level {
  FileDescriptor folder;      // invalid while closed for depth (or when it could not be opened)
  dev_t device = 0;           // its identity, recorded when closed for depth
  ino_t inode = 0;
  std::size_t nameStart = 0;  // where its own name starts in path_
  std::size_t pathLength = 0;
  std::string names;          // each name followed by a NUL, for the *at() calls
  std::vector<std::pair<std::size_t, EntryType>> entries;  // where each name starts, and its listed type
  std::size_t next = 0;
  int error = 0;              // why it could not be (re)opened or read to the end
  bool errorReported = false;
  // The stretch of entries [aheadFrom, aheadTo) planned for reading ahead;
  // their statuses are the walk's `ahead_` when `aheadRead`.
  std::size_t aheadFrom = 0;
  std::size_t aheadTo = 0;
  bool aheadRead = false;
};

WalkHelper::~WalkHelper() {
  close();
  for (std::thread& thread : own_) thread.join();
}

void WalkHelper::serve() {
  std::unique_lock lock(mutex_);
  ++serving_;
  std::uint64_t ran = 0;  // the generation this thread ran last
  while (true) {
    changed_.wait(lock, [&] { return closed_ || (offered_ && generation_ != ran); });
    if (closed_) break;
    ran = generation_;
    const std::function<void()> work = work_;
    ++running_;
    lock.unlock();
    work();
    lock.lock();
    --running_;
    changed_.notify_all();
  }
  --serving_;
}

void WalkHelper::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

bool WalkHelper::hand(std::function<void()> work, bool manyEntries) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  if (manyEntries) {
    try {
      while (own_.size() < ownThreads_) own_.emplace_back([this] { serve(); });
    } catch (const std::system_error&) {
      ownThreads_ = static_cast<unsigned>(own_.size());  // the walk does with fewer
    }
  }
  if (serving_ == 0 && own_.empty()) return false;
  work_ = std::move(work);
  ++generation_;
  offered_ = true;
  changed_.notify_all();
  return true;
}

void WalkHelper::reclaim() {
  std::unique_lock lock(mutex_);
  offered_ = false;
  changed_.wait(lock, [&] { return running_ == 0; });
  work_ = nullptr;
}

std::string DirectoryWalk::Entry::relativePath() const { return joined(folder, name); }

DirectoryWalk::DirectoryWalk(int root) : DirectoryWalk(root, Options{}) {}

DirectoryWalk::DirectoryWalk(int root, Options options) : root_(root), options_(options) { enter({}); }

DirectoryWalk::~DirectoryWalk() = default;

void DirectoryWalk::enter(std::string_view name) {
  const bool isRoot = stack_.empty();
  Level level;
  if (!isRoot) {
    if (!path_.empty()) path_ += '/';
    level.nameStart = path_.size();
    path_ += name;
  }
  level.pathLength = path_.size();
  // By its whole path beneath the root: a folder on the way swapped for a
  // link since it was listed stops the walk there.
  FileDescriptor opened(openBeneath(root_, path_, folderFlags, false));
  if (!opened.isValid()) {
    level.error = errno;
  } else {
    DirectoryReader reader(std::move(opened), std::string());
    while (const auto entry = reader.nextOrFailure()) {
      level.entries.emplace_back(level.names.size(), entry->type);
      level.names += entry->name;
      level.names += '\0';
    }
    level.error = reader.failure();
    level.folder = reader.releaseDescriptor();
  }
  if (level.error != 0 && !options_.reportsFolders && level.entries.empty()) {
    path_.resize(level.nameStart == 0 ? 0 : level.nameStart - 1);
    return;
  }
  // The walk leaves the stretch it was in; back here, it plans another.
  if (!stack_.empty()) stack_.back().aheadTo = 0;
  if (stack_.size() > heldLevels) {
    // Past the depth held open: the parent is closed while the walk is below
    // it, and known again by its identity when reopened.
    Level& above = stack_.back();
    struct stat info {};
    if (::fstat(above.folder.get(), &info) == 0) {
      above.device = info.st_dev;
      above.inode = info.st_ino;
    }
    above.folder = FileDescriptor();
  }
  stack_.push_back(std::move(level));
  entered_ = true;
}

void DirectoryWalk::readStatusesAhead(Level& level, std::size_t from) {
  std::size_t to = from;
  const std::size_t limit = std::min(level.entries.size(), from + longestStretch);
  while (to < limit) {
    const EntryType type = level.entries[to++].second;
    if (type == EntryType::directory || type == EntryType::unknown) break;
  }
  level.aheadFrom = from;
  level.aheadTo = to;
  level.aheadRead = to - from >= entriesWorthHelp;
  if (!level.aheadRead) return;
  const std::size_t count = to - from;
  ahead_.resize(std::max(ahead_.size(), count));
  aheadRead_.resize(std::max(aheadRead_.size(), count));
  // Runs of entries are claimed by whichever thread comes first. A helping
  // thread reads through a descriptor of its own for the same folder ("." of
  // ours, so the very folder listed): threads sharing one descriptor contend
  // on it in every lookup.
  std::atomic<std::size_t> claimed{0};
  const auto readRuns = [&](int folder) {
    while (true) {
      const std::size_t first = claimed.fetch_add(entriesPerRun);
      if (first >= count) return;
      for (std::size_t i = first; i < std::min(first + entriesPerRun, count); ++i)
        aheadRead_[i] = ::fstatat(folder, level.names.data() + level.entries[from + i].first, &ahead_[i],
                                  AT_SYMLINK_NOFOLLOW) == 0;
    }
  };
  const int folder = level.folder.get();
  const bool handed = options_.helper->hand(
      [&] {
        const FileDescriptor own(::openat(folder, ".", folderFlags | O_CLOEXEC));
        if (own.isValid()) readRuns(own.get());
      },
      count >= entriesWorthMoreHelp);
  readRuns(folder);
  if (handed) options_.helper->reclaim();
}

bool DirectoryWalk::holdsDescriptor(Level& level) {
  if (level.folder.isValid()) return true;
  // Reopened as it was opened first, and read on only while it is still the
  // folder that was listed.
  FileDescriptor reopened(openBeneath(root_, path_.substr(0, level.pathLength), folderFlags, false));
  struct stat info {};
  if (!reopened.isValid()) {
    level.error = errno;
  } else if (::fstat(reopened.get(), &info) != 0 || info.st_dev != level.device || info.st_ino != level.inode) {
    level.error = ENOENT;  // another folder stands there now
  } else {
    level.folder = std::move(reopened);
    return true;
  }
  level.errorReported = false;
  level.next = level.entries.size();
  return false;
}

// The event `event` about the folder the walk is in.
DirectoryWalk::Entry DirectoryWalk::folderEvent(Event event, int error) const {
  const Level& level = stack_.back();
  const int parent = stack_.size() == 1 ? -1 : stack_[stack_.size() - 2].folder.get();
  const std::string_view path = path_;
  return Entry{event, path.substr(0, level.nameStart == 0 ? 0 : level.nameStart - 1), path.substr(level.nameStart),
               parent, stack_.size() - 1, EntryType::directory, error};
}

const DirectoryWalk::Entry* DirectoryWalk::leave() {
  Level& level = stack_.back();
  const bool isRoot = stack_.size() == 1;
  if (options_.reportsFolders) doneName_.assign(path_, level.nameStart, level.pathLength - level.nameStart);
  const std::size_t parentLength = level.nameStart == 0 ? 0 : level.nameStart - 1;
  stack_.pop_back();
  path_.resize(parentLength);
  if (!options_.reportsFolders) return nullptr;
  int parent = -1;
  if (!isRoot && holdsDescriptor(stack_.back())) parent = stack_.back().folder.get();
  current_ = Entry{Event::folderDone, isRoot ? std::string_view() : std::string_view(path_),
                   isRoot ? std::string_view() : std::string_view(doneName_), parent, stack_.size(),
                   EntryType::directory, 0};
  return &current_;
}

const DirectoryWalk::Entry* DirectoryWalk::next() {
  if (std::exchange(descend_, false)) {
    if (current_.type == EntryType::unknown) status();  // the listing did not say
    if (current_.type == EntryType::directory) enter(current_.name);
  }
  while (!stack_.empty()) {
    Level& level = stack_.back();
    if (std::exchange(entered_, false) && options_.reportsFolders) {
      current_ = folderEvent(Event::folderEntered, 0);
      return &current_;
    }
    if (level.error != 0 && !level.errorReported) {
      level.errorReported = true;
      if (options_.reportsFolders) {
        current_ = folderEvent(Event::unreadableFolder, level.error);
        return &current_;
      }
    }
    if (level.next == level.entries.size()) {
      if (const Entry* done = leave()) return done;
      continue;
    }
    if (!holdsDescriptor(level)) continue;
    const auto [start, type] = level.entries[level.next++];
    const char* name = level.names.data() + start;
    current_ = Entry{Event::item, path_, name, level.folder.get(), stack_.size(), type, 0};
    statusRead_ = false;
    if (options_.statusOfEach && options_.helper) {
      const std::size_t index = level.next - 1;
      if (index < level.aheadFrom || index >= level.aheadTo) readStatusesAhead(level, index);
      if (level.aheadRead) {
        statusRead_ = true;
        statusValid_ = aheadRead_[index - level.aheadFrom] != 0;
        if (statusValid_) {
          status_ = ahead_[index - level.aheadFrom];
          current_.type = typeOf(status_.st_mode);
        }
      }
    }
    if (options_.statusOfEach && status() == nullptr) continue;  // gone meanwhile
    descend_ = true;
    return &current_;
  }
  return nullptr;
}

const struct stat* DirectoryWalk::status() {
  if (current_.event != Event::item) return nullptr;
  if (!statusRead_) {
    statusRead_ = true;
    statusValid_ = ::fstatat(current_.folderDescriptor, current_.name.data(), &status_, AT_SYMLINK_NOFOLLOW) == 0;
    if (statusValid_) current_.type = typeOf(status_.st_mode);
  }
  return statusValid_ ? &status_ : nullptr;
}

std::string WalkedItem::relativePath() const { return joined(folder, name); }

bool walkDirectoryTree(int rootDescriptor, const std::function<WalkStep(const WalkedItem&)>& visit,
                       std::stop_token stop) {
  DirectoryWalk walk(rootDescriptor, {.statusOfEach = true});
  while (const auto* entry = walk.next()) {
    if (stop.stop_requested()) return false;
    const WalkStep step = visit(WalkedItem{entry->folder, entry->name, entry->folderDescriptor, *walk.status()});
    if (step == WalkStep::stop) return false;
    if (step == WalkStep::skipChildren) walk.skipDescendants();
  }
  return true;
}

}  // namespace orvane::platform
