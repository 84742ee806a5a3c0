/*
 * Checks which directories are chosen for monitoring: the root, plus the top-level folders of the
 * other mounted volumes. The first tests pass volumes and a listing function directly, which
 * isolates path standardizing and merging. The later ones go through a volume browser, first a
 * table-driven fake that records what was listed, then the real machine.
 */
#include <gtest/gtest.h>

#include <map>

#include "OrvaneActionKit/FinderMonitoringPolicy.hpp"

using namespace orvane;
using platform::FileURL;

namespace {

FileURL folder(const char* path) { return FileURL::fileURL(path, true); }

// A file system described by a table: volumes, listings and properties.
struct FakeVolumes : platform::VolumeBrowser {
  // Empty means the mount list could not be read, which differs from a list with no volumes in it.
  std::optional<std::vector<FileURL>> volumes;
  std::map<std::string, std::vector<FileURL>> listings;  // absent: cannot be listed
  std::map<std::string, platform::ResourceValues> values;  // absent: cannot be read
  // Mutable because the listing method is const; it lets a test prove which volumes were left
  // alone.
  mutable std::vector<std::string> listed;

  std::optional<std::vector<FileURL>> mountedVolumeURLs() const override { return volumes; }
  std::optional<platform::ResourceValues> resourceValues(const FileURL& url) const override {
    const auto it = values.find(url.path);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::vector<FileURL>> topLevelContents(const FileURL& url) const override {
    // Recorded before the lookup, so a listing that fails still shows up as attempted.
    listed.push_back(url.path);
    const auto it = listings.find(url.path);
    if (it == listings.end()) return std::nullopt;
    return it->second;
  }
};

// The third value is left unset here, and volumes described this way are still listed; the
// explicit false given to /mnt/private is what keeps that one out.
const platform::ResourceValues directory{true, false, std::nullopt};
const platform::ResourceValues symbolicLink{false, true, std::nullopt};
const platform::ResourceValues file{false, false, std::nullopt};

}  // namespace

TEST(FinderMonitoringPolicy, RootAloneWithoutOtherVolumes) {
  EXPECT_EQ(FinderMonitoringPolicy::systemRoot(), folder("/"));
  auto never = [](const FileURL&) -> std::vector<FileURL> {
    ADD_FAILURE() << "the root volume is not listed";
    return {};
  };
  EXPECT_EQ(FinderMonitoringPolicy::monitoredDirectoryURLs({}, never), std::set{folder("/")});
  // Both spellings standardize to "/", so they count as the root and must not trigger a listing.
  EXPECT_EQ(FinderMonitoringPolicy::monitoredDirectoryURLs({folder("/."), folder("//")}, never), std::set{folder("/")});
}

TEST(FinderMonitoringPolicy, VolumesContributeTheirStandardizedTopLevelFolders) {
  auto list = [](const FileURL& volume) {
    if (volume.path == "/mnt/a") return std::vector{folder("/mnt/a/Photos/"), folder("/mnt/a/./Docs")};
    return std::vector{folder("/mnt/a/Photos")};  // the same folder through a second volume URL
  };
  // Three folders are reported, but Photos comes twice and merges in the set. The volumes
  // themselves are not part of the result.
  EXPECT_EQ(FinderMonitoringPolicy::monitoredDirectoryURLs({folder("/mnt/a/"), folder("/mnt/b")}, list),
            (std::set{folder("/"), folder("/mnt/a/Photos"), folder("/mnt/a/Docs")}));
}

TEST(FinderMonitoringPolicy, LiveListingKeepsOnlyPlainFoldersOfBrowsableVolumes) {
  FakeVolumes fs;
  // /mnt/unread has no properties and /mnt/broken has no listing, which gives one volume for each
  // kind of failure.
  fs.volumes = {folder("/"), folder("/mnt/a"), folder("/mnt/broken"), folder("/mnt/private"), folder("/mnt/unread")};
  fs.values = {{"/", directory},
               {"/mnt/a", directory},
               {"/mnt/broken", directory},
               {"/mnt/private", platform::ResourceValues{true, false, false}},
               {"/mnt/a/Folder", directory},
               {"/mnt/a/Link", symbolicLink},
               {"/mnt/a/file.txt", file},
               {"/mnt/a/Unknown", platform::ResourceValues{}}};
  // Hidden entries are already left out by the listing; an unreadable entry is skipped.
  fs.listings = {{"/mnt/a",
                  {folder("/mnt/a/Folder"), folder("/mnt/a/Link"), FileURL::fileURL("/mnt/a/file.txt"),
                   folder("/mnt/a/Gone"), folder("/mnt/a/Unknown")}},
                 {"/mnt/private", {folder("/mnt/private/X")}}};
  // Gone has no properties and Unknown has only unset ones; neither is known to be a directory, so
  // both are dropped along with the link and the file.
  EXPECT_EQ(FinderMonitoringPolicy::liveMonitoredDirectoryURLs(fs), (std::set{folder("/"), folder("/mnt/a/Folder")}));
  // The unbrowsable and unreadable volumes were never listed; the broken one failed to list.
  EXPECT_EQ(fs.listed, (std::vector<std::string>{"/mnt/a", "/mnt/broken"}));

  fs.volumes.reset();
  // Failing to read the mount list still leaves the root monitored.
  EXPECT_EQ(FinderMonitoringPolicy::liveMonitoredDirectoryURLs(fs), std::set{folder("/")});
}

TEST(FinderMonitoringPolicy, LiveListingOfThisMachineAlwaysHoldsTheRoot) {
  const auto urls = FinderMonitoringPolicy::liveMonitoredDirectoryURLs(platform::LocalVolumeBrowser());
  // Other volumes differ between machines, so only the root can be asserted.
  EXPECT_TRUE(urls.contains(FinderMonitoringPolicy::systemRoot()));
}
