/*
 * Pins the wording and rounding of byte counts and the grouping of digits, up to the limits of 64
 * bits.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "Platform/Core/ByteCountText.hpp"

using namespace orvane::platform;

TEST(ByteCountText, FileStyleUsesDecimalUnitsWithTheirOwnPrecision) {
  // KB shows no decimals, MB up to one and GB up to two. 999999 would round to 1000 KB, so the
  // next unit is expected.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "Zero KB"},           {1, "1 byte"},          {999, "999 bytes"},      {1000, "1 KB"},
      {1500, "2 KB"},           {999999, "1 MB"},       {1234567, "1.2 MB"},     {5000000, "5 MB"},
      {1250000000, "1.25 GB"},  {3000000000000, "3 TB"}, {-1500, "-2 KB"},
      {std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
      {std::numeric_limits<std::int64_t>::min(), "-9.22 EB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(bytecount::fileStyle(bytes), text) << bytes;
}

TEST(ByteCountText, IntegersAreGroupedByThousands) {
  // The smallest value has no positive counterpart in 64 bits, so negating it before grouping
  // would overflow.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {5000, "5,000"}, {-1234567, "-1,234,567"},
      {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(bytecount::groupedInteger(value), text) << value;
}
