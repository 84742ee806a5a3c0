/*
 * Formats byte counts and integers as English text, using integer arithmetic or fixed rounding and
 * no locale grouping.
 */
#include "Platform/Core/ByteCountText.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace orvane::platform::bytecount {
namespace {

struct Unit {
  std::string_view name;
  int fractionDigits;
};
// Kilobytes whole, megabytes to one place, larger units to two.
constexpr std::array<Unit, 6> units{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};

// "%.*f" without trailing zeros after the point, nor a bare point.
std::string trimmedDecimal(double value, int fractionDigits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", fractionDigits, value);
  std::string text = buffer;
  // Without a point the zeros are significant: "100" must not become "1".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

}  // namespace

std::string fileStyle(std::int64_t bytes) {
  if (bytes == 0) return "Zero KB";
  if (bytes == 1) return "1 byte";
  // Zero and one have returned already; -1 comes here and reads "-1 bytes".
  if (bytes > -1000 && bytes < 1000) return std::to_string(bytes) + " bytes";
  double value = std::fabs(static_cast<double>(bytes));
  const std::string sign = bytes < 0 ? "-" : "";
  for (std::size_t i = 0; i < units.size(); ++i) {
    // Each round moves up one unit. 3,456,000,000 passes 3,456,000 KB and 3,456 MB, then 3.456
    // rounds to "3.46 GB".
    value /= 1000.0;
    const double scale = std::pow(10.0, units[i].fractionDigits);
    const double rounded = std::round(value * scale) / scale;
    // 999,999 bytes round to 1,000 KB; show them as 1 MB instead.
    if (rounded < 1000.0 || i + 1 == units.size())
      return sign + trimmedDecimal(rounded, units[i].fractionDigits) + " " + std::string(units[i].name);
  }
  return {};
}

std::string groupedInteger(std::int64_t value) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude does not
  // fit the signed type.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes wherever a multiple of three digits remains: in "5000" that is at i = 1. The
    // test on i keeps "500" from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return negative ? "-" + out : out;
}

}  // namespace orvane::platform::bytecount
