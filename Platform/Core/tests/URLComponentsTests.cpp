#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/URLComponents.hpp"

using orvane::platform::URL;
using orvane::platform::URLComponents;

TEST(URLComponents, ParsesEveryComponentAsWritten) {
  const auto c = URLComponents::parse("SMB://us%40er:p%3Ass@NAS.local:445/Share%20A/sub?x=1#frag");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->scheme, "SMB");  // letter case kept
  EXPECT_EQ(c->percentEncodedUser, "us%40er");
  EXPECT_EQ(c->user(), "us@er");
  EXPECT_EQ(c->percentEncodedPassword, "p%3Ass");
  EXPECT_EQ(c->host(), "NAS.local");
  EXPECT_EQ(c->port, 445);
  EXPECT_EQ(c->percentEncodedPath, "/Share%20A/sub");
  EXPECT_EQ(c->path(), "/Share A/sub");
  EXPECT_EQ(c->percentEncodedQuery, "x=1");
  EXPECT_EQ(c->percentEncodedFragment, "frag");
  EXPECT_EQ(c->string(), "SMB://us%40er:p%3Ass@NAS.local:445/Share%20A/sub?x=1#frag");
}

TEST(URLComponents, StrictParsingTable) {
  struct Case {
    const char* text;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"ftp://server", true},
      {"ftp://server:21", true},
      {"ftp://server:", true},          // empty port is allowed and absent
      {"ftp://", true},                 // empty host is a valid reference
      {"ftp:///path", true},
      {"ftp://[fe80::1]:2200/x", true},
      {"ftp://[v1.fe80::a+en1]", true},
      {"relative/path", true},
      {"ftp://ser ver", false},         // unescaped space
      {"ftp://server/a b", false},
      {"ftp://server:ssh", false},      // non-numeric port
      {"ftp://server:-5", false},
      {"ftp://server:65536", false},    // out of the port range
      {"ftp://server:99999999999999999999999", false},
      {"ftp://[fe80::1", false},
      {"ftp://[not-ipv6]", false},
      {"ftp://[::1]x", false},
      {"ftp://server/%zz", false},      // malformed escape
      {"ftp://server/%4", false},
      {"ftp://n\xC3\xA4s/", false},      // non-ASCII must be escaped
      {"ftp://a@b@server", false},
      {":nope", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(URLComponents::parse(c.text).has_value(), c.valid) << c.text;
    EXPECT_EQ(URL::parse(c.text).has_value(), c.valid) << c.text;
  }
  // An IPv6 literal holds hex digits, colons and the dots of an embedded
  // IPv4 address, and nothing after a NUL that the address parser never sees.
  for (const std::string& literal : {std::string("ftp://[::1") + '\0' + "evil.example]/", std::string("ftp://[::1%25en0]"),
                                     std::string("ftp://[::1 ]")})
    EXPECT_FALSE(URLComponents::parse(literal).has_value()) << literal;
  EXPECT_TRUE(URLComponents::parse("ftp://[::ffff:192.0.2.1]").has_value());
  const auto empty = URLComponents::parse("ftp://server:");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->port);
  EXPECT_EQ(URLComponents::parse("ftp://[fe80::1]:2200")->host(), "fe80::1");
  EXPECT_EQ(URLComponents::parse("ftp://")->host(), "");
}

TEST(URLComponents, AssemblyGivesExactlyTheComponents) {
  auto c = *URLComponents::parse("sftp://user:pw@server/pub?x#y");
  c.scheme = "ftp";
  c.percentEncodedUser.reset();
  c.percentEncodedPassword.reset();
  c.percentEncodedPath.clear();
  c.percentEncodedQuery.reset();
  c.percentEncodedFragment.reset();
  c.port = 2121;
  EXPECT_EQ(c.string(), "ftp://server:2121");  // no trailing "/"
  ASSERT_TRUE(c.url());
  EXPECT_EQ(c.url()->absoluteString(), "ftp://server:2121");

  // What cannot form a URL does not assemble (and never crashes).
  for (std::int64_t bad : {std::int64_t{-5}, std::int64_t{65536}, std::int64_t{INT64_MIN}}) {
    c.port = bad;
    EXPECT_FALSE(c.string()) << bad;
  }
  c.port.reset();
  c.percentEncodedPath = "no-leading-slash";
  EXPECT_FALSE(c.string());
  c.percentEncodedPath = "/a b";
  EXPECT_FALSE(c.string());
  c.percentEncodedPath = "/";
  c.scheme = "1ftp";
  EXPECT_FALSE(c.string());
}

TEST(URLComponents, PathSegmentsAreEscapedAndDecodedSafely) {
  EXPECT_EQ(URLComponents::percentEncodedPathSegment("a b"), "a%20b");
  EXPECT_EQ(URLComponents::percentEncodedPathSegment("x/y%z?#"), "x%2Fy%25z%3F%23");
  EXPECT_EQ(URLComponents::percentEncodedPathSegment("M\xC3\xA4rz;@:"), "M%C3%A4rz;@:");
  EXPECT_EQ(URLComponents::percentDecoded("My%20Files%2"), "My Files%2");
  // Escapes that do not decode to UTF-8 stay as written.
  EXPECT_EQ(URLComponents::parse("smb://s/%FF%20x")->path(), "/%FF%20x");
}
