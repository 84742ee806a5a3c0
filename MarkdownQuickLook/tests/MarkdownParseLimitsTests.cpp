// Which shapes of Markdown are kept from the parser: the ones on which its
// time or memory explodes, and none of the ordinary ones.
#include <gtest/gtest.h>

#include "MarkdownQuickLook/MarkdownParseLimits_p.hpp"

namespace orvane {
namespace {

// Feeds generated Markdown to the default limits and checks only the verdict of `admits`, without
// running the parser. `repeat` builds each large source from a small pattern, and both tests walk
// a table of labelled sources, where the label is what a failure prints. The two tables belong
// together: a limit that is tightened or loosened has to satisfy both.
std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(MarkdownParseLimits, RefusesExplosiveShapes) {
  const MarkdownParseLimits limits;
  // Size alone does not decide. The padded table is about 5 KB, yet 500 one-word rows under 1,000
  // columns would be filled out to 500,000 cells.
  const std::pair<const char*, std::string> refused[] = {
      {"lines continuing a paragraph deep in quotes", repeat("> ", 1000) + "a\n" + repeat("b\n", 400'000)},
      {"lines continuing a paragraph deep in lists", repeat("1. ", 1000) + "a\n" + repeat("b\n", 150'000)},
      {"image openers before links", repeat("![a", 10'000) + repeat("[b](c)", 10'000)},
      {"smart quotes", repeat("'\"", 11'000)},
      {"wide header row", "|" + repeat("a|", 10'001) + "\n|" + repeat("-|", 10'001)},
      {"long body row", "|a|b|\n|-|-|\n|" + repeat("c|", 10'001)},
      {"padded cells", "|" + repeat("a|", 1000) + "\n|" + repeat("-|", 1000) + "\n" + repeat("w\n", 500)},
  };
  for (const auto& [name, source] : refused) EXPECT_FALSE(limits.admits(source)) << name;
}

TEST(MarkdownParseLimits, AdmitsOrdinaryAndHarmlessShapes) {
  const MarkdownParseLimits limits;
  // Many of these are near twins of refused shapes. 500,000 quote marks pass when spread over
  // 100,000 paragraphs, while 22,000 in a single paragraph are refused.
  const std::pair<const char*, std::string> admitted[] = {
      {"empty", ""},
      {"a thematic break of many stars", repeat("* ", 120)},
      {"deep quotes on one line", repeat("> ", 1000) + "a"},
      {"deep quotes, many times", repeat(repeat("> ", 100) + "a\n\n", 20'000)},
      {"a long paragraph with apostrophes", repeat("it's a dog's life\n", 15'000)},
      {"a gallery list", repeat("- ![x](i.png)\n", 7'100)},
      {"a list of many items", repeat("- a\n", 400'000)},
      {"nested brackets", std::string(50'000, '[') + "a" + std::string(50'000, ']')},
      {"link openers", repeat("[a", 65'000)},
      {"quotes in many paragraphs", repeat("\"a\" 'b' it's\n\n", 100'000)},
      {"pipes outside tables", repeat("a | b | c\n", 50'000)},
      {"a long list", repeat("- an item of a long list\n", 200'000)},
      {"a large table", "|a|b|c|d|\n|-|-|-|-|\n" + repeat("|1|2|3|4|\n", 100'000)},
      {"brackets and quotes in fenced code", "```\n" + repeat("![a](b) \"'\n", 200'000) + "```\n"},
  };
  for (const auto& [name, source] : admitted) EXPECT_TRUE(limits.admits(source)) << name;
}

}  // namespace
}  // namespace orvane
