#include "Platform/DirectoryWalk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <vector>

#include "Platform/FileDescriptor.hpp"
#include "Platform/FileError.hpp"

namespace orvane::platform {
namespace {

// A folder still to be read: its name and the index of its parent, so a
// pending folder costs its name rather than its whole path.
struct PendingFolder {
  std::size_t parent;
  std::string name;
};
constexpr std::size_t noParent = static_cast<std::size_t>(-1);

std::string pathOf(const std::vector<PendingFolder>& folders, std::size_t index) {
  std::vector<std::size_t> chain;
  for (std::size_t at = index; at != noParent; at = folders[at].parent) chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (folders[*it].name.empty()) continue;  // the root
    if (!path.empty()) path += '/';
    path += folders[*it].name;
  }
  return path;
}

}  // namespace

std::string WalkedItem::relativePath() const {
  return folder.empty() ? std::string(name) : std::string(folder) + "/" + std::string(name);
}

namespace {

int openBeneathOnce(int rootDescriptor, const char* path, int flags, bool allowSymbolicLinks) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (allowSymbolicLinks ? 0 : RESOLVE_NO_SYMLINKS);
  while (true) {
    const long fd = ::syscall(SYS_openat2, rootDescriptor, path, &how, sizeof how);
    if (fd >= 0 || errno != EAGAIN) return static_cast<int>(fd);  // EAGAIN: a rename raced the lookup
  }
}

}  // namespace

int openBeneath(int rootDescriptor, const std::string& relativePath, int flags, bool allowSymbolicLinks) {
  if (relativePath.empty()) return openBeneathOnce(rootDescriptor, ".", flags, allowSymbolicLinks);
  // The kernel takes a path of fewer than PATH_MAX bytes, so a folder deeper
  // than that is reached in steps, each beneath the folder the step before
  // opened. With links refused on every step (and no ".." in names read from
  // a folder) the steps stay beneath the root as one lookup would.
  std::string_view rest = relativePath;
  FileDescriptor step;
  int at = rootDescriptor;
  while (!allowSymbolicLinks && rest.size() >= PATH_MAX) {
    const auto cut = rest.rfind('/', PATH_MAX - 1);
    if (cut == std::string_view::npos || cut == 0) break;  // one name too long: the kernel refuses it below
    const int next = openBeneathOnce(at, std::string(rest.substr(0, cut)).c_str(), O_PATH | O_DIRECTORY, false);
    if (next < 0) return -1;
    step = FileDescriptor(next);
    at = step.get();
    rest.remove_prefix(cut + 1);
  }
  const int fd = openBeneathOnce(at, std::string(rest).c_str(), flags, allowSymbolicLinks);
  const int code = errno;
  step = FileDescriptor();
  errno = code;
  return fd;
}

bool walkDirectoryTree(const std::string& root, const std::function<WalkStep(const WalkedItem&)>& visit,
                       std::stop_token stop) {
  FileDescriptor rootFD(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!rootFD.isValid()) throw FileError(FileError::Kind::systemCall, errno, "open", root);
  return walkDirectoryTree(rootFD.get(), visit, stop);
}

bool walkDirectoryTree(int rootDescriptor, const std::function<WalkStep(const WalkedItem&)>& visit,
                       std::stop_token stop) {
  std::vector<PendingFolder> folders{{noParent, ""}};
  std::vector<std::size_t> toRead{0};
  while (!toRead.empty()) {
    const std::size_t current = toRead.back();
    toRead.pop_back();
    const std::string folderPath = pathOf(folders, current);
    FileDescriptor folderFD(openBeneath(rootDescriptor, folderPath, O_RDONLY | O_DIRECTORY, false));
    if (!folderFD.isValid()) continue;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(::dup(folderFD.get())), ::closedir);
    if (!listing) continue;
    while (const dirent* entry = ::readdir(listing.get())) {
      if (stop.stop_requested()) return false;
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      struct stat info {};
      if (::fstatat(folderFD.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      const WalkStep step = visit(WalkedItem{folderPath, name, folderFD.get(), info});
      if (step == WalkStep::stop) return false;
      if (step == WalkStep::proceed && S_ISDIR(info.st_mode)) {
        folders.push_back({current, std::string(name)});
        toRead.push_back(folders.size() - 1);
      }
    }
  }
  return true;
}

}  // namespace orvane::platform
