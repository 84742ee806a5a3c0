#pragma once
// Small text scanners the platform's string class provides: trimming by
// Unicode character class and strict integer reading. All work on UTF-8 and
// leave ill-formed bytes in place (they are never trimmed).
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::platform::text {

// Without leading and trailing Unicode space separators (category Zs) and
// tabs. Line breaks stay.
std::string_view trimmingSpacesAndTabs(std::string_view s);

// Without leading and trailing white space and line breaks: Zs, tab, and
// U+000A-U+000D, U+0085, U+2028, U+2029.
std::string_view trimmed(std::string_view s);

// The whole text read as a decimal integer: one optional "+" or "-", then at
// least one ASCII digit and nothing else, in the signed 64-bit range.
// Anything else (spaces, "1.5", "", "+", overflow) is absent.
std::optional<std::int64_t> int64Value(std::string_view s);

}  // namespace orvane::platform::text
