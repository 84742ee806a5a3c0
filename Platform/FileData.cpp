/*
 * Looks up a file's size and reads its contents up to a cap, for regular files only. Failed system
 * calls go through `fail`; for a folder or device, `size` returns nothing whereas `read` throws.
 */
#include "Platform/FileData.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Platform/FileDescriptor.hpp"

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
  // O_NONBLOCK keeps a FIFO named like a document from hanging the open.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) fail("open", path, errno);
  // Examines the open descriptor rather than the path, so type and size belong to the very file
  // being read.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) fail("stat", path, errno);
  if (!S_ISREG(info.st_mode)) throw FileError(FileError::Kind::notRegularFile, 0, "open", path);

  // One byte past the limit, without wrapping at the maximum. With limit 10, a 50-byte file yields
  // 11 bytes and a 5-byte file yields 5.
  const std::uint64_t cap = limit == UINT64_MAX ? limit : limit + 1;
  std::string data;
  data.resize(static_cast<std::size_t>(std::min(static_cast<std::uint64_t>(info.st_size), cap)));
  std::size_t filled = 0;
  for (;;) {
    // Growing a full buffer also keeps the requested count above zero, so a read of 0 means the
    // end of the file.
    if (filled == data.size()) {
      // The file may have grown since fstat; keep reading up to the cap.
      if (data.size() >= cap) break;
      data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cap, data.size() + 65536)));
    }
    const ssize_t n = ::read(fd.get(), data.data() + filled, data.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("read", path, errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  // Drops the unfilled tail left when the file shrank or the buffer grew past its end.
  data.resize(filled);
  return data;
}

}  // namespace orvane::platform::file
