/*
 * Builds the result in one pass from left to right; an argument's text is appended without being
 * scanned, so a "%" inside it stays literal.
 */
#include "Platform/Core/FormattedText.hpp"

#include <array>

namespace orvane::platform::text {
namespace {

// None of these begins another, so their order does not matter.
constexpr std::array<std::string_view, 6> conversions{"@", "lld", "ld", "d", "i", "u"};

// The length of the conversion that `rest` begins with, or 0.
std::size_t conversionLength(std::string_view rest) {
  for (std::string_view conversion : conversions)
    if (rest.substr(0, conversion.size()) == conversion) return conversion.size();
  return 0;
}

}  // namespace

std::string formatted(std::string_view format, const std::vector<std::string>& arguments) {
  std::string out;
  out.reserve(format.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      out.push_back(format[i++]);
      continue;
    }
    // At a final "%" substr gives an empty view rather than throwing.
    if (format.substr(i + 1, 1) == "%") {
      out.push_back('%');
      i += 2;
      continue;
    }
    // An optional position "N$", then the conversion.
    std::size_t at = i + 1;
    std::size_t position = 0;
    // The bound stops at 9999 at most, so a long run of digits cannot overflow.
    while (at < format.size() && format[at] >= '0' && format[at] <= '9' && position < 1000)
      position = position * 10 + static_cast<std::size_t>(format[at++] - '0');
    const bool positional = position > 0 && at < format.size() && format[at] == '$';
    if (positional) ++at;
    else at = i + 1;
    const std::size_t length = conversionLength(format.substr(at));
    const std::size_t index = positional ? position - 1 : next;
    // Only the "%" is copied; what follows is then read as plain text, so "%5d" stays whole.
    if (length == 0 || index >= arguments.size()) {
      out.push_back(format[i++]);
      continue;
    }
    out += arguments[index];
    // With arguments a and b, "%2$@ %@" gives "b a".
    if (!positional) ++next;
    i = at + length;
  }
  return out;
}

}  // namespace orvane::platform::text
