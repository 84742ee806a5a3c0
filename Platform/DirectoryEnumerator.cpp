/*
 * Walks a tree depth first on demand, keeping a stack of fully read folder listings. Each call to
 * `next` first enters the folder it returned last, unless `skipDescendants` cleared the pending
 * flag, then takes the next name from the top of the stack. `root_` stays open throughout, as
 * deeper folders are opened relative to it.
 */
#include "Platform/DirectoryEnumerator.hpp"

#include "Platform/DirectoryWalk.hpp"  // openBeneath

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace orvane::platform {

namespace {

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// Asks fstatat only when the listing gives no type. A link to a folder, or an entry whose lookup
// fails, counts as no folder and so is not entered.
bool isDirectoryEntry(int folder, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat status{};
  return fstatat(folder, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

DirectoryEnumerator::DirectoryEnumerator(std::string root)
    : root_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)) {
  if (root_.isValid()) enter(std::move(root), "", 0);
}

void DirectoryEnumerator::enter(std::string path, std::string relativePath, std::size_t depth) {
  const int fd = relativePath.empty() ? ::fcntl(root_.get(), F_DUPFD_CLOEXEC, 0)
                                      : openBeneath(root_.get(), relativePath, O_RDONLY | O_DIRECTORY | O_NONBLOCK, false);
  if (fd < 0) return;
  // On success the stream owns `fd` and closedir closes it; on failure `fd` still has to be closed
  // by hand.
  std::unique_ptr<DIR, DirCloser> folder(fdopendir(fd));
  if (!folder) {
    ::close(fd);
    return;
  }
  Level level{std::move(path), std::move(relativePath), depth, {}, {}, 0};
  while (const dirent* entry = readdir(folder.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    level.names.emplace_back(name);
    level.isDirectory.push_back(isDirectoryEntry(dirfd(folder.get()), *entry));
  }
  stack_.push_back(std::move(level));
}

std::optional<DirectoryEnumerator::Entry> DirectoryEnumerator::next() {
  if (descendPending_) {
    descendPending_ = false;
    // Has to precede the reference to the top level below, since pushing may reallocate the stack.
    enter(last_.path, last_.relativePath, last_.depth);
  }
  while (!stack_.empty()) {
    Level& level = stack_.back();
    if (level.index == level.names.size()) {
      stack_.pop_back();
      continue;
    }
    const std::size_t i = level.index++;
    const std::string& name = level.names[i];
    // With root `/a`, entry `c` of folder `b` gets path `/a/b/c`, relative path `b/c` and depth 2;
    // a root of `/` gains no second slash.
    last_.path = level.path.ends_with('/') ? level.path + name : level.path + "/" + name;
    last_.relativePath = level.relativePath.empty() ? name : level.relativePath + "/" + name;
    last_.depth = level.depth + 1;
    descendPending_ = level.isDirectory[i];
    return last_;
  }
  return std::nullopt;
}

}  // namespace orvane::platform
