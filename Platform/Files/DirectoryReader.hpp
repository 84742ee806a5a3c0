#pragma once
// Reads the entries of one folder, hidden ones included, "." and ".." left
// out, in the order the file system gives them, straight from its
// descriptor (getdents64): no path is built and nothing is allocated per
// entry. A folder below another is opened beneath it with no symbolic link
// anywhere on the way (openBeneath), so a link planted where a folder was
// expected is refused rather than read through.
//
// DirectoryWalk (beside this) walks a whole tree on this reader.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Files/FileError.hpp"

namespace orvane::platform {

class DirectoryReader {
 public:
  // What the folder's listing says an entry is; `unknown` when the file
  // system does not say (ask fstatat then).
  enum class EntryType { regular, directory, symbolicLink, other, unknown };

  struct Entry {
    std::string_view name;  // valid until the next call of next()
    EntryType type;
  };

  // Throws FileError (systemCall "opendir", with the errno) when `path`
  // cannot be opened as a folder: ENOTDIR for a file, and for a symbolic link
  // unless `followSymbolicLink` allows a final link to a folder.
  explicit DirectoryReader(const std::string& path, bool followSymbolicLink = false);
  // The folder `relativePath` beneath the folder `root` ("" for `root`
  // itself, read from its first entry whatever was read of it before), with
  // no link on the way; `pathForErrors` names it in errors.
  DirectoryReader(int root, const std::string& relativePath, std::string pathForErrors);
  // Reads the folder open as `folder` from where its reading position stands
  // (the start, once freshly opened); `pathForErrors` names it in errors.
  DirectoryReader(FileDescriptor folder, std::string pathForErrors);
  ~DirectoryReader();
  DirectoryReader(DirectoryReader&&) noexcept;
  DirectoryReader& operator=(DirectoryReader&&) noexcept;

  // The next entry, or absent at the end. Throws FileError ("readdir") when
  // reading fails.
  std::optional<Entry> next();
  // The same without throwing: absent at the end or when reading failed, and
  // then failure() is the errno.
  std::optional<Entry> nextOrFailure();
  int failure() const { return failure_; }

  // The open folder's descriptor, for *at() calls on its entries.
  int descriptor() const { return folder_.get(); }
  // Gives the descriptor up to the caller; the reader reads no more.
  FileDescriptor releaseDescriptor();

 private:
  FileDescriptor folder_;
  std::string path_;
  std::unique_ptr<char[]> buffer_;
  std::size_t filled_ = 0;
  std::size_t at_ = 0;
  int failure_ = 0;
};

// Opens `relativePath` beneath the folder `rootDescriptor` with `flags`,
// following links only where they stay beneath it (never through /proc
// "magic" links). -1 with errno set on failure; EXDEV when a link leads out.
int openBeneath(int rootDescriptor, const std::string& relativePath, int flags, bool allowSymbolicLinks);

// Opens the folder at `path` for reading its entries (and for *at() calls);
// a final symbolic link is refused (ENOTDIR) unless `followSymbolicLink`.
// Invalid with errno set on failure.
FileDescriptor openFolder(const std::string& path, bool followSymbolicLink);

// Every entry name of the folder at `path` (a final link to a folder is
// followed), hidden ones included; throws FileError when it cannot be listed.
std::vector<std::string> allEntryNames(const std::string& path);

// Every entry name of the folder open as `folder`, read from its first entry
// (whatever was read of it before), hidden ones included; none when it cannot
// be read.
std::vector<std::string> entryNamesIn(int folder);

}  // namespace orvane::platform
