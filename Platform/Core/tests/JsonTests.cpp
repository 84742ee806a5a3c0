/*
 * Exercises JSON parsing, typed reading and encoding, mostly through the kind of error each bad
 * input causes. Typed reads go through kindOf, which turns a thrown DecodingError into a
 * comparable value, and most tests are tables of a document with its expected outcome. The syntax
 * test also ties the message parse throws to the words syntaxError returns.
 */
#include <gtest/gtest.h>

#include "Platform/Core/Json.hpp"

using namespace orvane::platform;
using json::DecodingError;
using Kind = DecodingError::Kind;

namespace {
// When nothing is thrown, the recorded failure fails the test even if the caller expected
// dataCorrupted, the value returned only to satisfy the return type. Exceptions of other types
// pass through to the test framework.
Kind kindOf(auto&& f) {
  try {
    f();
  } catch (const DecodingError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no DecodingError thrown";
  return Kind::dataCorrupted;
}
}  // namespace

TEST(Json, IntegersAreStrict) {
  struct Case {
    const char* document;
    // Empty means the document must be read successfully and give `value`.
    std::optional<Kind> failure;
    int value;
  };
  const Case cases[] = {
      {"16", {}, 16},
      {"16.0", {}, 16},  // integral floats count as integers
      {"1e2", {}, 100},
      {"255", {}, 255},
      {"0", {}, 0},
      {"300", Kind::dataCorrupted, 0},  // must not wrap to 44
      {"-1", Kind::dataCorrupted, 0},
      {"2.5", Kind::dataCorrupted, 0},
      {"true", Kind::typeMismatch, 0},
      {"\"5\"", Kind::typeMismatch, 0},
      {"null", Kind::valueNotFound, 0},
      {"1e300", Kind::dataCorrupted, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    const auto value = json::parse(c.document);
    if (c.failure) {
      EXPECT_EQ(kindOf([&] { json::integer<std::uint8_t>(value); }), *c.failure);
    } else {
      EXPECT_EQ(json::integer<std::uint8_t>(value), c.value);
    }
  }
  EXPECT_EQ(json::integer<std::int64_t>(json::parse("-9223372036854775808")), INT64_MIN);
  // Just below the smallest: parsed as a float that rounds to the smallest.
  EXPECT_EQ(kindOf([] { json::integer<std::int64_t>(json::parse("-9223372036854775809")); }), Kind::dataCorrupted);
  EXPECT_EQ(json::integer<std::int32_t>(json::parse("-2147483648.0")), INT32_MIN);
  // 2^63 is one above the largest value. The same number as a float is exact, and the largest
  // int64 converted to double rounds up to it, so a plain "not greater than" check on doubles
  // would let it through.
  EXPECT_EQ(kindOf([] { json::integer<std::int64_t>(json::parse("9223372036854775808")); }), Kind::dataCorrupted);
  EXPECT_EQ(kindOf([] { json::integer<std::int64_t>(json::parse("9223372036854775808.0")); }), Kind::dataCorrupted);
}

TEST(Json, EncodingRefusesTextThatIsNotUTF8) {
  // A lone E9 starts a three-byte sequence that never continues; keys are held to the same rule as
  // values.
  EXPECT_THROW(json::encode(json::Json("caf\xE9")), json::EncodingError);
  EXPECT_THROW(json::encode(json::Json::object({{"caf\xE9", 1}})), json::EncodingError);
  EXPECT_EQ(json::encode(json::Json("caf\xC3\xA9 \"/\"")), "\"caf\xC3\xA9 \\\"/\\\"\"");
}

TEST(Json, KeysAndTypes) {
  const auto object = json::parse(R"({"a": "x", "n": null, "b": true, "list": ["p", 1]})");
  EXPECT_EQ(json::string(json::required(object, "a")), "x");
  EXPECT_EQ(kindOf([&] { json::required(object, "missing"); }), Kind::keyNotFound);
  // A member that is null and one that is missing both come back as a null pointer.
  EXPECT_EQ(json::optional(object, "n"), nullptr);
  EXPECT_EQ(json::optional(object, "missing"), nullptr);
  EXPECT_EQ(kindOf([&] { json::string(json::required(object, "b")); }), Kind::typeMismatch);
  EXPECT_EQ(kindOf([&] { json::number(json::required(object, "b")); }), Kind::typeMismatch);
  // One element of the wrong type fails the whole array.
  EXPECT_EQ(kindOf([&] { json::stringArray(json::required(object, "list")); }), Kind::typeMismatch);
  // Looking up a key in something that is not an object counts as a wrong type, not as a missing
  // key.
  EXPECT_EQ(kindOf([] { json::required(json::parse("[]"), "a"); }), Kind::typeMismatch);
}

TEST(Json, NamedValuesRejectUnknownNames) {
  auto lookup = [](std::string_view s) -> std::optional<int> {
    if (s == "one") return 1;
    return std::nullopt;
  };
  EXPECT_EQ(json::named(json::parse("\"one\""), lookup, "Number"), 1);
  // A string the lookup does not know is corrupt data, while a value that is no string at all is a
  // type mismatch.
  EXPECT_EQ(kindOf([&] { json::named(json::parse("\"One\""), lookup, "Number"); }), Kind::dataCorrupted);
  EXPECT_EQ(kindOf([&] { json::named(json::parse("1"), lookup, "Number"); }), Kind::typeMismatch);
}

TEST(Json, ParseRejectsInvalidDocuments) {
  EXPECT_EQ(kindOf([] { json::parse("{"); }), Kind::dataCorrupted);
  EXPECT_EQ(kindOf([] { json::parse("\"\xFF\""); }), Kind::dataCorrupted);
}

TEST(Json, SyntaxErrorsSayWhatIsWrongWhereInAPersonsWords) {
  struct Case {
    // Held as std::string so that the document with a NUL inside keeps all its 11 bytes.
    std::string document;
    std::string words;
  };
  // Positions start at 1. A document containing a line break gets line and column, even for an
  // error on its first line; others get a character number. The half surrogate pair is reported at
  // 8, the closing quote, where the second escape would have to begin.
  const Case cases[] = {
      {R"({"a": })", R"(unexpected "}" at character 7)"},
      {"[1,]", R"(unexpected "]" at character 4)"},
      {"1 2", R"(unexpected "2" at character 3)"},
      {"tru", R"(unexpected "tru" at character 1)"},
      {"[nul]", R"(unexpected "nul" at character 2)"},
      {"[1}", R"(unexpected "}" at character 3)"},
      {"[-]", R"(a number is not valid at character 2)"},
      {"[1e999]", R"(a number is too large at character 2)"},
      {"{\"a\": -1E+400}", R"(a number is too large at character 7)"},
      {"1e999", R"(a number is too large at character 1)"},
      {R"({"a" 1})", R"(unexpected "1" at character 6)"},
      {"\"\xC3\xA9\" x", R"(unexpected "x" at character 5)"},  // characters, not bytes
      {"[1\n,\n]", R"(unexpected "]" at line 3, column 1)"},
      {"\x01", R"(unexpected "\x01" at character 1)"},
      {std::string("{}\0{\"a\": 1}", 11), R"(unexpected "\x00" at character 3)"},  // not the end of the text
      {R"({"a": 1)", "it ends before the value is complete"},
      {" \n", "there is no value"},
      {"\"caf\xE9\"", "a string holds bytes that are not UTF-8 at character 5"},
      {"\"ab\ncd\"", "a string holds a control character that must be written as an escape at line 1, column 4"},
      {R"("\ud800")", R"(a string holds a \u escape of half a surrogate pair at character 8)"},
      {R"("\q")", "a backslash in a string is followed by a character that is no escape at character 3"},
  };
  for (const auto& c : cases) {
    // The fallback text makes a missing error show up as a readable mismatch.
    EXPECT_EQ(json::syntaxError(c.document).value_or("(none)"), c.words) << c.document;
    try {
      json::parse(c.document);
      ADD_FAILURE() << c.document << " parsed";
    } catch (const DecodingError& e) {
      EXPECT_EQ(std::string(e.what()), "the data is not valid JSON: " + c.words);
    }
  }
  // A valid document has no syntax error to describe.
  EXPECT_EQ(json::syntaxError(R"({"a": [1, "x"]})"), std::nullopt);
}
