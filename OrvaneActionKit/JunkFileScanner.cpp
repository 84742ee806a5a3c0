#include "OrvaneActionKit/JunkFileScanner.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <set>

#include "Platform/Collation.hpp"
#include "Platform/DirectoryReader.hpp"
#include "Platform/DirectoryWalk.hpp"  // openBeneath
#include "Platform/FileDescriptor.hpp"
#include "Platform/Path.hpp"
#include "Platform/Task.hpp"
#include "Platform/Text.hpp"
#include "Platform/UniformType.hpp"

namespace orvane {
namespace {

using platform::DirectoryReader;
using platform::FileURL;
using EntryType = DirectoryReader::EntryType;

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

// What the file system says about one item, without following a link.
struct ItemValues {
  EntryType type;
  std::int64_t allocatedSize;
};

std::optional<ItemValues> itemValues(int folderDescriptor, const char* name) {
  struct stat info {};
  if (::fstatat(folderDescriptor, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  const EntryType type = S_ISREG(info.st_mode)   ? EntryType::regular
                         : S_ISDIR(info.st_mode) ? EntryType::directory
                         : S_ISLNK(info.st_mode) ? EntryType::symbolicLink
                                                 : EntryType::other;
  return ItemValues{type, static_cast<std::int64_t>(info.st_blocks) * 512};
}

std::int64_t saturatingAdd(std::int64_t sum, std::int64_t value) {
  return value > std::numeric_limits<std::int64_t>::max() - sum ? std::numeric_limits<std::int64_t>::max()
                                                                 : sum + value;
}

// Opens the folder `relativePath` beneath the open root with no symbolic
// link anywhere on the way, so a folder swapped for a link mid-walk is
// refused rather than followed out of the tree.
platform::DirectoryReader openFolder(int rootDescriptor, const std::string& root, const std::string& relativePath) {
  platform::FileDescriptor folder(
      platform::openBeneath(rootDescriptor, relativePath, O_RDONLY | O_DIRECTORY | O_NONBLOCK, false));
  return platform::DirectoryReader(std::move(folder), platform::path::appendingComponent(root, relativePath));
}

std::string joined(const std::string& relativeFolder, std::string_view name) {
  return relativeFolder.empty() ? std::string(name) : relativeFolder + "/" + std::string(name);
}

// The disk space of everything inside the junk folder `relativePath`.
// Folders themselves add nothing (the target system gives them no size),
// links add nothing and are not followed, packages inside are not entered,
// and what cannot be read is passed over silently.
std::int64_t folderSize(int rootDescriptor, const std::string& root, const std::string& relativePath,
                        const std::stop_token& stop) {
  std::int64_t sum = 0;
  std::vector<std::string> pending{relativePath};
  while (!pending.empty()) {
    platform::checkCancellation(stop);
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    try {
      auto reader = openFolder(rootDescriptor, root, folder);
      while (const auto entry = reader.next()) {
        const std::string name(entry->name);
        const auto values = itemValues(reader.descriptor(), name.c_str());
        if (!values) continue;
        if (values->type == EntryType::symbolicLink) continue;
        if (values->type == EntryType::directory) {
          if (!isPackageName(name)) pending.push_back(joined(folder, name));
          continue;
        }
        sum = saturatingAdd(sum, values->allocatedSize);
      }
    } catch (const platform::FileError&) {
      // Unreadable parts of a junk folder do not count as inaccessible items.
    }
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
    std::vector<std::string> pending{""};  // relative to the root
    while (!pending.empty()) {
      const std::string folder = std::move(pending.back());
      pending.pop_back();
      try {
        auto reader = openFolder(rootDescriptor, root, folder);
        while (const auto entry = reader.next())
          visit(rootDescriptor, root, reader.descriptor(), folder, entry->name, entry->type, pending);
      } catch (const platform::FileError&) {
        ++report_.inaccessibleItemCount;  // a folder that cannot be opened or read to the end
      }
      ++progress_.foldersVisited;
      if (onProgress_) onProgress_(progress_);
    }
  }

 private:
  void visit(int rootDescriptor, const std::string& root, int folderDescriptor, const std::string& folder,
             std::string_view name, EntryType listedType, std::vector<std::string>& pending) {
    platform::checkCancellation(stop_);
    const std::string nameText(name);
    EntryType type = listedType;
    std::optional<ItemValues> values;
    // Only junk names need their sizes; other items go by the listing's type.
    const bool mayBeJunkFile = type != EntryType::directory && JunkFileScanner::kindForFileName(name).has_value();
    if (type == EntryType::unknown || mayBeJunkFile) {
      values = itemValues(folderDescriptor, nameText.c_str());
      if (!values) {
        ++report_.inaccessibleItemCount;
        return;
      }
      type = values->type;
    }
    if (type == EntryType::directory) {
      if (isProtectedFolderName(name) || isPackageName(name)) return;
      std::string relativePath = joined(folder, name);
      if (const auto kind = JunkFileScanner::kindForDirectoryName(name)) {
        const auto size = folderSize(rootDescriptor, root, relativePath, stop_);
        add({FileURL{platform::path::appendingComponent(root, relativePath), true}, *kind, size, true});
        return;
      }
      pending.push_back(std::move(relativePath));
      return;
    }
    if (type != EntryType::regular) return;  // links, devices, sockets, FIFOs
    if (const auto kind = JunkFileScanner::kindForFileName(name))
      add({FileURL{platform::path::appendingComponent(root, joined(folder, name)), false}, *kind,
           values->allocatedSize, false});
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
  platform::FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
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
