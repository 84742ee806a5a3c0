/*
 * Counts a scope when it is constructed and takes it off the active count when destroyed;
 * granted() is true from the start because no system call is involved.
 */
#include "Platform/Files/SecurityScope.hpp"

#include <atomic>

namespace orvane::platform {
namespace {
// Relaxed updates are enough: the counts guard no other data.
std::atomic<long> started{0};
std::atomic<long> active{0};
}  // namespace

SecurityScopedAccess::SecurityScopedAccess(std::string path) : path_(std::move(path)), granted_(true) {
  started.fetch_add(1, std::memory_order_relaxed);
  active.fetch_add(1, std::memory_order_relaxed);
}

SecurityScopedAccess::~SecurityScopedAccess() { active.fetch_sub(1, std::memory_order_relaxed); }

long SecurityScopedAccess::startedCount() { return started.load(); }
long SecurityScopedAccess::activeCount() { return active.load(); }

}  // namespace orvane::platform
