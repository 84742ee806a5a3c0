#pragma once
// An owned POSIX file descriptor, closed on every exit, and the two ways the
// product reads a file it did not write:
//   - openRegularFile never blocks in open (a FIFO or device named like a
//     document cannot stall the caller) and refuses anything but a regular
//     file, so what follows can trust the size and the reads;
//   - readAtMost reads at most limit + 1 bytes, so a caller tells "too long"
//     apart without reading an endless or growing file.
// Failures are FileError naming the call and the path the file was opened by.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>

#include "Platform/Files/FileError.hpp"

namespace orvane::platform {

class FileDescriptor {
 public:
  // Whether the last component of a path may be a symbolic link.
  enum class Links { follow, refuse };

  // Takes ownership of `fd`; a negative value owns nothing.
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(FileDescriptor&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
      path_ = std::move(other.path_);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  // Opens `path` read-only. Anything but a regular file (with Links::refuse,
  // a symbolic link too) is FileError::Kind::notRegularFile; reads on the
  // result block as usual.
  static FileDescriptor openRegularFile(const std::string& path, Links links = Links::follow);
  // The same for `relative` below the open folder `folder`, never leaving
  // it and following no link on the way (either is notRegularFile).
  static FileDescriptor openRegularFileBeneath(int folder, const std::string& relative);

  int get() const { return fd_; }
  bool isValid() const { return fd_ >= 0; }
  // Closes now and returns close()'s result: a deferred write error may only
  // show here.
  int close() { return ::close(std::exchange(fd_, -1)); }
  // The path under which the kernel names the open file (for realpath).
  std::string procPath() const { return "/proc/self/fd/" + std::to_string(fd_); }

  // The file's byte size now.
  std::uint64_t size() const;
  // The bytes from the start of the file, at most `limit` + 1 of them.
  std::string readAtMost(std::uint64_t limit) const;
  // Reads up to `count` bytes at `offset` into `into`; fewer only at the end
  // of the file. Returns how many it read.
  std::size_t readAt(std::uint64_t offset, char* into, std::size_t count) const;

 private:
  std::string errorPath() const;

  int fd_;
  std::string path_;  // the path it was opened by, for errors
};

}  // namespace orvane::platform
