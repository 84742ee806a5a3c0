#include "Platform/FileData.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Platform/Path.hpp"

namespace orvane::platform {
namespace {

FileError::Kind kindFor(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return FileError::Kind::noSuchFile;
    case EACCES:
    case EPERM:
      return FileError::Kind::noPermission;
    default:
      return FileError::Kind::notReadable;
  }
}

std::string messageFor(FileError::Kind kind, const std::string& path, int code) {
  const std::string name(path::lastComponent(path));
  switch (kind) {
    case FileError::Kind::noSuchFile:
      return "The file \xE2\x80\x9C" + name + "\xE2\x80\x9D couldn\xE2\x80\x99t be opened because there is no such file.";
    case FileError::Kind::noPermission:
      return "The file \xE2\x80\x9C" + name +
             "\xE2\x80\x9D couldn\xE2\x80\x99t be opened because you don\xE2\x80\x99t have permission to view it.";
    case FileError::Kind::notReadable:
      break;
  }
  return "The file \xE2\x80\x9C" + name + "\xE2\x80\x9D couldn\xE2\x80\x99t be read (" + std::strerror(code) + ").";
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

FileError::FileError(Kind kind, std::string path, int code)
    : Error(messageFor(kind, path, code)), kind_(kind), path_(std::move(path)), code_(code) {}

namespace file {

std::optional<std::uint64_t> size(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw FileError(kindFor(errno), path, errno);
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::string read(const std::string& path, std::uint64_t limit) {
  // O_NONBLOCK keeps a FIFO named like a document from hanging the open.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) throw FileError(kindFor(errno), path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throw FileError(kindFor(errno), path, errno);
  if (S_ISDIR(info.st_mode)) throw FileError(FileError::Kind::notReadable, path, EISDIR);
  if (!S_ISREG(info.st_mode)) throw FileError(FileError::Kind::notReadable, path, EINVAL);

  const std::uint64_t cap = limit == UINT64_MAX ? limit : limit + 1;
  std::string data;
  const auto expected = static_cast<std::uint64_t>(info.st_size);
  data.resize(static_cast<std::size_t>(std::min(expected, cap)));
  std::size_t filled = 0;
  for (;;) {
    if (filled == data.size()) {
      // The file may have grown since fstat; keep reading up to the cap.
      if (data.size() >= cap) break;
      data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cap, data.size() + 65536)));
    }
    const ssize_t n = ::read(fd.get(), data.data() + filled, data.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(kindFor(errno), path, errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  data.resize(filled);
  return data;
}

}  // namespace file
}  // namespace orvane::platform
