/*
 * Checks a DirectoryReader listing, the error codes for paths it refuses, and allEntryNames() on a
 * link to a folder, all against one small temporary tree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "Platform/Files/DirectoryReader.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane::platform;

TEST(DirectoryReader, ListsHiddenEntriesWithTheirTypesAndRefusesLinksUnlessAsked) {
  const orvane::testing::TemporaryDirectory root;
  root.write("folder/.hidden", "x");
  root.write("folder/sub/file", "x");
  std::filesystem::create_symlink(root / "folder", root / "folder/link");
  std::filesystem::create_symlink(root / "folder", root / "link-to-folder");

  std::vector<std::pair<std::string, DirectoryReader::EntryType>> entries;
  DirectoryReader reader(root / "folder");
  while (const auto entry = reader.next()) entries.emplace_back(entry->name, entry->type);
  // Listing order is up to the file system, so the entries are sorted before comparing.
  std::sort(entries.begin(), entries.end());
  using T = DirectoryReader::EntryType;
  EXPECT_EQ(entries, (decltype(entries){{".hidden", T::regular}, {"link", T::symbolicLink}, {"sub", T::directory}}));

  const auto errorOf = [](const std::string& path) {
    try {
      // Braces make a temporary; with parentheses this would declare a variable named path and
      // open nothing.
      DirectoryReader{path};
    } catch (const FileError& error) {
      return error.code();
    }
    // Zero means the path opened, which fails the expectations below.
    return 0;
  };
  EXPECT_EQ(errorOf(root / "link-to-folder"), ENOTDIR);
  EXPECT_EQ(errorOf(root / "folder/.hidden"), ENOTDIR);
  EXPECT_EQ(errorOf(root / "missing"), ENOENT);
  // The same link that the reader refused above.
  auto names = allEntryNames(root / "link-to-folder");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "link", "sub"})) << "a final link is followed when asked";
}
