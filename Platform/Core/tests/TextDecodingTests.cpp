#include <gtest/gtest.h>

#include "Platform/Core/TextDecoding.hpp"

using namespace orvane::platform;
using text::UTF8ByteOrderMark;

namespace {
std::string bytes(std::initializer_list<unsigned char> list) { return std::string(list.begin(), list.end()); }
}  // namespace

TEST(TextDecoding, ChainPicksTheFirstEncodingWithEvidence) {
  struct Case {
    const char* name;
    std::string data;
    std::string text;
    StringEncoding encoding;
  };
  const Case cases[] = {
      {"plain UTF-8", "caf\xC3\xA9", "caf\xC3\xA9", StringEncoding::utf8},
      {"empty", "", "", StringEncoding::utf8},
      {"UTF-8 mark dropped", "\xEF\xBB\xBF" "a,b", "a,b", StringEncoding::utf8},
      {"UTF-16LE with mark", bytes({0xFF, 0xFE, 'h', 0, 0xE9, 0}), "h\xC3\xA9", StringEncoding::utf16LittleEndian},
      {"UTF-16BE with mark", bytes({0xFE, 0xFF, 0, 'h', 0, 0xE9}), "h\xC3\xA9", StringEncoding::utf16BigEndian},
      {"UTF-16LE by NUL positions", bytes({'h', 0, 0xE9, 0}), "h\xC3\xA9", StringEncoding::utf16LittleEndian},
      {"UTF-16BE by NUL positions", bytes({0, 'h', 0, 0xE9}), "h\xC3\xA9", StringEncoding::utf16BigEndian},
      // Even-length Windows-1252 without NULs must not turn into UTF-16.
      {"Windows-1252 even length", bytes({'c', 'a', 'f', 0xE9}), "caf\xC3\xA9", StringEncoding::windowsCP1252},
      {"Windows-1252 euro and quotes", bytes({0x80, ' ', 0x93, 'x', 0x94}), "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D",
       StringEncoding::windowsCP1252},
      // NULs on both sides: not UTF-16 text.
      {"NULs on both sides", bytes({0, 'a', 'b', 0, 0xE9, 0}), std::string("\0ab\0\xC3\xA9\0", 7),
       StringEncoding::windowsCP1252},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto decoded : {text::decode(c.data), text::decodeTakingOver(std::string(c.data))}) {
      ASSERT_TRUE(decoded.has_value());
      EXPECT_EQ(decoded->text, c.text);
      EXPECT_EQ(decoded->encoding, c.encoding);
    }
  }
}

TEST(TextDecoding, UTF8MarkRuleIsTheCallersChoice) {
  const std::string markThenLatin = bytes({0xEF, 0xBB, 0xBF, 'c', 'a', 'f', 0xE9});
  EXPECT_FALSE(text::decode(markThenLatin, UTF8ByteOrderMark::commitsToUTF8).has_value());
  auto chained = text::decode(markThenLatin, UTF8ByteOrderMark::optional);
  ASSERT_TRUE(chained.has_value());
  EXPECT_EQ(chained->encoding, StringEncoding::windowsCP1252);
  EXPECT_EQ(chained->text, "\xC3\xAF\xC2\xBB\xC2\xBF" "caf\xC3\xA9");
  EXPECT_FALSE(text::decodeTakingOver(std::string(markThenLatin), UTF8ByteOrderMark::commitsToUTF8).has_value());
  EXPECT_EQ(text::decodeTakingOver(std::string(markThenLatin), UTF8ByteOrderMark::optional)->text, chained->text);

  auto committed = text::decode("\xEF\xBB\xBF" "ok", UTF8ByteOrderMark::commitsToUTF8);
  ASSERT_TRUE(committed.has_value());
  EXPECT_EQ(committed->text, "ok");
}

TEST(TextDecoding, StrictDecodersRefuseWhatTheEncodingLacks) {
  // An unpaired surrogate and an odd trailing byte are not UTF-16.
  EXPECT_FALSE(text::decodeUTF16(bytes({0x00, 0xD8, 'a', 0}), StringEncoding::utf16LittleEndian).has_value());
  EXPECT_FALSE(text::decodeUTF16(bytes({'a', 0, 'b'}), StringEncoding::utf16LittleEndian).has_value());
  EXPECT_EQ(text::decodeUTF16(bytes({0x3D, 0xD8, 0x00, 0xDE}), StringEncoding::utf16LittleEndian),
            "\xF0\x9F\x98\x80");
  for (unsigned char undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
    EXPECT_FALSE(text::decodeWindowsCP1252(bytes({'a', undefined, 0xE9})).has_value()) << int(undefined);
  EXPECT_FALSE(text::decode(bytes({0xFF, 0xD8, 0x81, 0x00, 0x01})).has_value());  // binary: nothing accepts it
  // With a byte-order mark but broken content, UTF-16 fails and the chain goes on.
  auto broken = text::decode(bytes({0xFF, 0xFE, 0x00, 0xD8}));
  ASSERT_TRUE(broken.has_value());
  EXPECT_EQ(broken->encoding, StringEncoding::windowsCP1252);
}

TEST(TextDecoding, RepairingUTF8ReplacesEachBrokenSequence) {
  EXPECT_EQ(text::decodeUTF8Repairing("ok \xC3\xA9"), "ok \xC3\xA9");
  EXPECT_EQ(text::decodeUTF8Repairing("a\xFF" "b\xE2\x82" "c"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c");
}
