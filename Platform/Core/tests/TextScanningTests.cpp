#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/Collation.hpp"
#include "Platform/Core/TextScanning.hpp"

using namespace orvane::platform;

TEST(TextScanning, TrimmingTable) {
  const std::string nbsp = "\xC2\xA0", emSpace = "\xE2\x80\x83", lineSeparator = "\xE2\x80\xA8";
  struct Case {
    std::string input, spacesAndTabs, trimmed;
  };
  const std::vector<Case> cases = {
      {"  /var/www  ", "/var/www", "/var/www"},
      {"\t" + nbsp + "a b" + emSpace, "a b", "a b"},
      {"\na\r\n", "\na\r\n", "a"},                      // line breaks only go with "trimmed"
      {lineSeparator + " x\xC2\x85", lineSeparator + " x\xC2\x85", "x"},
      {"   ", "", ""},
      {"", "", ""},
      {"\xFF ", "\xFF", "\xFF"},                         // a stray byte is not space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::trimmingSpacesAndTabs(c.input), c.spacesAndTabs) << c.input;
    EXPECT_EQ(text::trimmed(c.input), c.trimmed) << c.input;
  }
}

TEST(TextScanning, StrictInt64Table) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  const std::vector<Case> cases = {
      {"0", 0},
      {"+1", 1},
      {"-5", -5},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.5", std::nullopt},
      {"ssh", std::nullopt},
      {"\xD9\xA3", std::nullopt},  // a non-ASCII digit
  };
  for (const auto& c : cases) EXPECT_EQ(text::int64Value(c.text), c.value) << c.text;
}

TEST(Collation, NumericRootOrderWithByteTieBreak) {
  std::vector<std::string> names = {"file10", "File2", "file1", "\xC3\xA9t\xC3\xA9", "ete", "zeta"};
  std::sort(names.begin(), names.end(), collation::LocalizedStandardLess{});
  const std::vector<std::string> expected = {"ete", "\xC3\xA9t\xC3\xA9", "file1", "File2", "file10", "zeta"};
  EXPECT_EQ(names, expected);

  // Canonically equivalent spellings are ordered, not equal, so sorting is total.
  const std::string composed = "caf\xC3\xA9", decomposed = "cafe\xCC\x81";
  EXPECT_TRUE(collation::localizedStandardCompare(composed, decomposed) != 0);
  EXPECT_EQ(collation::localizedStandardCompare(composed, decomposed) < 0, composed < decomposed);
  EXPECT_TRUE(collation::localizedStandardCompare("a", "a") == 0);
}
