#pragma once
// An advisory lock on a whole file, held while the object lives and dropped
// by the kernel when the process ends, however it ends.
//
// The lock is a record lock owned by the open file (not by the process): it
// conflicts with another LockFile on the same file in this process too, with
// a classic record lock another process takes on it, and closing some other
// descriptor of the file does not drop it. Lock files are created owner-only
// (0600) and never opened through a symbolic link.
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "Platform/Files/FileDescriptor.hpp"

namespace orvane::platform {

class LockFile {
 public:
  // Waits for the exclusive lock on `path`, creating the file when missing.
  // A signal does not end the wait; a stop of `stop` does, as a "lock" that
  // failed with EINTR (the wait then looks again every 50 ms instead of
  // sleeping in the kernel). Throws FileError naming the failing call
  // ("open" or "lock") with its errno.
  static LockFile exclusive(const std::string& path, std::stop_token stop = {});

  // Waits for the exclusive lock on `path` (created when missing) for as
  // long as `keepWaiting` answers true; it is asked each time the lock is
  // found held, about every 50 ms. Nothing once it answers false. Throws
  // FileError as exclusive() does.
  static std::optional<LockFile> exclusiveWhile(const std::string& path, const std::function<bool()>& keepWaiting);

  // The exclusive lock if nobody holds the file now; nothing when somebody
  // does or the file cannot be opened or created.
  static std::optional<LockFile> tryExclusive(const std::string& path);

  // Whether somebody holds an exclusive lock on the existing file `path` now.
  // Anything but a regular file (a link, a FIFO) is held by nobody, and is
  // opened without waiting.
  static bool isHeld(const std::string& path);

 private:
  explicit LockFile(FileDescriptor fd) : fd_(std::move(fd)) {}
  FileDescriptor fd_;
};

}  // namespace orvane::platform
