/*
 * Trims UTF-8 text at both ends by character class and reads strict 64-bit integers, without
 * allocating. Both public trimmers hand a predicate to one template, which walks forward, then
 * backward, and returns a view into the caller's buffer, so the result is valid only as long as
 * that text is.
 */
#include "Platform/Core/TextScanning.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <limits>

namespace orvane::platform::text {
namespace {

bool isSpaceOrTab(UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; }

bool isWhiteSpaceOrLineBreak(UChar32 c) {
  return isSpaceOrTab(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

template <class Predicate>
std::string_view trimming(std::string_view s, Predicate drop) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  const auto length = static_cast<int64_t>(s.size());
  int64_t begin = 0;
  while (begin < length) {
    int64_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    if (c < 0 || !drop(c)) break;
    begin = next;
  }
  int64_t end = length;
  while (end > begin) {
    // Step back over at most three continuation bytes, then decode forward:
    // the character must end exactly at `end` to count.
    int64_t previous = end - 1;
    while (previous > begin && end - previous < 4 && (bytes[previous] & 0xC0) == 0x80) --previous;
    int64_t next = previous;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    // In a space followed by a stray 0x80 the step back reaches the space, but decoding ends
    // before `end`; without that test the stray byte would be trimmed too.
    if (c < 0 || next != end || !drop(c)) break;
    end = previous;
  }
  return s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace

std::string_view trimmingSpacesAndTabs(std::string_view s) { return trimming(s, isSpaceOrTab); }

std::string_view trimmed(std::string_view s) { return trimming(s, isWhiteSpaceOrLineBreak); }

std::optional<std::int64_t> int64Value(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  // Accumulate as a negative number: its range holds INT64_MIN.
  std::int64_t value = 0;
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    const int digit = s[i] - '0';
    // Tested before multiplying, so the signed arithmetic cannot overflow. At -922337203685477580
    // a next digit 8 passes and gives exactly min, while 9 raises the bound to -922337203685477579
    // and is refused.
    if (value < (min + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // Without a minus sign, min stands for 9223372036854775808, one more than the type holds.
  if (value == min) return std::nullopt;
  return -value;
}

}  // namespace orvane::platform::text
