/*
 * Turns the mount table's text into volume URLs, and looks up single items and folders on request.
 * mountedVolumeURLs() reads the table and hands it to visibleMountPoints(), which splits each line
 * with fields(), decodes the mount point with unescape() and drops it if isHidden() says so. The
 * browser stores only the table's path, so each call reads the current state.
 */
#include "Platform/Files/VolumeBrowser.hpp"

#include <algorithm>
#include <array>

#include <sys/stat.h>

#include "Platform/Core/Path.hpp"
#include "Platform/Files/DirectoryReader.hpp"
#include "Platform/Files/FileData.hpp"

namespace orvane::platform {
namespace {

constexpr std::array<std::string_view, 24> pseudoFileSystems{
    "proc",      "sysfs",    "devtmpfs",   "devpts",   "cgroup",     "cgroup2",  "securityfs", "pstore",
    "debugfs",   "tracefs",  "configfs",   "fusectl",  "mqueue",     "hugetlbfs", "bpf",       "binfmt_misc",
    "autofs",    "efivarfs", "rpc_pipefs", "nsfs",     "selinuxfs",  "ramfs",    "fuse.gvfsd-fuse", "fuse.portal",
};

constexpr std::array<std::string_view, 4> systemFolders{"/proc", "/sys", "/dev", "/run"};

constexpr std::size_t maximumMountInfoBytes = 8 << 20;
// 65,536 entries; topLevelContents() returns the list cut off there instead of failing.
constexpr std::size_t maximumEntries = 1 << 16;

// Decodes the \ooo escapes mountinfo uses for space, tab, newline and backslash.
std::string unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A backslash without three octal digits after it is copied as it stands. For \040 the digits
    // give 0 << 6 | 4 << 3 | 0 = 32, a space.
    if (field[i] == '\\' && i + 3 < field.size() &&
        std::all_of(field.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    field.begin() + static_cast<std::ptrdiff_t>(i) + 4, [](char c) { return c >= '0' && c <= '7'; })) {
      out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Runs of spaces count as one separator. The views point into the caller's text, which must
// outlive them.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  while (!line.empty()) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const auto end = line.find(' ');
    out.push_back(line.substr(0, end));
    if (end == std::string_view::npos) break;
    line.remove_prefix(end);
  }
  return out;
}

// The slash test keeps whole names apart: /dev/shm is hidden, /devices is not. Indexing at
// folder.size() is within bounds because the equal case was taken first.
bool isHidden(const std::string& mountPoint, std::string_view fileSystem) {
  if (std::ranges::find(pseudoFileSystems, fileSystem) != pseudoFileSystems.end()) return true;
  for (const auto folder : systemFolders)
    if (mountPoint == folder || (mountPoint.starts_with(folder) && mountPoint[folder.size()] == '/')) return true;
  return mountPoint.find("/.") != std::string::npos;
}

}  // namespace

std::vector<std::string> visibleMountPoints(std::string_view mountInfo, std::size_t maximumVolumes) {
  std::vector<std::string> points;
  while (!mountInfo.empty() && points.size() < maximumVolumes) {
    const auto newline = mountInfo.find('\n');
    const std::string_view line = mountInfo.substr(0, newline);
    mountInfo = newline == std::string_view::npos ? std::string_view{} : mountInfo.substr(newline + 1);
    // id parent major:minor root mount-point options [optional...] - fstype source super-options
    const auto f = fields(line);
    // The number of optional fields varies, so the file system type is found as the field after
    // the lone "-", not by a fixed position. In "36 35 8:1 / /mnt/my\040disk rw - ext4 /dev/sda1
    // rw", f[4] decodes to "/mnt/my disk" and the type is ext4. Lines without these parts are
    // skipped and do not count towards the limit.
    const auto separator = std::ranges::find(f, std::string_view("-"));
    if (f.size() < 5 || separator == f.end() || separator + 1 == f.end()) continue;
    std::string point = unescape(f[4]);
    if (point.empty() || point.front() != '/') continue;
    if (isHidden(point, *(separator + 1))) continue;
    points.push_back(std::move(point));
  }
  return points;
}

LocalVolumeBrowser::LocalVolumeBrowser(std::string mountInfoPath) : mountInfoPath_(std::move(mountInfoPath)) {}

std::optional<std::vector<FileURL>> LocalVolumeBrowser::mountedVolumeURLs() const {
  const auto text = file::readStart(mountInfoPath_, maximumMountInfoBytes);
  if (!text) return std::nullopt;
  std::vector<FileURL> volumes;
  for (const auto& point : visibleMountPoints(*text)) volumes.push_back(FileURL::fileURL(point, true));
  return volumes;
}

std::optional<ResourceValues> LocalVolumeBrowser::resourceValues(const FileURL& url) const {
  struct stat st {};
  // lstat describes a link itself, so a link to a folder reports isDirectory false and
  // isSymbolicLink true.
  if (::lstat(url.path.c_str(), &st) != 0) return std::nullopt;
  return ResourceValues{S_ISDIR(st.st_mode), S_ISLNK(st.st_mode), true};
}

std::optional<std::vector<FileURL>> LocalVolumeBrowser::topLevelContents(const FileURL& folder) const {
  FileDescriptor opened = openFolder(folder.path, true);
  if (!opened.isValid()) return std::nullopt;
  DirectoryReader reader(std::move(opened), folder.path);
  std::vector<FileURL> entries;
  while (const auto entry = reader.nextOrFailure()) {
    if (entries.size() >= maximumEntries) break;
    // Hidden names are dropped after the limit check and do not count towards it.
    if (entry->name.front() == '.') continue;
    entries.push_back(FileURL::fileURL(path::appendingComponent(folder.path, entry->name),
                                       entry->type == DirectoryReader::EntryType::directory));
  }
  return entries;
}

}  // namespace orvane::platform
