#include <gtest/gtest.h>

#include "Platform/Core/FormattedText.hpp"

using orvane::platform::text::formatted;

TEST(FormattedText, FillsPlaceholdersInOrderOrByPosition) {
  const std::tuple<const char*, std::vector<std::string>, const char*> cases[] = {
      {"about %@ of %@", {"1 KB", "2 KB"}, "about 1 KB of 2 KB"},
      {"code %d, %ld, %lld", {"2", "3", "4"}, "code 2, 3, 4"},
      {"%2$@ before %1$@", {"a", "b"}, "b before a"},
      {"100%% of %@", {"x"}, "100% of x"},
      // Arguments are inserted as they are, never read as formats.
      {"(%@)", {"%@ %d %%"}, "(%@ %d %%)"},
      // Missing arguments and unknown conversions stay as written.
      {"%@ and %@", {"one"}, "one and %@"},
      {"50%s %", {}, "50%s %"},
      {"%3$@", {"a"}, "%3$@"},
  };
  for (const auto& [format, arguments, text] : cases) EXPECT_EQ(formatted(format, arguments), text) << format;
}
