/*
 * Checks Base64 in both directions, against fixed texts and against malformed input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Core/Base64.hpp"

using namespace orvane;

TEST(Base64, RoundTripsAndRefusesMalformedText) {
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<char>(i));
  // Sizes 0 to 4 cover every remainder modulo 3, and with it endings of no, one and two "=" signs.
  for (const auto& bytes : std::vector<std::string>{"", "f", "fo", "foo", "foob", allBytes})
    EXPECT_EQ(platform::base64::decode(platform::base64::encode(bytes)), bytes);
  EXPECT_EQ(platform::base64::encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(platform::base64::encode("fooba"), "Zm9vYmE=");
  for (const std::string_view bad : {"Zm9", "Zm9v=", "Zm=v", "Zm9v\n", "====", "Z===", "Zm 9"})
    EXPECT_EQ(platform::base64::decode(bad), std::nullopt) << bad;
}
