#pragma once
// An owned POSIX file descriptor, closed on every exit.
#include <unistd.h>

#include <string>
#include <utility>

namespace orvane::platform {

class FileDescriptor {
 public:
  // Takes ownership of `fd`; a negative value owns nothing.
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool isValid() const { return fd_ >= 0; }
  // Closes now and returns close()'s result: a deferred write error may only
  // show here.
  int close() { return ::close(std::exchange(fd_, -1)); }
  // The path under which the kernel names the open file (for realpath).
  std::string procPath() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

}  // namespace orvane::platform
