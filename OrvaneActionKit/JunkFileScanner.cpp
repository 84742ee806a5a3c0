#include "OrvaneActionKit/JunkFileScanner.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <set>

#include "Platform/Core/Collation.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Files/DirectoryWalk.hpp"
#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Process/Task.hpp"
#include "Platform/System/UniformType.hpp"

namespace orvane {
namespace {

using platform::FileURL;
using EntryType = platform::DirectoryReader::EntryType;

// Folders the system keeps for itself: never entered, never reported.
bool isProtectedFolderName(std::string_view name) {
  static const std::set<std::string_view> names{".Trash",     ".Trashes",  ".Spotlight-V100", ".fseventsd",
                                                ".DocumentRevisions-V100", ".TemporaryItems", "$RECYCLE.BIN"};
  return names.contains(name);
}

// A folder the file manager shows as one item, judged by its extension.
bool isPackageName(std::string_view name) {
  const auto extension = platform::path::extension(name);
  if (extension.empty()) return false;
  const auto type = platform::UniformType::fromFilenameExtension(extension);
  return type && type->conforms(platform::UniformType::package());
}

std::int64_t allocatedSize(const struct stat& info) { return static_cast<std::int64_t>(info.st_blocks) * 512; }

std::int64_t saturatingAdd(std::int64_t sum, std::int64_t value) {
  return value > std::numeric_limits<std::int64_t>::max() - sum ? std::numeric_limits<std::int64_t>::max()
                                                                 : sum + value;
}

// The disk space of everything inside the junk folder `name` in the open
// folder `parent`. Folders themselves add nothing (the target system gives
// them no size), links add nothing and are not followed, packages inside are
// not entered, and what cannot be read is passed over silently.
std::int64_t folderSize(int parent, std::string_view name, const std::stop_token& stop) {
  const platform::FileDescriptor folder(
      platform::openBeneath(parent, std::string(name), O_RDONLY | O_DIRECTORY | O_NONBLOCK, false));
  if (!folder.isValid()) return 0;
  std::int64_t sum = 0;
  platform::DirectoryWalk walk(folder.get(), {.statusOfEach = true});
  while (const auto* entry = walk.next()) {
    platform::checkCancellation(stop);
    const struct stat& info = *walk.status();
    if (S_ISLNK(info.st_mode)) continue;
    if (S_ISDIR(info.st_mode)) {
      if (isPackageName(entry->name)) walk.skipDescendants();
      continue;
    }
    sum = saturatingAdd(sum, allocatedSize(info));
  }
  return sum;
}

// Standardized, one per path, shortest first, and none inside another.
std::vector<FileURL> preparedRoots(const std::vector<FileURL>& roots) {
  std::vector<FileURL> unique;
  std::set<std::string> seen;
  for (const auto& root : roots) {
    FileURL standardized = root.standardized();
    if (seen.insert(standardized.path).second) unique.push_back(std::move(standardized));
  }
  std::stable_sort(unique.begin(), unique.end(),
                   [](const FileURL& a, const FileURL& b) { return a.path.size() < b.path.size(); });
  std::vector<FileURL> kept;
  for (auto& root : unique) {
    const bool nested = std::any_of(kept.begin(), kept.end(), [&](const FileURL& outer) {
      const std::string prefix = outer.path.ends_with('/') ? outer.path : outer.path + '/';
      return root.path == outer.path || root.path.starts_with(prefix);
    });
    if (!nested) kept.push_back(std::move(root));
  }
  return kept;
}

class Walk {
 public:
  Walk(JunkFileScanReport& report, const std::stop_token& stop,
       const std::function<void(const JunkFileScanProgress&)>& onProgress)
      : report_(report), stop_(stop), onProgress_(onProgress) {}

  // Walks the folder `root`, already open as `rootDescriptor`.
  void walk(int rootDescriptor, const std::string& root) {
    platform::DirectoryWalk walk(rootDescriptor, {.reportsFolders = true});
    while (const auto* entry = walk.next()) {
      switch (entry->event) {
        case platform::DirectoryWalk::Event::item:
          visit(walk, *entry, root);
          break;
        case platform::DirectoryWalk::Event::folderEntered:
          ++progress_.foldersVisited;
          if (onProgress_) onProgress_(progress_);
          break;
        case platform::DirectoryWalk::Event::unreadableFolder:
          ++report_.inaccessibleItemCount;  // a folder that cannot be opened or read to the end
          break;
        case platform::DirectoryWalk::Event::folderDone:
          break;
      }
    }
  }

 private:
  void visit(platform::DirectoryWalk& walk, const platform::DirectoryWalk::Entry& entry, const std::string& root) {
    platform::checkCancellation(stop_);
    const std::string_view name = entry.name;
    EntryType type = entry.type;
    const struct stat* info = nullptr;
    // Only junk names need their sizes; other items go by the listing's type.
    const bool mayBeJunkFile = type != EntryType::directory && JunkFileScanner::kindForFileName(name).has_value();
    if (type == EntryType::unknown || mayBeJunkFile) {
      info = walk.status();
      if (info == nullptr) {
        ++report_.inaccessibleItemCount;
        return;
      }
      type = entry.type;  // now as the status says
    }
    if (type == EntryType::directory) {
      // Protected folders and packages are passed over; a junk folder is
      // one candidate of the size of all it holds.
      if (isProtectedFolderName(name) || isPackageName(name)) return walk.skipDescendants();
      if (const auto kind = JunkFileScanner::kindForDirectoryName(name)) {
        walk.skipDescendants();
        const auto size = folderSize(entry.folderDescriptor, name, stop_);
        add({FileURL{platform::path::appendingComponent(root, entry.relativePath()), true}, *kind, size, true});
      }
      return;
    }
    if (type != EntryType::regular) return;  // links, devices, sockets, FIFOs
    if (const auto kind = JunkFileScanner::kindForFileName(name))
      add({FileURL{platform::path::appendingComponent(root, entry.relativePath()), false}, *kind,
           allocatedSize(*info), false});
  }

  void add(JunkFileCandidate candidate) {
    progress_.byteCount = saturatingAdd(progress_.byteCount, candidate.byteCount);
    ++progress_.candidateCount;
    report_.candidates.push_back(std::move(candidate));
  }

  JunkFileScanReport& report_;
  const std::stop_token& stop_;
  const std::function<void(const JunkFileScanProgress&)>& onProgress_;
  JunkFileScanProgress progress_;
};

constexpr std::string_view notAFolder = "not a folder";
constexpr std::string_view aSymbolicLink = "a symbolic link (links are not followed)";
constexpr std::string_view aPackage = "a package (packages are not entered)";

// The root open as a folder, or an invalid descriptor and `whyNot` when it is
// not a plain folder: missing, unreadable, a file, a symbolic link or a
// package.
platform::FileDescriptor openRoot(const std::string& path, std::string& whyNot) {
  if (isPackageName(platform::path::lastComponent(path))) {
    whyNot = aPackage;
    return platform::FileDescriptor();
  }
  platform::FileDescriptor folder = platform::openFolder(path, false);
  if (folder.isValid()) return folder;
  const int code = errno;
  struct stat info {};
  // A link, followed or not, and a file both give ENOTDIR here.
  if (code == ENOTDIR && ::lstat(path.c_str(), &info) == 0)
    whyNot = S_ISLNK(info.st_mode) ? aSymbolicLink : notAFolder;
  else
    whyNot = std::strerror(code);
  return folder;
}

}  // namespace

std::string_view JunkFileScanner::kindDescription(JunkFileKind kind) {
  struct Row {
    JunkFileKind kind;
    std::string_view words;
  };
  static constexpr std::array<Row, 4> rows{{{JunkFileKind::finderMetadata, "Finder metadata"},
                                            {JunkFileKind::appleDouble, "AppleDouble"},
                                            {JunkFileKind::archiveMetadata, "archive metadata"},
                                            {JunkFileKind::windowsMetadata, "Windows metadata"}}};
  static_assert(rowsFollowCases(rows, &Row::kind));
  return rows[static_cast<std::size_t>(kind)].words;
}

std::optional<JunkFileKind> JunkFileScanner::kindForFileName(std::string_view name) {
  if (name == ".DS_Store") return JunkFileKind::finderMetadata;
  if (name.starts_with("._")) return JunkFileKind::appleDouble;
  // Only ASCII names can lower-case to these, so the costly Unicode mapping
  // runs for plausible names alone.
  if (name.size() == 9 || name.size() == 11) {
    const auto lowered = platform::text::lowercased(name);
    if (lowered == "thumbs.db" || lowered == "ehthumbs.db" || lowered == "desktop.ini")
      return JunkFileKind::windowsMetadata;
  }
  return std::nullopt;
}

std::optional<JunkFileKind> JunkFileScanner::kindForDirectoryName(std::string_view name) {
  if (name == ".AppleDouble") return JunkFileKind::appleDouble;
  if (name == "__MACOSX") return JunkFileKind::archiveMetadata;
  return std::nullopt;
}

JunkFileScanReport JunkFileScanner::scan(const std::vector<FileURL>& roots, std::stop_token stop,
                                         const std::function<void(const JunkFileScanProgress&)>& onProgress) {
  JunkFileScanReport report;
  Walk walk(report, stop, onProgress);
  for (const auto& root : preparedRoots(roots)) {
    platform::checkCancellation(stop);
    std::string whyNot;
    const auto rootFolder = openRoot(root.path, whyNot);
    if (!rootFolder.isValid()) {
      ++report.skippedRootCount;
      report.skippedRoots.push_back({root, std::move(whyNot)});
      continue;
    }
    walk.walk(rootFolder.get(), root.path);
  }
  std::stable_sort(report.candidates.begin(), report.candidates.end(),
                   [](const JunkFileCandidate& a, const JunkFileCandidate& b) {
                     return platform::collation::localizedStandardCompare(a.url.path, b.url.path) < 0;
                   });
  return report;
}

}  // namespace orvane

std::size_t std::hash<orvane::JunkFileCandidate>::operator()(const orvane::JunkFileCandidate& c) const noexcept {
  std::size_t h = std::hash<std::string>()(c.url.path);
  for (const std::size_t part : {std::size_t{c.url.isDirectory}, static_cast<std::size_t>(c.kind),
                                 std::hash<std::int64_t>()(c.byteCount), std::size_t{c.isDirectory}})
    h = h * 1000003 ^ part;
  return h;
}
