#pragma once
// The folders the file manager is asked to watch for the extension: the
// file-system root, and optionally the top-level folders of every other
// mounted volume.
#include <functional>
#include <set>
#include <vector>

#include "Platform/Core/FileURL.hpp"
#include "Platform/Files/VolumeBrowser.hpp"

namespace orvane::FinderMonitoringPolicy {

// The standardized directory URL of "/".
const platform::FileURL& systemRoot();

// The root plus, for every volume other than the root, the folders that
// `topLevelDirectories` gives for it; every URL standardized, duplicates folded.
std::set<platform::FileURL> monitoredDirectoryURLs(
    const std::vector<platform::FileURL>& mountedVolumes,
    const std::function<std::vector<platform::FileURL>(const platform::FileURL&)>& topLevelDirectories);

// The same from the live volume list: each browsable volume contributes its
// top-level folders that are neither hidden nor symbolic links. Never fails:
// unreadable volumes and entries are left out.
std::set<platform::FileURL> liveMonitoredDirectoryURLs(const platform::VolumeBrowser& fileManager);

}  // namespace orvane::FinderMonitoringPolicy
