/*
 * Checks which characters HTML escaping replaces, and that the size and append variants agree with
 * it.
 */
#include <gtest/gtest.h>

#include "Platform/Core/HTMLEscaping.hpp"

using namespace orvane::platform;

TEST(HTMLEscaping, AmpersandFirstThenMarkupAndQuotes) {
  EXPECT_EQ(html::escaped(R"(<a href="x">Tom & Jerry's</a>)"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
  EXPECT_EQ(html::escaped("&amp;"), "&amp;amp;");  // already-escaped text is escaped again
  EXPECT_EQ(html::escaped("plain caf\xC3\xA9"), "plain caf\xC3\xA9");
  // The explicit length 4 keeps both NULs in the text.
  EXPECT_EQ(html::escaped(std::string_view("a\0<\0", 4)), "a\xEF\xBF\xBD&lt;\xEF\xBF\xBD");
  // 1 for "a", 3 for each U+FFFD and 4 for "&lt;" make 11.
  EXPECT_EQ(html::escapedSize(std::string_view("a\0<\0", 4)), 11u);
  std::string out = "<p>";
  html::appendEscaped(out, "1 < 2");
  EXPECT_EQ(out, "<p>1 &lt; 2");
}
