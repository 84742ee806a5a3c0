#pragma once
// The one walk over everything below a folder, and the only way the product
// goes through a tree: every folder is opened beneath the folder that listed
// it (held open since) with no symbolic link on the way, so a folder swapped
// for a link while the walk runs is refused rather than entered, and a link
// is reported, never followed. The walk costs no recursion; it holds the
// folders on the way down open up to a fixed depth and reopens deeper ones,
// beneath the deepest one held, when it comes back to them, so however deep
// the tree it never runs out of descriptors, and a folder that is no longer
// the one it listed is not read on.
//
// DirectoryWalk is the pull form: depth first, each folder read whole when
// the walk enters it and its contents following it at once (before its next
// sibling), in the file system's order; the caller may skip a folder's
// descendants, and may ask to see each folder again once its contents are
// done (post-order, as for deleting a tree). walkDirectoryTree is the push
// form, a loop over it.
#include <sys/stat.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Files/DirectoryReader.hpp"
#include "Platform/Files/FileDescriptor.hpp"

namespace orvane::platform {

// Threads lent to walks: whoever has one with nothing else to do calls
// serve(), which returns once close() was called. A walk given the helper
// hands it a share of the status reads of a long stretch of a folder's
// entries; what the helpers have not begun when the walk is done with its
// own share, the walk takes back, so a busy or slow helper never holds a walk
// up. On a large tree one lent thread is not enough (the reads are system
// calls, which run side by side): a helper made with `ownThreads` also starts
// that many threads of its own, once, the first time it is handed a share of
// a folder with many entries, and ends them with close().
class WalkHelper {
 public:
  explicit WalkHelper(unsigned ownThreads = 0) : ownThreads_(ownThreads) {}
  ~WalkHelper();
  WalkHelper(const WalkHelper&) = delete;
  WalkHelper& operator=(const WalkHelper&) = delete;

  void serve();
  void close();

  // Offers `work` to every serving thread, each of which runs it at most
  // once (the work shares itself out among those that run it); false when no
  // thread serves or will. `manyEntries`: a share worth starting the
  // helper's own threads for. Only one piece of work is handed at a time.
  bool hand(std::function<void()> work, bool manyEntries = false);
  // Returns once every thread that began the handed work has ended it; no
  // thread begins it afterwards.
  void reclaim();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> work_;
  std::uint64_t generation_ = 0;  // of the work handed last
  bool offered_ = false;          // the work may still be begun
  unsigned serving_ = 0;
  unsigned running_ = 0;
  bool closed_ = false;
  unsigned ownThreads_;
  std::vector<std::thread> own_;
};

class DirectoryWalk {
 public:
  struct Options {
    // Reports only entries whose status (lstat) could be read, with it;
    // otherwise status() reads it when asked.
    bool statusOfEach = false;
    // With statusOfEach: the statuses of a long stretch of a folder's
    // entries (up to its next folder) are read as the walk reaches its first,
    // a share of them on this helper's thread, rather than each as the walk
    // reaches it. Only for a tree that nothing changes while it is walked.
    WalkHelper* helper = nullptr;
    // Reports each folder the walk enters (the root included) as it enters
    // it, when it cannot be opened or read to the end, and once everything
    // below it was reported; otherwise only items come, and a folder that
    // cannot be read is passed over.
    bool reportsFolders = false;
  };

  enum class Event {
    item,              // an entry of a folder
    folderEntered,     // the walk just read the folder (the root included); its entries follow
    unreadableFolder,  // the folder could not be opened or read to the end; error says why
    folderDone,        // everything below the folder was reported
  };

  struct Entry {
    Event event;
    std::string_view folder;  // the parent's path relative to the root ("" for the root's own entries)
    std::string_view name;    // "" for the root itself
    int folderDescriptor;     // the open parent folder, for the *at() calls (-1 for the root itself)
    std::size_t depth;        // 1 for the root's entries, 0 for the root itself
    DirectoryReader::EntryType type;  // as listed; from the status once read
    int error;                // unreadableFolder: the errno

    // The entry's path relative to the root.
    std::string relativePath() const;
  };

  // Walks below the folder `root`, which stays the caller's and must stay
  // open while the walk runs. The root itself is read whole at once.
  explicit DirectoryWalk(int root);
  DirectoryWalk(int root, Options options);
  ~DirectoryWalk();
  DirectoryWalk(const DirectoryWalk&) = delete;
  DirectoryWalk& operator=(const DirectoryWalk&) = delete;

  // The next entry or event, or nullptr once the walk is over; valid until
  // the next call. A folder entry is followed by its contents unless
  // skipDescendants is called before the next call.
  const Entry* next();
  // The walk does not enter the folder `next` gave last.
  void skipDescendants() { descend_ = false; }
  // The status (lstat) of the entry `next` gave last, read once; nullptr
  // when it cannot be read (gone meanwhile).
  const struct stat* status();

 private:
  struct Level;
  void enter(std::string_view name);
  void readStatusesAhead(Level& level, std::size_t from);
  bool holdsDescriptor(Level& level);
  const Entry* leave();
  Entry folderEvent(Event event, int error) const;

  int root_;
  Options options_;
  std::vector<Level> stack_;
  std::string path_;  // the current folder's path relative to the root
  std::string doneName_;
  Entry current_{};
  struct stat status_{};
  bool statusRead_ = false;
  bool statusValid_ = false;
  bool descend_ = false;
  bool entered_ = false;
  // Statuses read ahead for the stretch of entries the walk is in.
  std::vector<struct stat> ahead_;
  std::vector<char> aheadRead_;
};

enum class WalkStep { proceed, skipChildren, stop };

struct WalkedItem {
  std::string_view folder;  // the parent's path relative to the root ("" for the root itself)
  std::string_view name;
  int folderDescriptor;     // the open parent folder, for the *at() calls
  const struct stat& info;  // the item's own status (lstat)

  // The item's path relative to the root.
  std::string relativePath() const;
};

// Calls `visit` for every item below `root` (not the root itself), a folder
// right before what it holds; hidden items included. Returns false when
// stopped by `visit` or by `stop`, true when the walk ended. Items that
// vanish, and folders that cannot be opened, are passed over. The root is a
// folder held open: nothing depends on a path another user could rename
// meanwhile.
bool walkDirectoryTree(int rootDescriptor, const std::function<WalkStep(const WalkedItem&)>& visit,
                       std::stop_token stop = {});

}  // namespace orvane::platform
