#pragma once
// A depth-first walk below a folder, as the target system's file manager
// enumerates: every entry once, hidden names and package contents included,
// each folder before its contents, symbolic links reported and never
// followed. The order of entries within one folder is the file system's.
//
// Unlike walkDirectoryTree, which visits a folder's entries before anything
// below them, this is a pull-style depth-first walk: a folder's contents come
// right after it. Folders are opened beneath the root with no link on their
// path (openBeneath), so one swapped for a link meanwhile is not entered.
// A folder is read whole when the walk enters it, so besides the root at most
// one descriptor is open at a time however deep the tree. A folder that cannot
// be opened (gone, no permission) contributes no contents and no error.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Platform/FileDescriptor.hpp"

namespace orvane::platform {

class DirectoryEnumerator {
 public:
  struct Entry {
    std::string path;          // the root's path, "/", relativePath
    std::string relativePath;  // below the root, "/"-separated
    std::size_t depth = 1;     // 1 for the root's direct children
  };

  explicit DirectoryEnumerator(std::string root);

  // The next entry, or absent once the walk is over.
  std::optional<Entry> next();
  // The walk does not enter the entry `next` gave last.
  void skipDescendants() { descendPending_ = false; }

 private:
  struct Level {
    std::string path;
    std::string relativePath;
    std::size_t depth = 0;
    std::vector<std::string> names;
    std::vector<bool> isDirectory;
    std::size_t index = 0;
  };

  void enter(std::string path, std::string relativePath, std::size_t depth);

  FileDescriptor root_;
  std::vector<Level> stack_;
  bool descendPending_ = false;
  Entry last_;
};

}  // namespace orvane::platform
