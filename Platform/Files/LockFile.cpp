#include "Platform/Files/LockFile.hpp"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace orvane::platform {
namespace {

constexpr auto pollInterval = std::chrono::milliseconds(50);

// F_OFD_SETLK(W): a lock of the open file description, covering the whole file.
int lockWholeFile(int fd, short type, int command) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  int result;
  do result = ::fcntl(fd, command, &whole);
  while (result != 0 && errno == EINTR);
  return result;
}

FileDescriptor openLockFile(const std::string& path) {
  return FileDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
}

}  // namespace

LockFile LockFile::exclusive(const std::string& path, std::stop_token stop) {
  if (!stop.stop_possible()) {
    FileDescriptor fd = openLockFile(path);
    if (!fd.isValid()) throw FileError(FileError::Kind::systemCall, errno, "open", path);
    if (lockWholeFile(fd.get(), F_WRLCK, F_OFD_SETLKW) != 0)
      throw FileError(FileError::Kind::systemCall, errno, "lock", path);
    return LockFile(std::move(fd));
  }
  auto lock = exclusiveWhile(path, [&stop] { return !stop.stop_requested(); });
  if (!lock) throw FileError(FileError::Kind::systemCall, EINTR, "lock", path);
  return std::move(*lock);
}

std::optional<LockFile> LockFile::exclusiveWhile(const std::string& path, const std::function<bool()>& keepWaiting) {
  FileDescriptor fd = openLockFile(path);
  if (!fd.isValid()) throw FileError(FileError::Kind::systemCall, errno, "open", path);
  while (lockWholeFile(fd.get(), F_WRLCK, F_OFD_SETLK) != 0) {
    if (errno != EAGAIN && errno != EACCES) throw FileError(FileError::Kind::systemCall, errno, "lock", path);
    if (!keepWaiting()) return std::nullopt;
    std::this_thread::sleep_for(pollInterval);
  }
  return LockFile(std::move(fd));
}

std::optional<LockFile> LockFile::tryExclusive(const std::string& path) {
  FileDescriptor fd = openLockFile(path);
  if (!fd.isValid() || lockWholeFile(fd.get(), F_WRLCK, F_OFD_SETLK) != 0) return std::nullopt;
  return LockFile(std::move(fd));
}

bool LockFile::isHeld(const std::string& path) {
  // Never waits in open: a FIFO planted under the name (which a plain
  // read-only open would wait on for a writer, for ever) is nobody's lock.
  FileDescriptor fd;
  try {
    fd = FileDescriptor::openRegularFile(path, FileDescriptor::Links::refuse);
  } catch (const FileError&) {
    return false;
  }
  // Asking does not take the lock: F_OFD_GETLK only reports a conflict.
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  return ::fcntl(fd.get(), F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

}  // namespace orvane::platform
