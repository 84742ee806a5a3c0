#pragma once
// Sums of sizes and counts that stop at the type's bounds instead of
// overflowing: a hostile or corrupt record can make a total large, never
// negative or undefined.
#include <cstdint>
#include <limits>

namespace orvane::platform {

constexpr std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace orvane::platform
