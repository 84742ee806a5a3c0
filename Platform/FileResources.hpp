#pragma once
// File resource values: what the file system says about one item (its type,
// size and modification date), and the error the file system fails with.
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Date.hpp"
#include "Platform/Error.hpp"

namespace orvane::platform {

// A failure reported by the file system for one path.
class FileSystemError : public Error {
 public:
  enum class Kind {
    posix,           // a system call failed; `code` is its errno
    notRegularFile,  // the item exists but is not a regular file
  };

  FileSystemError(Kind kind, std::string path, int code = 0);
  // The errno of the most recent failed call, for `path`.
  static FileSystemError fromErrno(std::string path);

  Kind kind() const { return kind_; }
  const std::string& path() const { return path_; }
  int code() const { return code_; }

 private:
  Kind kind_;
  std::string path_;
  int code_;
};

enum class FileResourceType { regular, directory, symbolicLink, other };

struct FileResourceValues {
  FileResourceType type = FileResourceType::other;
  std::int64_t fileSize = 0;           // bytes of content
  std::int64_t allocatedSize = 0;      // bytes the file occupies on disk
  Date contentModificationDate;

  bool isRegularFile() const { return type == FileResourceType::regular; }
  bool isDirectory() const { return type == FileResourceType::directory; }
};

// The values of the item at `path`, following a final symbolic link when
// `followSymbolicLinks`. Throws FileSystemError when the item cannot be examined.
FileResourceValues fileResourceValues(const std::string& path, bool followSymbolicLinks = true);
// The same for an open descriptor.
FileResourceValues fileResourceValues(int fileDescriptor, const std::string& pathForErrors);

}  // namespace orvane::platform
