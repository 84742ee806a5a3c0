#pragma once
// User-perceived characters (extended grapheme clusters), the unit in which
// the target system counts and trims text: "é" written as e plus a combining
// accent is one character, and so is a flag made of two regional indicators.
#include <cstddef>
#include <string_view>
#include <vector>

namespace orvane::platform::text {

// The byte offsets at which each character of `utf8` ends, in order; the last
// one is utf8.size(). Empty text has none.
std::vector<std::size_t> characterEnds(std::string_view utf8);

// The number of characters.
inline std::size_t characterCount(std::string_view utf8) { return characterEnds(utf8).size(); }

}  // namespace orvane::platform::text
