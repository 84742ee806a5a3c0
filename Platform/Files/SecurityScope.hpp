#pragma once
// Security-scoped access to a file handed over by the system. Linux has no
// sandbox extensions, so a scope only records that access was started and
// guarantees it is stopped on every exit; the counters let tests prove that.
#include <string>

namespace orvane::platform {

class SecurityScopedAccess {
 public:
  // Starts access to `path`; the destructor stops it.
  explicit SecurityScopedAccess(std::string path);
  ~SecurityScopedAccess();
  SecurityScopedAccess(const SecurityScopedAccess&) = delete;
  SecurityScopedAccess& operator=(const SecurityScopedAccess&) = delete;

  const std::string& path() const { return path_; }
  // Whether starting access succeeded (always, here).
  bool granted() const { return granted_; }

  // Process-wide counts, for tests: scopes started, and scopes still open.
  static long startedCount();
  static long activeCount();

 private:
  std::string path_;
  bool granted_;
};

}  // namespace orvane::platform
