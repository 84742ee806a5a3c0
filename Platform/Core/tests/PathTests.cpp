#include <gtest/gtest.h>

#include "Platform/Core/FileURL.hpp"
#include "Platform/Core/Path.hpp"

using namespace orvane::platform;

TEST(Path, ExtensionFollowsThePlatformRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"a/B.ZIP", "ZIP"}, {"x.tar.gz", "gz"}, {"README", ""},   {".zip", ""},        {"a.", ""},
      {".", ""},          {"..", ""},         {"/d.ir/file", ""}, {"/a/b.txt/", "txt"}, {"..zip", "zip"},
      {"", ""},           {"/", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(path::extension(input), expected) << input;
}

TEST(Path, DeletingExtension) {
  EXPECT_EQ(path::deletingExtension("a.b.zip"), "a.b");
  EXPECT_EQ(path::deletingExtension("/x/archive"), "/x/archive");
  EXPECT_EQ(path::deletingExtension(".zip"), ".zip");
  EXPECT_EQ(path::deletingExtension("/x/y.txt/"), "/x/y");
}

TEST(Path, Components) {
  EXPECT_EQ(path::lastComponent("/a/b/"), "b");
  EXPECT_EQ(path::lastComponent("/"), "/");
  EXPECT_EQ(path::deletingLastComponent("/a/b"), "/a");
  EXPECT_EQ(path::deletingLastComponent("/a"), "/");
  EXPECT_EQ(path::appendingComponent("/a/", "b"), "/a/b");
  EXPECT_EQ(path::appendingComponent("/", "b"), "/b");
}

TEST(FileURL, PathsTravelWithoutTrailingSlashAndKeepTheDirectoryMark) {
  const auto folder = FileURL::fileURL("/Users/a/Photos/");
  EXPECT_EQ(folder.path, "/Users/a/Photos");
  EXPECT_TRUE(folder.isDirectory);
  EXPECT_EQ(FileURL::fileURL("/").path, "/");
  EXPECT_FALSE(FileURL::fileURL("/a/b.txt").isDirectory);
  EXPECT_EQ(FileURL::fileURL("/Users/a", true), FileURL::fileURL("/Users/a/", true));

  const std::pair<const char*, const char*> cases[] = {
      {"/.", "/"},   {"//a///b/", "/a/b"}, {"/a/./b/../c", "/a/c"}, {"/..", "/"},
      {"/a/..", "/"}, {"/a/b/..", "/a"},    {"/a//", "/a"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(FileURL::fileURL(input, true).standardized().path, expected) << input;
}
