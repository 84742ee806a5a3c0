#pragma once
// Reading files the way a preview does: the size the file system reports
// (its "file size" resource value) and the file's bytes, read in one go with
// a cap so that a file that grows after the size check cannot blow the budget.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Error.hpp"

namespace orvane::platform {

// The platform's file errors, passed on unchanged by the previews.
class FileError : public Error {
 public:
  enum class Kind { noSuchFile, noPermission, notReadable };
  FileError(Kind kind, std::string path, int code);
  Kind kind() const noexcept { return kind_; }
  const std::string& path() const noexcept { return path_; }
  int code() const noexcept { return code_; }  // the errno behind it

 private:
  Kind kind_;
  std::string path_;
  int code_;
};

namespace file {

// The size of the item at `path` (symbolic links followed): a number for a
// regular file, nothing when the file system knows no byte size for it (a
// folder, a device). Throws FileError when the item cannot be looked up.
std::optional<std::uint64_t> size(const std::string& path);

// The first `limit` + 1 bytes at most, so that a caller can tell "longer than
// the limit" without reading an endless file. Throws FileError.
std::string read(const std::string& path, std::uint64_t limit);

}  // namespace file
}  // namespace orvane::platform
