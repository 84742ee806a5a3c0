#pragma once
// Hashes of values made of several parts, for std::hash specialisations that
// must agree with the value's equality: feed each part that equality
// compares, in one fixed order, each part hashed the way it is compared
// (texts by text::hash, which agrees with canonical equivalence).
#include <cstddef>

namespace orvane::platform::hashing {

// Mixes one part's hash into `seed`.
inline void combine(std::size_t& seed, std::size_t part) noexcept {
  seed ^= part + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace orvane::platform::hashing
