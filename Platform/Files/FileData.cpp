/*
 * Measures files by path and reads them with a cap, leaving the open and the read to
 * FileDescriptor.
 */
#include "Platform/Files/FileData.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "Platform/Files/FileDescriptor.hpp"

namespace orvane::platform::file {
namespace {

[[noreturn]] void fail(std::string_view operation, const std::string& path, int code) {
  throw FileError(FileError::Kind::systemCall, code, operation, path);
}

}  // namespace

std::optional<std::uint64_t> size(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) fail("stat", path, errno);
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::string read(const std::string& path, std::uint64_t limit) {
  return FileDescriptor::openRegularFile(path).readAtMost(limit);
}

std::optional<std::string> readStart(const std::string& path, std::uint64_t limit) {
  // Only a FileError becomes an absent result; running out of memory, for one, still reaches the
  // caller.
  try {
    std::string text = read(path, limit);
    // read may return one byte beyond the limit: with a limit of 10, a 25-byte file yields 11
    // bytes, cut to 10 here.
    if (text.size() > limit) text.resize(static_cast<std::size_t>(limit));
    return text;
  } catch (const FileError&) {
    return std::nullopt;
  }
}

}  // namespace orvane::platform::file
