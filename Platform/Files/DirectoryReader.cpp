/*
 * Opens folders and hands out their entries one at a time from blocks filled by getdents64. The
 * constructors all end in the one taking a descriptor, which checks it and allocates the buffer.
 * The reading is done in nextOrFailure; next only turns its failure into an exception. Errors in
 * opening travel through errno up to that constructor, so nothing in between may overwrite it.
 */
#include "Platform/Files/DirectoryReader.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace orvane::platform {
namespace {

// Large enough that a folder of a few hundred entries is one system call.
constexpr std::size_t listingBufferSize = 32 * 1024;

DirectoryReader::EntryType entryType(unsigned char type) {
  using T = DirectoryReader::EntryType;
  switch (type) {
    case DT_REG: return T::regular;
    case DT_DIR: return T::directory;
    case DT_LNK: return T::symbolicLink;
    case DT_UNKNOWN: return T::unknown;
    default: return T::other;
  }
}

int openBeneathOnce(int rootDescriptor, const char* path, int flags, bool allowSymbolicLinks) {
  // Zeroed so that the mode is 0: openat2 rejects any other mode when the flags create no file.
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (allowSymbolicLinks ? 0 : RESOLVE_NO_SYMLINKS);
  while (true) {
    const long fd = ::syscall(SYS_openat2, rootDescriptor, path, &how, sizeof how);
    if (fd >= 0 || errno != EAGAIN) return static_cast<int>(fd);  // EAGAIN: a rename raced the lookup
  }
}

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK;

}  // namespace

int openBeneath(int rootDescriptor, const std::string& relativePath, int flags, bool allowSymbolicLinks) {
  // The kernel refuses an empty path, so "." stands for the root. This also opens the folder anew,
  // with a reading position of its own.
  if (relativePath.empty()) return openBeneathOnce(rootDescriptor, ".", flags, allowSymbolicLinks);
  // The kernel takes a path of fewer than PATH_MAX bytes, so a folder deeper
  // than that is reached in steps, each beneath the folder the step before
  // opened. With links refused on every step (and no ".." in names read from
  // a folder) the steps stay beneath the root as one lookup would.
  std::string_view rest = relativePath;
  FileDescriptor step;
  int at = rootDescriptor;
  // Steps are taken only with links refused. A link followed within a step would be held beneath
  // that step's folder, and one leading elsewhere under the root would fail.
  while (!allowSymbolicLinks && rest.size() >= PATH_MAX) {
    // With a PATH_MAX of 4096 the slash is sought at index 4095 or before, so the piece and its
    // terminating NUL fit. A slash at 4000 gives a step of 4000 bytes, and the rest starts at
    // 4001.
    const auto cut = rest.rfind('/', PATH_MAX - 1);
    if (cut == std::string_view::npos || cut == 0) break;  // one name too long: the kernel refuses it below
    // O_PATH needs no read permission on a folder that is only passed through, just as in a single
    // lookup.
    const int next = openBeneathOnce(at, std::string(rest.substr(0, cut)).c_str(), O_PATH | O_DIRECTORY, false);
    if (next < 0) return -1;
    step = FileDescriptor(next);
    at = step.get();
    rest.remove_prefix(cut + 1);
  }
  const int fd = openBeneathOnce(at, std::string(rest).c_str(), flags, allowSymbolicLinks);
  // Closing the last step's folder may change errno, which the caller needs from the open.
  const int code = errno;
  step = FileDescriptor();
  errno = code;
  return fd;
}

// Only the final component is guarded by O_NOFOLLOW; links earlier in the path are followed.
FileDescriptor openFolder(const std::string& path, bool followSymbolicLink) {
  return FileDescriptor(::open(path.c_str(), folderFlags | O_CLOEXEC | (followSymbolicLink ? 0 : O_NOFOLLOW)));
}

DirectoryReader::DirectoryReader(const std::string& path, bool followSymbolicLink)
    : DirectoryReader(openFolder(path, followSymbolicLink), path) {}

DirectoryReader::DirectoryReader(int root, const std::string& relativePath, std::string pathForErrors)
    : DirectoryReader(FileDescriptor(openBeneath(root, relativePath, folderFlags, false)), std::move(pathForErrors)) {}

DirectoryReader::DirectoryReader(FileDescriptor folder, std::string pathForErrors)
    : folder_(std::move(folder)), path_(std::move(pathForErrors)) {
  if (!folder_.isValid()) throw FileError(FileError::Kind::systemCall, errno, "opendir", path_);
  buffer_ = std::make_unique_for_overwrite<char[]>(listingBufferSize);
}

DirectoryReader::~DirectoryReader() = default;
DirectoryReader::DirectoryReader(DirectoryReader&&) noexcept = default;
DirectoryReader& DirectoryReader::operator=(DirectoryReader&&) noexcept = default;

std::optional<DirectoryReader::Entry> DirectoryReader::nextOrFailure() {
  while (true) {
    // Equal positions mean the block is used up, or that none has been read yet. A failure is
    // final, while after a plain end the kernel is asked again.
    if (at_ == filled_) {
      if (failure_ != 0) return std::nullopt;
      const ssize_t read = ::getdents64(folder_.get(), buffer_.get(), listingBufferSize);
      if (read <= 0) {
        failure_ = read < 0 ? errno : 0;
        at_ = filled_ = 0;
        return std::nullopt;
      }
      filled_ = static_cast<std::size_t>(read);
      at_ = 0;
    }
    const char* record = buffer_.get() + at_;
    const auto* entry = reinterpret_cast<const struct dirent64*>(record);
    // Records vary in length. If ".", ".." and one file take 24, 24 and 32 bytes, this goes to 24,
    // 48 and 80, where the block ends. It moves on before the names are tested, so that a skipped
    // entry is not met again.
    at_ += entry->d_reclen;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    return Entry{name, entryType(entry->d_type)};
  }
}

std::optional<DirectoryReader::Entry> DirectoryReader::next() {
  auto entry = nextOrFailure();
  if (!entry && failure_ != 0) throw FileError(FileError::Kind::systemCall, failure_, "readdir", path_);
  return entry;
}

FileDescriptor DirectoryReader::releaseDescriptor() {
  buffer_.reset();
  at_ = filled_ = 0;
  // Makes later calls of nextOrFailure stop before they use the missing buffer. A caller that
  // wants the real outcome of the listing must read failure() before releasing.
  failure_ = EBADF;
  return std::move(folder_);
}

std::vector<std::string> allEntryNames(const std::string& path) {
  DirectoryReader reader(path, true);
  // The names are copied because an entry's name points into the reader's buffer.
  std::vector<std::string> names;
  while (const auto entry = reader.next()) names.emplace_back(entry->name);
  return names;
}

// The reader closes the descriptor it is given, so it gets a duplicate and the caller's stays
// open. The caller's reading position is moved all the same.
std::vector<std::string> entryNamesIn(int folder) {
  std::vector<std::string> names;
  // The copy shares the folder's reading position: start from the top.
  FileDescriptor copy(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!copy.isValid() || ::lseek(copy.get(), 0, SEEK_SET) != 0) return names;
  DirectoryReader reader(std::move(copy), std::string());
  while (const auto entry = reader.nextOrFailure()) names.emplace_back(entry->name);
  return names;
}

}  // namespace orvane::platform
