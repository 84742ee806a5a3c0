/*
 * Holds the modifier flags in one process-wide atomic, so threads can set and read them without a
 * lock.
 */
#include "Platform/HostUI/ModifierFlags.hpp"

#include <atomic>

namespace orvane::platform {
namespace {
std::atomic<std::uint64_t> currentFlags{0};
}

std::uint64_t ModifierFlags::current() { return currentFlags.load(std::memory_order_relaxed); }
void ModifierFlags::setCurrent(std::uint64_t flags) { currentFlags.store(flags, std::memory_order_relaxed); }

}  // namespace orvane::platform
