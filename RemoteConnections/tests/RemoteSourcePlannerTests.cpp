#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <stop_token>

#include "Platform/Files/FileOperations.hpp"
#include "Platform/Process/Task.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "RemoteConnections/RemoteCollisionResolver.hpp"
#include "RemoteConnections/RemoteSourcePlanner.hpp"
#include "RemoteConnections/RemoteUploadError.hpp"

using namespace orvane;
using namespace orvane::RemoteSourcePlanner;
using platform::FileURL;
using Policy = RemoteCollisionPolicy;

namespace {

// A tree to upload from:
//   a.txt (10 bytes)
//   Photos/x.jpg (3), Photos/2024/y.jpg (4), Photos/album -> 2024, Photos/.hidden (1)
//   link -> a.txt, dangling -> nowhere
struct Tree {
  orvane::testing::TemporaryDirectory dir;
  Tree() {
    dir.write("a.txt", "0123456789");
    dir.write("Photos/x.jpg", "xxx");
    dir.write("Photos/2024/y.jpg", "yyyy");
    dir.write("Photos/.hidden", "h");
    std::filesystem::create_directory_symlink("2024", dir / "Photos/album");
    std::filesystem::create_symlink("a.txt", dir / "link");
    std::filesystem::create_symlink("nowhere", dir / "dangling");
  }
  FileURL url(const std::string& name) const { return FileURL::fileURL(dir / name); }
};

std::vector<std::string> relativePaths(const std::vector<Item>& items) {
  std::vector<std::string> paths;
  for (const auto& item : items) paths.push_back(item.relativePath);
  return paths;
}

std::size_t positionOf(const std::vector<Item>& items, const std::string& relativePath) {
  const auto found = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.relativePath == relativePath; });
  return static_cast<std::size_t>(found - items.begin());
}

// The standard file manager, with a hook run before an entry is examined.
class HookedFileManager final : public FileManager {
 public:
  std::string target;
  std::function<void()> hook;
  Values values(const std::string& path) const override {
    if (path == target && hook) hook();
    return FileManager::values(path);
  }
};

template <class Error, class Work>
Error thrown(Work work) {
  try {
    work();
  } catch (const Error& e) {
    return e;
  }
  throw std::runtime_error("expected an error");
}

Plan photosPlan() {
  const auto item = [](std::string path, bool folder) { return Item{FileURL::fileURL("/src/" + path, folder), path, folder ? 0 : 1, folder}; };
  return {{item("Photos", true), item("Photos/x.jpg", false), item("Photos/2024", true), item("Photos/2024/y.jpg", false)}, {}};
}

}  // namespace

TEST(RemoteSourcePlanner, PlansAFileAndAFolderWithEveryEntryBelowIt) {
  Tree tree;
  const Plan plan = RemoteSourcePlanner::plan({tree.url("a.txt"), tree.url("Photos")});
  const auto& items = plan.items;
  ASSERT_EQ(items.size(), 6u) << ::testing::PrintToString(relativePaths(items));
  EXPECT_EQ(items[0], (Item{tree.url("a.txt"), "a.txt", 10, false}));
  EXPECT_EQ(items[1], (Item{tree.url("Photos"), "Photos", 0, true}));
  auto below = relativePaths({items.begin() + 2, items.end()});
  std::sort(below.begin(), below.end());
  EXPECT_EQ(below, (std::vector<std::string>{"Photos/.hidden", "Photos/2024", "Photos/2024/y.jpg", "Photos/x.jpg"}));
  EXPECT_LT(positionOf(items, "Photos/2024"), positionOf(items, "Photos/2024/y.jpg"));
  EXPECT_EQ(items[positionOf(items, "Photos/2024/y.jpg")].size, 4);
  EXPECT_EQ(items[positionOf(items, "Photos/2024/y.jpg")].source, FileURL::fileURL(tree.dir / "Photos/2024/y.jpg", false));
  EXPECT_TRUE(items[positionOf(items, "Photos/2024")].isDirectory);
  EXPECT_EQ(plan.files().size(), 4u);
  EXPECT_EQ(plan.totalBytes(), 10 + 3 + 4 + 1);
  // The link inside the folder is set aside and its target is not listed again.
  EXPECT_EQ(plan.skippedSymlinks, (std::vector<FileURL>{FileURL::fileURL(tree.dir / "Photos/album", false)}));
  EXPECT_EQ(RemoteSourcePlanner::items({tree.url("a.txt"), tree.url("Photos")}), items);
}

TEST(RemoteSourcePlanner, SelectedLinksAreSkippedAndMissingSourcesFail) {
  Tree tree;
  const Plan plan = RemoteSourcePlanner::plan({tree.url("link"), tree.url("a.txt")});
  EXPECT_EQ(plan.skippedSymlinks, (std::vector<FileURL>{tree.url("link")}));
  EXPECT_EQ(relativePaths(plan.items), (std::vector<std::string>{"a.txt"}));

  for (const std::string name : {"missing", "dangling"}) {
    const auto error = thrown<RemoteUploadError>([&] { RemoteSourcePlanner::plan({tree.url("a.txt"), tree.url(name)}); });
    EXPECT_EQ(error.kind(), RemoteUploadError::Kind::sourceMissing);
    EXPECT_EQ(error.payload(), tree.dir / name);
  }
  // The path reported is the standardized one.
  const auto error = thrown<RemoteUploadError>([&] { RemoteSourcePlanner::plan({FileURL::fileURL(tree.dir / "Photos/../gone")}); });
  EXPECT_EQ(error.payload(), tree.dir / "gone");
}

TEST(RemoteSourcePlanner, AFolderAndAFileInsideItAreBothPlanned) {
  Tree tree;
  const Plan plan = RemoteSourcePlanner::plan({tree.url("Photos"), tree.url("Photos/x.jpg")});
  const auto paths = relativePaths(plan.items);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "Photos/x.jpg"), 1);
  EXPECT_EQ(paths.back(), "x.jpg");
  const auto groups = plan.groups({}, Policy::rename, false);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].items.size(), 5u);
  EXPECT_EQ(groups[1].remoteName, "x.jpg");
  EXPECT_EQ(groups[1].totalBytes(), 3);
}

TEST(RemoteSourcePlanner, CancellationStopsTheWalkAndReturnsNothing) {
  Tree tree;
  std::stop_source before;
  before.request_stop();
  EXPECT_THROW(RemoteSourcePlanner::plan({tree.url("missing")}, FileManager::standard(), before.get_token()),
               platform::CancellationError);  // before anything is read
  EXPECT_TRUE(RemoteSourcePlanner::plan({}, FileManager::standard(), before.get_token()).items.empty());

  std::stop_source during;
  HookedFileManager manager;
  manager.target = tree.dir / "Photos/2024";
  manager.hook = [&] { during.request_stop(); };
  EXPECT_THROW(RemoteSourcePlanner::plan({tree.url("Photos"), tree.url("a.txt")}, manager, during.get_token()),
               platform::CancellationError);
}

TEST(RemoteSourcePlanner, AnEntryThatVanishesMidWalkFailsWithTheFileSystemError) {
  Tree tree;
  HookedFileManager manager;
  manager.target = tree.dir / "Photos/x.jpg";
  manager.hook = [&] { std::filesystem::remove(manager.target); };
  const auto error = thrown<platform::FileError>([&] { RemoteSourcePlanner::plan({tree.url("Photos")}, manager); });
  EXPECT_EQ(error.code(), ENOENT);
}

TEST(RemoteSourcePlanner, GroupsTakeCollisionFreeNamesUnderEachPolicy) {
  const Plan photos = photosPlan();
  const auto renamed = photos.groups({"Photos"}, Policy::rename, false);
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0].remoteName, "Photos 2");
  EXPECT_EQ(relativePaths(renamed[0].items),
            (std::vector<std::string>{"Photos 2", "Photos 2/x.jpg", "Photos 2/2024", "Photos 2/2024/y.jpg"}));
  EXPECT_EQ(renamed[0].source, photos.items[0].source);
  EXPECT_TRUE(renamed[0].isDirectory);
  EXPECT_EQ(renamed[0].files().size(), 2u);
  EXPECT_EQ(renamed[0].directories().size(), 2u);
  EXPECT_EQ(renamed[0].totalBytes(), 2);

  EXPECT_EQ(photos.groups({"photos"}, Policy::rename, true)[0].remoteName, "Photos 2");
  EXPECT_EQ(photos.groups({"photos"}, Policy::rename, false)[0].remoteName, "Photos");
  EXPECT_TRUE(photos.groups({"PHOTOS"}, Policy::skip, true).empty());

  // Two selected files with one name, from different folders.
  const Plan twins{{{FileURL::fileURL("/one/a.txt"), "a.txt", 1, false}, {FileURL::fileURL("/two/a.txt"), "a.txt", 2, false}}, {}};
  const auto names = [](const std::vector<Group>& groups) {
    std::vector<std::string> result;
    for (const auto& g : groups) result.push_back(g.remoteName);
    return result;
  };
  EXPECT_EQ(names(twins.groups({}, Policy::rename, false)), (std::vector<std::string>{"a.txt", "a 2.txt"}));
  EXPECT_EQ(names(twins.groups({}, Policy::ask, false)), (std::vector<std::string>{"a.txt", "a 2.txt"}));
  EXPECT_EQ(names(twins.groups({}, Policy::overwrite, false)), (std::vector<std::string>{"a.txt", "a.txt"}));
  EXPECT_EQ(names(twins.groups({}, Policy::skip, false)), (std::vector<std::string>{"a.txt"}));

  // Items before the first top-level item belong to no group.
  const Plan headless{{{FileURL::fileURL("/s/d/x"), "d/x", 1, false}, {FileURL::fileURL("/s/b"), "b", 1, false}}, {}};
  EXPECT_EQ(names(headless.groups({}, Policy::rename, false)), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(Plan{}.groups({"x"}, Policy::rename, false).empty());
}

TEST(RemoteCollisionResolver, ResolvesNamesByPolicyCaseAndCanonicalEquivalence) {
  const std::string composed = "Caf\xC3\xA9.txt";     // é as one code point
  const std::string decomposed = "Cafe\xCC\x81.txt";  // e + combining acute
  struct Case {
    std::string name;
    std::set<std::string> existing;
    Policy policy;
    bool caseInsensitive;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"a.txt", {"a.txt", "a 2.txt"}, Policy::rename, false, "a 3.txt"},
      {"a.txt", {"a.txt", "a 2.txt"}, Policy::ask, false, "a 3.txt"},
      {"a.txt", {"a.txt", "a 2.txt"}, Policy::skip, false, std::nullopt},
      {"a.txt", {"a.txt", "a 2.txt"}, Policy::overwrite, false, "a.txt"},
      {"b.txt", {"a.txt"}, Policy::skip, false, "b.txt"},
      {"A.TXT", {"a.txt", "A 2.txt"}, Policy::rename, true, "A 3.TXT"},
      {"A.TXT", {"a.txt"}, Policy::rename, false, "A.TXT"},
      {composed, {decomposed}, Policy::rename, false, "Caf\xC3\xA9 2.txt"},
      {decomposed, {composed}, Policy::skip, false, std::nullopt},
      {"\xC3\x89T\xC3\x89", {"\xC3\xA9t\xC3\xA9"}, Policy::rename, true, "\xC3\x89T\xC3\x89 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RemoteCollisionResolver::resolve(c.name, c.existing, c.policy, c.caseInsensitive), c.expected);
  }
}

TEST(RemoteSourcePlanner, RenamedPutsTheNumberBeforeTheExtension) {
  const std::map<std::pair<std::string, std::int64_t>, std::string> cases = {
      {{"Report.pdf", 2}, "Report 2.pdf"}, {{"archive.tar.gz", 3}, "archive.tar 3.gz"},
      {{"Makefile", 2}, "Makefile 2"},     {{".env", 2}, ".env 2"},
      {{"x", 1}, "x"},                     {{"x", -5}, "x"},
      {{"notes.", 2}, "notes. 2"},         {{"..env", 2}, "..env 2"},
      {{"v1. final", 2}, "v1. final 2"},   {{"a.b", 10}, "a 10.b"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(renamed(input.first, input.second), expected) << input.first;
}

TEST(RemoteSourcePlanner, ItemPathPiecesAndSaturatingTotals) {
  const Item y{FileURL::fileURL("/p/y.jpg"), "Photos/2024/y.jpg", 1, false};
  EXPECT_EQ(y.relativeDirectory(), "Photos/2024");
  EXPECT_EQ(y.name(), "y.jpg");
  const Item top{FileURL::fileURL("/p"), "Photos", 0, true};
  EXPECT_EQ(top.relativeDirectory(), "");
  EXPECT_EQ(top.name(), "Photos");
  EXPECT_EQ((Item{{}, "", 0, false}).name(), "");
  // Relative paths compare by canonical equivalence.
  EXPECT_EQ((Item{FileURL::fileURL("/p"), "Caf\xC3\xA9/y", 1, false}), (Item{FileURL::fileURL("/p"), "Cafe\xCC\x81/y", 1, false}));
  EXPECT_NE((Item{FileURL::fileURL("/p"), "a", 1, false}), (Item{FileURL::fileURL("/p"), "a", 2, false}));

  constexpr auto huge = std::numeric_limits<std::int64_t>::max() - 1;
  const Plan plan{{{FileURL::fileURL("/a"), "a", huge, false}, {FileURL::fileURL("/b"), "b", huge, false}}, {}};
  EXPECT_EQ(plan.totalBytes(), std::numeric_limits<std::int64_t>::max());
}
