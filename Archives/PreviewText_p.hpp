#pragma once
// Text clean-up for names and messages that come out of an archive.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::previewtext {

// The first `count` user-perceived characters (grapheme clusters) of UTF-8 `text`.
std::string characterPrefix(std::string_view text, std::size_t count);

// Repaired UTF-8 in which every control (Cc) and format (Cf) scalar is
// replaced by U+FFFD, cut to its first `count` characters.
std::string sanitizedName(std::string_view bytes, std::size_t count);

}  // namespace orvane::previewtext
