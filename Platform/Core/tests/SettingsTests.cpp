#include <gtest/gtest.h>

#include "Platform/Core/Settings.hpp"

using namespace orvane::platform;

TEST(Settings, TypedReadingsFollowThePlatform) {
  InMemorySettingsSuite s;
  s.set("int", 12);
  s.set("double", 2.9);
  s.set("yes", "YES");
  s.set("no", "no");
  s.set("numberText", "42abc");
  s.set("list", std::vector<std::string>{"a", "b"});
  s.set("mixed", PropertyArray{PropertyValue("a"), PropertyValue(1)});

  EXPECT_EQ(s.integer("int"), 12);
  EXPECT_EQ(s.integer("double"), 2);
  EXPECT_EQ(s.integer("numberText"), 42);
  EXPECT_EQ(s.integer("absent"), 0);
  EXPECT_TRUE(s.boolean("yes"));
  EXPECT_FALSE(s.boolean("no"));
  EXPECT_TRUE(s.boolean("int"));
  EXPECT_FALSE(s.boolean("absent"));
  // Only a stored string is a string; only a list of strings is a string list.
  EXPECT_EQ(s.string("yes"), "YES");
  EXPECT_EQ(s.string("int"), std::nullopt);
  EXPECT_EQ(s.stringArray("list"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.stringArray("mixed"), std::nullopt);
  EXPECT_EQ(s.stringArray("yes"), std::nullopt);
}

TEST(Settings, BooleanReadingOfStrings) {
  const std::pair<const char*, bool> cases[] = {{"YES", true}, {"true", true}, {"1", true},  {"  t", true},
                                                {"007", true}, {"no", false},  {"0", false}, {"", false},
                                                {"false", false}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(booleanValue(PropertyValue(text)), expected) << text;
}

TEST(Settings, RemoveAndKeys) {
  InMemorySettingsSuite s;
  s.set("a", true);
  s.set("b", 1);
  s.remove("a");
  EXPECT_EQ(s.keys(), std::vector<std::string>{"b"});
  EXPECT_EQ(s.object("a"), std::nullopt);
  EXPECT_EQ(s.writeCount(), 3);
}
