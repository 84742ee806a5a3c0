#include "Platform/Files/FileDescriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "Platform/Core/LargePages.hpp"
#include "Platform/Files/DirectoryReader.hpp"

namespace orvane::platform {

namespace {

// `fd`, opened by `path` without blocking, once it shows a regular file.
FileDescriptor regularFileOnly(FileDescriptor fd, const std::string& path) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throw FileError(FileError::Kind::systemCall, errno, "fstat", path);
  if (!S_ISREG(info.st_mode))
    throw FileError(FileError::Kind::notRegularFile, S_ISDIR(info.st_mode) ? EISDIR : EINVAL, "open", path);
  // Only the open had to be non-blocking; a regular file's reads never wait
  // on a writer, and the flag would only surprise code handed the descriptor.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

constexpr int regularFileFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

}  // namespace

FileDescriptor FileDescriptor::openRegularFile(const std::string& path, Links links) {
  FileDescriptor fd(::open(path.c_str(), regularFileFlags | (links == Links::refuse ? O_NOFOLLOW : 0)));
  if (!fd.isValid()) {
    if (errno == ELOOP && links == Links::refuse) throw FileError(FileError::Kind::notRegularFile, ELOOP, "open", path);
    throw FileError(FileError::Kind::systemCall, errno, "open", path);
  }
  fd.path_ = path;
  return regularFileOnly(std::move(fd), path);
}

FileDescriptor FileDescriptor::openRegularFileBeneath(int folder, const std::string& relative) {
  FileDescriptor fd(openBeneath(folder, relative, regularFileFlags, false));
  if (!fd.isValid()) {
    if (errno == ELOOP || errno == EXDEV) throw FileError(FileError::Kind::notRegularFile, errno, "open", relative);
    throw FileError(FileError::Kind::systemCall, errno, "open", relative);
  }
  fd.path_ = relative;
  return regularFileOnly(std::move(fd), relative);
}

std::string FileDescriptor::errorPath() const { return path_.empty() ? procPath() : path_; }

std::uint64_t FileDescriptor::size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) throw FileError(FileError::Kind::systemCall, errno, "fstat", errorPath());
  return static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
}

std::string FileDescriptor::readAtMost(std::uint64_t limit) const {
  const std::uint64_t cap = limit == UINT64_MAX ? limit : limit + 1;
  std::string data;
  // The reported size is a first guess: the file may grow or shrink meanwhile,
  // and some files (in /proc) report none at all. One byte more than it lets
  // the end show without growing (and copying) the whole buffer.
  const std::uint64_t reported = size();
  const auto guess = static_cast<std::size_t>(reported < cap ? reported + 1 : cap);
  data.reserve(guess);
  memory::prepareForFilling(data.data(), guess);
  data.resize(guess);
  std::size_t filled = 0;
  for (;;) {
    if (filled == data.size()) {
      if (data.size() >= cap) break;
      const std::uint64_t grown = std::max<std::uint64_t>(65536, data.size() * 2);
      data.resize(static_cast<std::size_t>(std::min(cap, grown)));
    }
    const ssize_t n = ::pread(fd_, data.data() + filled, data.size() - filled, static_cast<off_t>(filled));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(FileError::Kind::systemCall, errno, "read", errorPath());
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  data.resize(filled);
  return data;
}

std::size_t FileDescriptor::readAt(std::uint64_t offset, char* into, std::size_t count) const {
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t n = ::pread(fd_, into + filled, count - filled, static_cast<off_t>(offset + filled));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(FileError::Kind::systemCall, errno, "read", errorPath());
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

}  // namespace orvane::platform
