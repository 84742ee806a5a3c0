// Mounted volumes and their top level, as the file manager's side lists them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Core/FileURL.hpp"
#include "Platform/Files/VolumeBrowser.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane::platform;
namespace fs = std::filesystem;
using TemporaryFolder = orvane::testing::TemporaryDirectory;

TEST(VolumeBrowser, MountInfoGivesVisibleMountPoints) {
  const std::string mountInfo =
      "22 1 0:21 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "23 22 0:22 / /proc rw - proc proc rw\n"
      "24 22 0:23 / /sys rw - sysfs sysfs rw\n"
      "25 22 0:24 / /run/user/1000 rw - tmpfs tmpfs rw\n"
      "26 22 8:17 / /media/a/My\\040Disk rw shared:5 master:2 - vfat /dev/sdb1 rw\n"
      "27 22 0:40 / /home/a/.cache/x rw - fuse x rw\n"
      "garbage line\n"
      "28 22 8:18 / /mnt/data rw - ext4 /dev/sdb2 rw";
  // "\040" is an octal escape for a space. The system mounts, the one beneath a dot folder and the
  // malformed line are left out, while the last line counts although no newline ends it.
  EXPECT_EQ(visibleMountPoints(mountInfo), (std::vector<std::string>{"/", "/media/a/My Disk", "/mnt/data"}));
  // The second argument caps the result: three mount points qualify, two are returned.
  EXPECT_EQ(visibleMountPoints(mountInfo, 2).size(), 2u);
}

TEST(VolumeBrowser, TopLevelContentsSkipHiddenNamesAndReportLinks) {
  TemporaryFolder folder;
  fs::create_directory(folder.path() + "/Folder");
  fs::create_directory(folder.path() + "/.hidden");
  fs::create_directory_symlink(folder.path() + "/Folder", folder.path() + "/Link");
  folder.write("file.txt", "x");
  LocalVolumeBrowser browser;
  auto entries = browser.topLevelContents(FileURL::fileURL(folder.path(), true));
  ASSERT_TRUE(entries);
  std::vector<std::string> names;
  for (const auto& e : *entries) names.push_back(fs::path(e.path).filename());
  // Folders are listed in no fixed order. Sorting is by byte, so capitals come before "file.txt".
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Folder", "Link", "file.txt"}));
  EXPECT_EQ(browser.resourceValues(FileURL::fileURL(folder.path() + "/Link"))->isSymbolicLink, true);
  // The link leads to a folder, so false here shows that the link itself is described and not its
  // target.
  EXPECT_EQ(browser.resourceValues(FileURL::fileURL(folder.path() + "/Link"))->isDirectory, false);
  EXPECT_FALSE(browser.resourceValues(FileURL::fileURL(folder.path() + "/missing")));
  // A folder that cannot be listed gives no value, which differs from the empty list of an empty
  // folder.
  EXPECT_FALSE(browser.topLevelContents(FileURL::fileURL(folder.path() + "/missing", true)));
  // With a mount table path that does not exist there is no list at all.
  EXPECT_FALSE(LocalVolumeBrowser(folder.path() + "/no-mountinfo").mountedVolumeURLs());
}
