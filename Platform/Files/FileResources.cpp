/*
 * Asks the system about one item, by path or by open descriptor, and turns the stat record into
 * FileResourceValues through one shared conversion, so both ways report alike.
 */
#include "Platform/Files/FileResources.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace orvane::platform {
namespace {

FileResourceValues valuesOf(const struct stat& info) {
  FileResourceValues values;
  // Pipes, sockets and devices match no branch and keep the default, other.
  if (S_ISREG(info.st_mode))
    values.type = FileResourceType::regular;
  else if (S_ISDIR(info.st_mode))
    values.type = FileResourceType::directory;
  else if (S_ISLNK(info.st_mode))
    values.type = FileResourceType::symbolicLink;
  values.fileSize = static_cast<std::int64_t>(info.st_size);
  // st_blocks counts 512-byte units whatever the file system's block size: 8 gives 4096. A sparse
  // file can occupy less than fileSize.
  values.allocatedSize = static_cast<std::int64_t>(info.st_blocks) * 512;
  values.contentModificationDate =
      Date::fromUnixTime(static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9);
  return values;
}

}  // namespace

FileResourceValues fileResourceValues(const std::string& path, bool followSymbolicLinks) {
  struct stat info {};
  // A dangling link fails under stat but is described by lstat.
  const int rc = followSymbolicLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (rc != 0) throw FileError(FileError::Kind::systemCall, errno, followSymbolicLinks ? "stat" : "lstat", path);
  return valuesOf(info);
}

FileResourceValues fileResourceValues(int fileDescriptor, const std::string& pathForErrors) {
  struct stat info {};
  if (::fstat(fileDescriptor, &info) != 0) throw FileError(FileError::Kind::systemCall, errno, "fstat", pathForErrors);
  return valuesOf(info);
}

}  // namespace orvane::platform
