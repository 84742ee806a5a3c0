#pragma once
// The desktop workspace: which applications run, and opening URLs.
//
// An application counts as running while it holds the exclusive lock on its
// per-user runtime file "<runtime folder>/orvane-apps/<bundle id>.lock"
// (RunningApplicationLock); the lock vanishes with the process, however it
// ends. Opening a URL hands it to xdg-open when there is one, else it is
// only logged.
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Files/LockFile.hpp"

namespace orvane::platform {

class Workspace {
 public:
  virtual ~Workspace() = default;

  // The production implementation.
  static const Workspace& standard();

  virtual bool isApplicationRunning(std::string_view bundleIdentifier) const;
  // Starts opening `url`; false when that could not even be started.
  virtual bool open(std::string_view url) const;
};

// Held by an application for as long as it runs.
class RunningApplicationLock {
 public:
  explicit RunningApplicationLock(std::string_view bundleIdentifier);
  ~RunningApplicationLock();
  RunningApplicationLock(const RunningApplicationLock&) = delete;
  RunningApplicationLock& operator=(const RunningApplicationLock&) = delete;

  // False when another process holds it, or it could not be taken.
  bool held() const { return lock_.has_value(); }

 private:
  std::optional<LockFile> lock_;
};

}  // namespace orvane::platform
