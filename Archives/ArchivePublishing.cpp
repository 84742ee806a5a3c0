#include "Archives/ArchivePublishing_p.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>

#include "Archives/ArchiveDestinationResolver.hpp"
#include "Archives/ArchiveServiceError.hpp"
#include "Platform/FileOperations.hpp"
#include "Platform/Path.hpp"
#include "Platform/Task.hpp"

namespace orvane::publishing {

namespace path = platform::path;
using platform::FileError;
using platform::FileURL;

namespace {

constexpr std::string_view rollbackFailurePrefix = "Merge failed and could not be fully rolled back: ";
// How often a move chooses another name after losing one to a concurrent writer.
constexpr int maximumNameRaces = 100;

const platform::FileOperations& files() { return platform::FileOperations::standard(); }

// Anything at all stands there, a dangling link included.
bool itemExists(const std::string& itemPath) {
  struct stat info {};
  return ::lstat(itemPath.c_str(), &info) == 0;
}

// A folder stands there, or a link to one (the user's own link is followed).
bool directoryExists(const std::string& itemPath) {
  struct stat info {};
  return ::stat(itemPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A staged folder, never a link to one.
bool isStagedDirectory(const std::string& itemPath) {
  struct stat info {};
  return ::lstat(itemPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool lostTheName(const FileError& error) { return error.code() == EEXIST || error.code() == ENOTEMPTY; }

// Moves `item` to `target` under coordinated writing of the target; never
// replaces anything.
void coordinatedMove(const platform::FileAccessCoordinator& coordinator, const FileURL& item, const FileURL& target) {
  coordinator.coordinateWriting(target, {}, [&](const FileURL& granted) { files().moveItem(item.path, granted.path); });
}

std::vector<std::string> entryNames(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
  if (!listing) throw FileError(FileError::Kind::systemCall, errno, "opendir", folder);
  std::vector<std::string> names;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (!entry) {
      if (errno != 0) throw FileError(FileError::Kind::systemCall, errno, "readdir", folder);
      break;
    }
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

// The wrapping folder's name: the archive's stem, or its whole name when the
// stem is no usable name ("", "." or "..", as for "...zip"), which would
// otherwise name the destination or its parent.
std::string wrappingName(const ArchiveExtractionRequest& request) {
  const std::string fileName(path::lastComponent(request.archiveURL.path));
  std::string stem = ArchiveCatalog::archiveStem(fileName);
  if (stem.empty() || stem == "." || stem == "..") return fileName;
  return stem;
}

}  // namespace

bool publishesWrapped(const std::vector<FileURL>& topLevelItems, const ArchiveExtractionRequest& request) {
  return request.alwaysWrapInFolder || topLevelItems.size() != 1;
}

std::string publishedName(const std::vector<FileURL>& topLevelItems, const ArchiveExtractionRequest& request) {
  if (publishesWrapped(topLevelItems, request)) return wrappingName(request);
  return std::string(path::lastComponent(topLevelItems.front().path));
}

std::optional<std::string> collidingPublishedName(const std::vector<FileURL>& topLevelItems,
                                                  const ArchiveExtractionRequest& request) {
  std::string name = publishedName(topLevelItems, request);
  if (itemExists(path::appendingComponent(request.destinationBase.path, name))) return name;
  return std::nullopt;
}

ArchiveCollisionPolicy resolveCollisionPolicy(ArchiveCollisionPolicy policy, const std::vector<FileURL>& topLevelItems,
                                              const ArchiveExtractionRequest& request,
                                              const CollisionCallback& onCollision) {
  if (policy != ArchiveCollisionPolicy::ask) return policy;
  const std::optional<std::string> colliding = collidingPublishedName(topLevelItems, request);
  if (!colliding) return ArchiveCollisionPolicy::ask;
  return onCollision(*colliding) == ArchiveCollisionPolicy::merge ? ArchiveCollisionPolicy::merge
                                                                  : ArchiveCollisionPolicy::keepBoth;
}

FileURL moveToFreeName(const platform::FileAccessCoordinator& coordinator, const FileURL& item, const FileURL& proposed,
                       std::set<std::string>& reserved) {
  for (int attempt = 0;; ++attempt) {
    const FileURL target = ArchiveDestinationResolver::availableURL(proposed, reserved, files());
    try {
      coordinatedMove(coordinator, item, target);
      return target;
    } catch (const FileError& error) {
      // Taken since it was chosen: its key stays reserved, so the next
      // round picks the next number.
      if (!lostTheName(error) || attempt + 1 >= maximumNameRaces) throw;
    }
  }
}

std::vector<FileURL> publishStagedItems(const platform::FileAccessCoordinator& coordinator, const FileURL& workFolder,
                                        const std::vector<FileURL>& topLevelItems,
                                        const ArchiveExtractionRequest& request, ArchiveCollisionPolicy effectivePolicy,
                                        std::stop_token stop) {
  const std::string& destination = request.destinationBase.path;
  if (::access(destination.c_str(), W_OK) != 0) throw ArchiveServiceError::destinationUnwritable(destination);
  std::set<std::string> reserved;
  const bool merging = effectivePolicy == ArchiveCollisionPolicy::merge;

  if (publishesWrapped(topLevelItems, request)) {
    const FileURL proposed = FileURL::fileURL(path::appendingComponent(destination, wrappingName(request)), true);
    if (merging && directoryExists(proposed.path)) {
      mergeWithRollback(coordinator, workFolder, proposed, stop);
      return {proposed};
    }
    return {moveToFreeName(coordinator, workFolder, proposed, reserved)};
  }

  const FileURL& item = topLevelItems.front();
  const FileURL proposed =
      FileURL::fileURL(path::appendingComponent(destination, path::lastComponent(item.path)), item.isDirectory);
  if (merging && directoryExists(proposed.path) && isStagedDirectory(item.path)) {
    mergeWithRollback(coordinator, item, proposed, stop);
    return {proposed};
  }
  return {moveToFreeName(coordinator, item, proposed, reserved)};
}

void mergeDirectoryTree(const platform::FileAccessCoordinator& coordinator, const FileURL& source,
                        const FileURL& destination, MergeJournal& journal, std::stop_token stop) {
  // Depth first in listing order, without recursion: a folder's remaining
  // entries wait on the stack while a subfolder is merged.
  struct Level {
    std::string source;
    std::string destination;
    std::vector<std::string> names;
    std::size_t next = 0;
  };
  std::vector<Level> stack;
  stack.push_back({source.path, destination.path, entryNames(source.path)});
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.names.size()) {
      stack.pop_back();
      continue;
    }
    const std::string& name = level.names[level.next++];
    platform::checkCancellation(stop);
    const std::string childPath = path::appendingComponent(level.source, name);
    const bool childIsDirectory = isStagedDirectory(childPath);
    const FileURL child = FileURL::fileURL(childPath, childIsDirectory);
    const FileURL target = FileURL::fileURL(path::appendingComponent(level.destination, name), childIsDirectory);

    if (childIsDirectory && directoryExists(target.path)) {
      std::vector<std::string> names = entryNames(child.path);
      stack.push_back({child.path, target.path, std::move(names)});
      continue;
    }
    if (!itemExists(target.path)) {
      try {
        coordinatedMove(coordinator, child, target);
        journal.emplace_back(child, target);
        continue;
      } catch (const FileError& error) {
        if (!lostTheName(error)) throw;
        // Something arrived there meanwhile: keep both, as below.
      }
    }
    std::set<std::string> reserved;
    journal.emplace_back(child, moveToFreeName(coordinator, child, target, reserved));
  }
}

void mergeWithRollback(const platform::FileAccessCoordinator& coordinator, const FileURL& source,
                       const FileURL& destination, std::stop_token stop) {
  MergeJournal journal;
  try {
    mergeDirectoryTree(coordinator, source, destination, journal, stop);
  } catch (...) {
    if (journal.empty()) throw;
    std::optional<std::string> undoFailure;
    for (auto entry = journal.rbegin(); entry != journal.rend(); ++entry) {
      const auto& [from, to] = *entry;
      if (!itemExists(to.path)) continue;
      try {
        files().moveItem(to.path, from.path);
      } catch (const std::exception& error) {
        undoFailure = error.what();
      }
    }
    if (undoFailure) throw ArchiveServiceError::engineFailure(0, std::string(rollbackFailurePrefix) + *undoFailure);
    throw;
  }
}

}  // namespace orvane::publishing
