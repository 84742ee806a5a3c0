/*
 * Checks the HTML frame around a developer page and pins the limits and error texts that go with
 * it. page() escapes the badge and the title but puts the body in as it stands, so whoever makes
 * the body must escape it first.
 */
#include <gtest/gtest.h>

#include "DeveloperQuickLook/DeveloperPageFrame.hpp"
#include "DeveloperQuickLook/RenderError.hpp"
#include "PageTesting.hpp"

using namespace orvane;
using namespace orvane::DeveloperPreviewRenderer;

TEST(DeveloperPageFrame, WrapsTheBodyInTheFixedFrame) {
  // The whole document is compared, so a change to the frame's markup must be made here too.
  const std::string html = page("JSON", "data.json", "<p>body</p>");
  const std::string expected =
      "<!doctype html><html><head><meta charset=utf-8><meta name=color-scheme content=\"light dark\">\n<style>\n" +
      std::string(styleSheet) +
      "\n</style></head><body><header><span class=badge>JSON</span><h1>data.json</h1></header><p>body</p>"
      "</body></html>";
  EXPECT_EQ(html, expected);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("Content-Security-Policy"), std::string::npos);
  EXPECT_TRUE(styleSheet.starts_with(":root{font:15px -apple-system,BlinkMacSystemFont,sans-serif;"));
  EXPECT_NE(styleSheet.find("@media(prefers-color-scheme:dark){"), std::string_view::npos);
}

TEST(DeveloperPageFrame, EscapesBadgeAndTitle) {
  const std::string html = page("<b>&", "a\"<x>'&.json", "");
  EXPECT_EQ(pagetest::headerOf(html),
            "<header><span class=badge>&lt;b&gt;&amp;</span><h1>a&quot;&lt;x&gt;&#39;&amp;.json</h1></header>");
}

TEST(DeveloperPageFrame, LimitsAndErrorTexts) {
  // The limits are written as plain numbers so that changing one fails here; 12,582,912 is 12 *
  // 1024 * 1024.
  EXPECT_EQ(maximumDataBytes, 12'582'912u);
  EXPECT_EQ(maximumCodeLines, 20'000u);
  EXPECT_EQ(maximumTableRows, 10'000u);
  EXPECT_EQ(maximumTableColumns, 200u);
  using Kind = RenderError::Kind;
  EXPECT_STREQ(RenderError(Kind::tooLarge).what(), "The file exceeds Orvane's safe preview limit.");
  EXPECT_STREQ(RenderError(Kind::unsupportedEncoding).what(), "Orvane could not decode this text file.");
  EXPECT_STREQ(RenderError(Kind::malformedJSON).what(), "This JSON file is malformed.");
  EXPECT_EQ(RenderError(Kind::invalidDatabase).errorDescription(),
            "This SQLite database could not be opened read-only.");
  EXPECT_EQ(RenderError(Kind::tooLarge), RenderError(Kind::tooLarge));
  EXPECT_FALSE(RenderError(Kind::tooLarge) == RenderError(Kind::malformedJSON));
  const std::hash<RenderError> hash;
  // Equal errors must have equal hashes for unordered containers to find them; different errors
  // may share one.
  EXPECT_EQ(hash(RenderError(Kind::invalidDatabase)), hash(RenderError(Kind::invalidDatabase)));
}
