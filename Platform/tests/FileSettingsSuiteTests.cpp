/*
 * Checks a settings store kept in one JSON file, using several suite objects on the same file to
 * stand for separate processes. Each object answers from the values it last loaded, writes go
 * through to the file at once, and synchronize picks up what others wrote.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Platform/FileSettingsSuite.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane::platform;
using orvane::testing::TemporaryDirectory;

TEST(FileSettingsSuite, TypedValuesSurviveTheFile) {
  TemporaryDirectory dir;
  const PropertyValue values[] = {
      PropertyValue(true),
      PropertyValue(std::int64_t{-7}),
      PropertyValue(2.0),  // stays a double, not an integer
      PropertyValue("text"),
      PropertyValue(Bytes{0, 1, 2, 255}),
      PropertyValue(std::vector<std::string>{"a", "b"}),
      PropertyValue(PropertyDictionary{{"k", PropertyValue(1)}, {"nested", PropertyValue(PropertyArray{})}}),
      PropertyValue(PropertyDictionary{{"$data", PropertyValue("not data")}}),
      PropertyValue(PropertyDictionary{{"$dictionary", PropertyValue(Bytes{9})}}),
  };
  {
    // The writer is gone before the reader opens, so the values can come only from the file.
    FileSettingsSuite writer(dir.path(), "suite");
    for (std::size_t i = 0; i < std::size(values); ++i) writer.set("key" + std::to_string(i), values[i]);
  }
  FileSettingsSuite reader(dir.path(), "suite");
  EXPECT_EQ(reader.path(), dir / "Library/Preferences/suite.json");
  for (std::size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(reader.object("key" + std::to_string(i)), values[i]) << i;
}

TEST(FileSettingsSuite, ReadersSeeChangesOnSynchronizeAndWritersKeepEachOthersKeys) {
  TemporaryDirectory dir;
  FileSettingsSuite first(dir.path(), "suite");
  FileSettingsSuite second(dir.path(), "suite");
  first.set("a", 1);
  EXPECT_EQ(second.object("a"), std::nullopt);  // not before synchronize
  second.set("b", 2);                           // a write starts from the file, so "a" survives
  EXPECT_TRUE(first.synchronize());
  EXPECT_EQ(first.integer("a"), 1);
  EXPECT_EQ(first.integer("b"), 2);
  // `second` still holds "a" from its own write, and has to drop it when it synchronizes.
  first.remove("a");
  EXPECT_TRUE(second.synchronize());
  EXPECT_EQ(second.keys(), std::vector<std::string>{"b"});
}

TEST(FileSettingsSuite, AnUnreadableFileReadsAsEmpty) {
  TemporaryDirectory dir;
  FileSettingsSuite suite(dir.path(), "suite");
  suite.set("a", 1);
  // The temporary stream truncates the file and closes it at the end of this statement, so the
  // broken text is on disk before synchronize reads it.
  std::ofstream(suite.path()) << "{not json";
  EXPECT_FALSE(suite.synchronize());
  FileSettingsSuite fresh(dir.path(), "suite");
  EXPECT_TRUE(fresh.keys().empty());
  fresh.set("b", true);  // and a write replaces the broken file
  // The suite that failed to load earlier recovers as soon as the file is valid again.
  EXPECT_TRUE(suite.synchronize());
  EXPECT_TRUE(suite.boolean("b"));
}
