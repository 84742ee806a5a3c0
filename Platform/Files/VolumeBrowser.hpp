#pragma once
// What the file manager's side needs to know about mounted volumes: the list
// of volumes, the top level of each, and three resource properties per item.
// The production browser reads /proc/self/mountinfo and the file system.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/FileURL.hpp"

namespace orvane::platform {

// Each property is absent when the file system does not say.
struct ResourceValues {
  std::optional<bool> isDirectory;
  std::optional<bool> isSymbolicLink;
  std::optional<bool> volumeIsBrowsable;
};

class VolumeBrowser {
 public:
  virtual ~VolumeBrowser() = default;
  // The mounted volumes other than hidden ones; absent when they cannot be read.
  virtual std::optional<std::vector<FileURL>> mountedVolumeURLs() const = 0;
  // The item's properties, or absent when they cannot be read.
  virtual std::optional<ResourceValues> resourceValues(const FileURL& url) const = 0;
  // The folder's direct entries without hidden ones (names beginning with
  // "."), in listing order; absent when the folder cannot be listed.
  virtual std::optional<std::vector<FileURL>> topLevelContents(const FileURL& folder) const = 0;
};

// The mount points of a mountinfo text (see proc(5)), in order, with octal
// escapes (\040 for a space) decoded, leaving out hidden volumes: kernel and
// pseudo file systems, and anything mounted under /proc, /sys, /dev or /run
// or below a hidden folder. At most `maximumVolumes` are returned.
std::vector<std::string> visibleMountPoints(std::string_view mountInfo, std::size_t maximumVolumes = 4096);

class LocalVolumeBrowser final : public VolumeBrowser {
 public:
  explicit LocalVolumeBrowser(std::string mountInfoPath = "/proc/self/mountinfo");

  std::optional<std::vector<FileURL>> mountedVolumeURLs() const override;
  std::optional<ResourceValues> resourceValues(const FileURL& url) const override;
  std::optional<std::vector<FileURL>> topLevelContents(const FileURL& folder) const override;

 private:
  std::string mountInfoPath_;
};

}  // namespace orvane::platform
