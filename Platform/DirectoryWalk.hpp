#pragma once
// A walk over everything below a folder that stays below it: links are
// reported, never followed, and every folder is opened beneath the root with
// no link anywhere on its path, so a folder swapped for a link while the walk
// runs is skipped rather than entered. Depth costs no recursion and at most
// one open folder; memory grows with the number of folders, not their depth.
#include <sys/stat.h>

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

namespace orvane::platform {

struct WalkedItem {
  std::string_view folder;  // the parent's path relative to the root ("" for the root itself)
  std::string_view name;
  int folderDescriptor;     // the open parent folder, for the *at() calls
  const struct stat& info;  // the item's own status (lstat)

  // The item's path relative to the root.
  std::string relativePath() const;
};

enum class WalkStep { proceed, skipChildren, stop };

// Calls `visit` for every item below `root` (not the root itself), a folder
// before what it holds; hidden items included. Returns false when stopped by
// `visit` or by `stop`, true when the walk ended. Items that vanish, and
// folders that cannot be opened, are passed over. Throws FileError when the
// root itself cannot be opened as a folder.
bool walkDirectoryTree(const std::string& root, const std::function<WalkStep(const WalkedItem&)>& visit,
                       std::stop_token stop = {});
// The same below a folder held open: nothing depends on a path another user
// could rename meanwhile.
bool walkDirectoryTree(int rootDescriptor, const std::function<WalkStep(const WalkedItem&)>& visit,
                       std::stop_token stop = {});

// Opens `relativePath` beneath the folder `rootDescriptor` with `flags`,
// following links only where they stay beneath it (never through /proc
// "magic" links). -1 with errno set on failure; EXDEV when a link leads out.
int openBeneath(int rootDescriptor, const std::string& relativePath, int flags, bool allowSymbolicLinks);

}  // namespace orvane::platform
