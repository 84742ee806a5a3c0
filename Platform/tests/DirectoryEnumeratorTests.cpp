/*
 * Walks a small real folder tree and records what the enumerator yields. Order among siblings
 * depends on the file system, so the tests check positions relative to each other instead of a
 * fixed list. The second test changes the walk between two calls of next, which works because a
 * folder is entered only after its own entry has been returned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/DirectoryEnumerator.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using orvane::platform::DirectoryEnumerator;

namespace {

// a/1, a/b/2, c, .hidden, link -> a
struct Tree {
  orvane::testing::TemporaryDirectory dir;
  Tree() {
    dir.write("a/1", "");
    dir.write("a/b/2", "");
    dir.write("c", "");
    dir.write(".hidden", "");
    // The target is relative to the folder that holds the link, so it resolves to the `a` beside
    // it.
    std::filesystem::create_directory_symlink("a", dir / "link");
  }
};

}  // namespace

TEST(DirectoryEnumerator, ListsEachFolderRightBeforeItsContentsAndNeverFollowsLinks) {
  Tree tree;
  DirectoryEnumerator walk(tree.dir.path());
  std::vector<std::string> seen;
  while (auto entry = walk.next()) {
    EXPECT_EQ(entry->path, tree.dir / entry->relativePath);
    // Depth starts at 1 for direct children: "a/b/2" has two slashes and so depth 3.
    EXPECT_EQ(entry->depth, static_cast<std::size_t>(std::count(entry->relativePath.begin(), entry->relativePath.end(), '/') + 1));
    seen.push_back(entry->relativePath);
  }
  ASSERT_EQ(seen.size(), 7u);
  // Whatever the order within a folder, a folder's whole contents follow it at once.
  const auto at = [&](const std::string& p) { return std::find(seen.begin(), seen.end(), p) - seen.begin(); };
  EXPECT_EQ(at("a/b/2"), at("a/b") + 1);
  // Under `a` the order is either 1, b, b/2 or b, b/2, 1. Both fill the three places right after
  // `a`, so the first is at +1 and the last at +3.
  const auto firstInA = std::min({at("a/1"), at("a/b")});
  const auto lastInA = std::max({at("a/1"), at("a/b/2")});
  EXPECT_EQ(firstInA, at("a") + 1);
  EXPECT_EQ(lastInA, at("a") + 3);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "link"), 1);
  EXPECT_EQ(std::find(seen.begin(), seen.end(), "link/1"), seen.end());
}

TEST(DirectoryEnumerator, SkipsWhatItIsToldToAndWhatTurnedIntoALink) {
  Tree tree;
  std::vector<std::string> seen;
  DirectoryEnumerator walk(tree.dir.path());
  while (auto entry = walk.next()) {
    seen.push_back(entry->relativePath);
    // The skip applies to the entry just returned, so it has to come before the following next().
    if (entry->relativePath == "a") walk.skipDescendants();
  }
  EXPECT_EQ(std::find(seen.begin(), seen.end(), "a/1"), seen.end());

  // A folder swapped for a link after it was listed is not entered.
  seen.clear();
  DirectoryEnumerator swapped(tree.dir.path());
  while (auto entry = swapped.next()) {
    seen.push_back(entry->relativePath);
    if (entry->relativePath == "a") {
      std::filesystem::rename(tree.dir / "a", tree.dir / "moved");
      std::filesystem::create_directory_symlink("moved", tree.dir / "a");
    }
  }
  EXPECT_EQ(std::find(seen.begin(), seen.end(), "a/1"), seen.end());
  // A missing root gives an empty walk rather than an exception.
  EXPECT_TRUE(DirectoryEnumerator(tree.dir / "missing").next() == std::nullopt);
}
