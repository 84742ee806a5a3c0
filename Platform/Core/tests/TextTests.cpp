#include <gtest/gtest.h>

#include "Platform/Core/Text.hpp"
#include "Platform/Core/UnicodeScalars.hpp"

using namespace orvane::platform;

namespace {
const std::string composed = "caf\xC3\xA9";      // é as one code point
const std::string decomposed = "cafe\xCC\x81";   // e + combining acute
}  // namespace

TEST(Text, CanonicalEquivalenceIsEquality) {
  EXPECT_TRUE(text::equal(composed, decomposed));
  EXPECT_FALSE(text::equal("cafe", composed));
  EXPECT_FALSE(text::equal("Cafe", "cafe"));
  EXPECT_EQ(text::nfc(decomposed), composed);
}

TEST(Text, LowercasingUsesRootLocale) {
  EXPECT_EQ(text::lowercased("ABC.ZIP"), "abc.zip");
  EXPECT_EQ(text::lowercased("\xC3\x84RGER"), "\xC3\xA4rger");  // ÄRGER
  EXPECT_EQ(text::lowercased("I"), "i");                          // not the Turkish dotless ı
}

TEST(Text, MapHoldsEquivalentKeysOnce) {
  text::StringMap map;
  map[composed] = "1";
  map[decomposed] = "2";
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.begin()->second, "2");

  text::StringMap a{{composed, "x"}, {"k", decomposed}};
  text::StringMap b{{"k", composed}, {decomposed, "x"}};
  EXPECT_TRUE(text::equal(a, b));
  b["k"] = "other";
  EXPECT_FALSE(text::equal(a, b));
}

TEST(Text, IllFormedUTF8DoesNotBreakNormalization) {
  const std::string bad = "a\xFF" "b";
  EXPECT_FALSE(text::isValidUTF8(bad));
  EXPECT_TRUE(text::isValidUTF8(composed));
  EXPECT_EQ(text::nfc(bad), "a\xEF\xBF\xBD" "b");
}

TEST(Text, IllFormedUTF8IsEqualOnlyToItsOwnBytes) {
  const std::string latin1 = "caf\xE9.txt", other = "caf\xE8.txt", replaced = "caf\xEF\xBF\xBD.txt";
  EXPECT_FALSE(text::equal(latin1, other));
  EXPECT_FALSE(text::equal(latin1, replaced));
  EXPECT_TRUE(text::equal(latin1, std::string(latin1)));
  text::StringMap map{{latin1, "1"}, {other, "2"}, {replaced, "3"}, {composed, "4"}, {decomposed, "5"}};
  EXPECT_EQ(map.size(), 4u);
  EXPECT_EQ(map.at(latin1), "1");
}

TEST(Text, CaseAndDiacriticFoldingOfASCIIAndBeyond) {
  std::string ascii, folded;
  for (int c = 1; c < 0x80; ++c) {
    ascii += static_cast<char>(c);
    folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  const std::pair<std::string, std::string> cases[] = {
      {ascii, folded},
      {"", ""},
      {"Cr\xC3\xA8me Br\xC3\xBBL\xC3\xA9" "e", "creme brulee"},  // precomposed letters lose their marks
      {"Stra\xC3\x9F" "e", "strasse"},                               // full case folding
      {"e\xCC\x81t\xC3\xA9", "ete"},                                 // a combining mark goes too
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(text::caseAndDiacriticFolded(input), expected) << input;
}
