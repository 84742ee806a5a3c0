/*
 * Builds the set of folders to watch by a rule that takes its folder listing as a function, and
 * supplies that function from the live file system by way of a VolumeBrowser.
 */
#include "OrvaneActionKit/FinderMonitoringPolicy.hpp"

namespace orvane::FinderMonitoringPolicy {

using platform::FileURL;

const FileURL& systemRoot() {
  static const FileURL root = FileURL::fileURL("/", true).standardized();
  return root;
}

std::set<FileURL> monitoredDirectoryURLs(
    const std::vector<FileURL>& mountedVolumes,
    const std::function<std::vector<FileURL>(const FileURL&)>& topLevelDirectories) {
  // Seeded with the root, so the result is never empty.
  std::set<FileURL> result{systemRoot()};
  for (const auto& volume : mountedVolumes) {
    // Standardized before the comparison, so another spelling of the root path is still recognised
    // and skipped.
    const FileURL standardized = volume.standardized();
    // The root volume's own top level is not listed: the root covers it.
    if (standardized.path == systemRoot().path) continue;
    for (const auto& folder : topLevelDirectories(standardized)) result.insert(folder.standardized());
  }
  return result;
}

std::set<FileURL> liveMonitoredDirectoryURLs(const platform::VolumeBrowser& fileManager) {
  const auto volumes = fileManager.mountedVolumeURLs();
  auto listTopLevel = [&fileManager](const FileURL& volume) {
    std::vector<FileURL> folders;
    const auto volumeValues = fileManager.resourceValues(volume);
    if (!volumeValues) return folders;
    // Only an explicit false rejects the volume.
    if (volumeValues->volumeIsBrowsable == false) return folders;
    const auto entries = fileManager.topLevelContents(volume);
    if (!entries) return folders;
    for (const auto& entry : *entries) {
      const auto values = fileManager.resourceValues(entry);
      if (!values) continue;
      // An unknown directory value counts as not a folder, an unknown link value as not a link.
      if (values->isDirectory.value_or(false) && !values->isSymbolicLink.value_or(false)) folders.push_back(entry);
    }
    return folders;
  };
  // If the volume list cannot be had, the root alone is watched.
  return monitoredDirectoryURLs(volumes.value_or(std::vector<FileURL>{}), listTopLevel);
}

}  // namespace orvane::FinderMonitoringPolicy
