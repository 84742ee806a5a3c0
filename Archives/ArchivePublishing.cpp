/*
 * Moves staged extraction results into the destination by renaming, either whole under a free name
 * or merged into a folder already there. A merge walks the staged tree, moves items one by one and
 * notes each in a journal, which is replayed backwards if the merge fails. Moves go through held
 * folder descriptors and single names, so renaming a path meanwhile does not redirect them. A
 * rename refuses an occupied name; losing a name to another writer leads to the next numbered one.
 */
#include "Archives/ArchivePublishing_p.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <set>

#include "Archives/ArchiveDestinationResolver.hpp"
#include "Archives/ArchiveServiceError.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Files/DirectoryWalk.hpp"
#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Files/FileOperations.hpp"
#include "Platform/Process/Task.hpp"

namespace orvane::publishing {

namespace path = platform::path;
using platform::FileDescriptor;
using platform::FileError;
using platform::FileURL;
using staging::HeldFolder;

namespace {

constexpr std::string_view rollbackFailurePrefix = "Merge failed and could not be fully rolled back: ";
// How often a move chooses another name after losing one to a concurrent writer.
constexpr int maximumNameRaces = 100;

// Anything at all stands there, a dangling link included (by path: only to
// ask the user; publishing itself looks through the held folder).
bool itemExists(const std::string& itemPath) {
  struct stat info {};
  return ::lstat(itemPath.c_str(), &info) == 0;
}

// A link is reported as itself, not as its target. Any failure reads as absence, which cannot
// cause an overwrite because the rename that follows refuses an occupied name.
std::optional<struct stat> statusIn(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return info;
}

// A real folder stands there: never a link, wherever it points.
bool isRealFolder(int folder, const std::string& name) {
  const auto info = statusIn(folder, name);
  return info && S_ISDIR(info->st_mode);
}

// An empty folder stands for the top and must not produce a leading slash: "" and "a" give "a",
// while "x" and "a" give "x/a".
std::string joined(std::string_view folder, std::string_view name) {
  return folder.empty() ? std::string(name) : std::string(folder) + "/" + std::string(name);
}

FileURL urlBelow(const HeldFolder& folder, std::string_view relative, bool isDirectory) {
  return relative.empty() ? folder.url() : folder.urlOf(relative, isDirectory);
}

// `relative` below `folder`, opened with no link on the way.
FileDescriptor openBelow(const HeldFolder& folder, const std::string& relative) {
  FileDescriptor fd(platform::openBeneath(folder.get(), relative, O_RDONLY | O_DIRECTORY, false));
  if (!fd.isValid()) throw FileError(FileError::Kind::systemCall, errno, "open", urlBelow(folder, relative, true).path);
  return fd;
}

// Whether `held` is still the folder at `relative` below `root`.
bool stillBelow(const HeldFolder& root, const std::string& relative, int held) {
  // Walks the path again from the root and compares device and inode, which together identify a
  // folder whatever it is called now. A path that no longer opens counts as no.
  const FileDescriptor now(platform::openBeneath(root.get(), relative, O_PATH | O_DIRECTORY, false));
  struct stat there {}, ours {};
  return now.isValid() && ::fstat(now.get(), &there) == 0 && ::fstat(held, &ours) == 0 && there.st_dev == ours.st_dev &&
         there.st_ino == ours.st_ino;
}

// Both codes mean the new name is occupied; other errors are real failures and must not lead to a
// retry.
bool lostTheName(const FileError& error) { return error.code() == EEXIST || error.code() == ENOTEMPTY; }

// Renames without ever replacing what stands at the new name.
void moveNoReplace(int fromFolder, const std::string& name, int toFolder, const std::string& newName,
                   const FileURL& from) {
  // The kernel tests the new name and renames in one step. A separate check beforehand would leave
  // a gap in which another writer's item could be replaced.
  if (::syscall(SYS_renameat2, fromFolder, name.c_str(), toFolder, newName.c_str(), RENAME_NOREPLACE) != 0)
    throw FileError(FileError::Kind::systemCall, errno, "rename", from.path);
}

// Whether a name is taken, asked of the held folder rather than of its path.
class NamesIn : public platform::FileOperations {
 public:
  // The descriptor is only borrowed, so the folder has to stay open while this object is in use.
  explicit NamesIn(int folder) : folder_(folder) {}
  bool itemExists(const std::string& itemPath) const override {
    // Only the last component is looked up and the folder part is ignored, so answers hold just
    // for paths directly inside the held folder.
    return statusIn(folder_, std::string(path::lastComponent(itemPath))).has_value();
  }

 private:
  int folder_;
};

// Moves `name` from `from` into `to` under the first free name at or after
// `proposed`, coordinated on that name; returns the name it took.
std::string moveToFreeNameIn(const platform::FileAccessCoordinator& coordinator, int from, const FileURL& fromURL,
                             const std::string& name, bool isDirectory, int to, const FileURL& toURL,
                             const std::string& proposed, std::set<std::string>& reserved) {
  const NamesIn names(to);
  const FileURL proposedURL = FileURL::fileURL(path::appendingComponent(toURL.path, proposed), isDirectory);
  // Counting starts at 0, so the hundredth lost name is the last one tried and its error goes to
  // the caller.
  for (int attempt = 0;; ++attempt) {
    const FileURL target = ArchiveDestinationResolver::availableURL(proposedURL, reserved, names);
    const std::string chosen(path::lastComponent(target.path));
    try {
      // The URL passed to the callback is ignored: the move goes by descriptor and name, and URLs
      // serve only coordination and error messages.
      coordinator.coordinateWriting(target, {}, [&](const FileURL&) {
        moveNoReplace(from, name, to, chosen, FileURL::fileURL(path::appendingComponent(fromURL.path, name)));
      });
      return chosen;
    } catch (const FileError& error) {
      // Taken since it was chosen: its key stays reserved, so the next
      // round picks the next number.
      if (!lostTheName(error) || attempt + 1 >= maximumNameRaces) throw;
    }
  }
}

std::string linkOutsideDetail(std::string_view name) {
  return "symlink \"" + std::string(name) + "\" would point outside the destination folder";
}

// Checks what a merge just moved to `name` in `folder` (`landedBelow` below
// `root`): every link in it, read where it now stands, must stay below the
// root.
void checkLanded(const HeldFolder& root, int folder, const std::string& name, const std::string& landedBelow) {
  // Runs after the move because a relative link is resolved from where it stands: one that stayed
  // inside the staged tree may lead elsewhere from its new place.
  const auto info = statusIn(folder, name);
  if (!info) return;
  const auto check = [&](int linkFolder, std::string_view linkName, const std::string& linkBelowRoot) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(linkFolder, std::string(linkName).c_str(), target.data(), target.size());
    // The system call cuts a long target short without saying so, so a result that fills the
    // buffer may be incomplete. It is refused, as is a link that cannot be read.
    if (length < 0 || static_cast<std::size_t>(length) >= target.size() ||
        staging::linkLeadsOut(root.get(), linkBelowRoot, target.substr(0, static_cast<std::size_t>(length))))
      throw ArchiveServiceError::unsafeArchiveContent(linkOutsideDetail(linkName));
  };
  if (S_ISLNK(info->st_mode)) return check(folder, name, landedBelow);
  if (!S_ISDIR(info->st_mode)) return;
  const FileDescriptor landed(platform::openBeneath(folder, name, O_RDONLY | O_DIRECTORY, false));
  if (!landed.isValid()) return;
  // A folder that moved over whole was not looked at item by item, so its entire tree is searched
  // for links here.
  platform::walkDirectoryTree(landed.get(), [&](const platform::WalkedItem& item) {
    if (S_ISLNK(item.info.st_mode)) check(item.folderDescriptor, item.name, joined(landedBelow, item.relativePath()));
    return platform::WalkStep::proceed;
  });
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

// Only exactly one item can go out unwrapped. An empty list counts as wrapped, which is why the
// code for the unwrapped case may take the first item without checking.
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

// The callback is asked only when the policy is to ask and the name is really taken. Without a
// collision the policy comes back as ask, which publishing treats like keeping both.
ArchiveCollisionPolicy resolveCollisionPolicy(ArchiveCollisionPolicy policy, const std::vector<FileURL>& topLevelItems,
                                              const ArchiveExtractionRequest& request,
                                              const CollisionCallback& onCollision) {
  if (policy != ArchiveCollisionPolicy::ask) return policy;
  const std::optional<std::string> colliding = collidingPublishedName(topLevelItems, request);
  if (!colliding) return ArchiveCollisionPolicy::ask;
  // Any answer other than merge, even ask, becomes keep both, so the question is not raised twice.
  return onCollision(*colliding) == ArchiveCollisionPolicy::merge ? ArchiveCollisionPolicy::merge
                                                                  : ArchiveCollisionPolicy::keepBoth;
}

// The returned URL carries the name actually taken, which may be a numbered variant of the
// proposed one.
FileURL moveToFreeName(const platform::FileAccessCoordinator& coordinator, const HeldFolder& from,
                       const std::string& name, bool isDirectory, const HeldFolder& to, const std::string& proposedName,
                       std::set<std::string>& reserved) {
  const std::string chosen =
      moveToFreeNameIn(coordinator, from.get(), from.url(), name, isDirectory, to.get(), to.url(), proposedName, reserved);
  return to.urlOf(chosen, isDirectory);
}

std::vector<FileURL> publishStagedItems(const platform::FileAccessCoordinator& coordinator,
                                        const HeldFolder& stagingFolder, std::string_view workFolderName,
                                        const std::vector<FileURL>& topLevelItems, const HeldFolder& destination,
                                        const ArchiveExtractionRequest& request, ArchiveCollisionPolicy effectivePolicy,
                                        std::stop_token stop) {
  // Asked before anything moves, so an unwritable destination gets its own error instead of a
  // failed rename.
  if (::faccessat(destination.get(), ".", W_OK, 0) != 0)
    throw ArchiveServiceError::destinationUnwritable(request.destinationBase.path);
  std::set<std::string> reserved;
  const bool merging = effectivePolicy == ArchiveCollisionPolicy::merge;

  if (publishesWrapped(topLevelItems, request)) {
    const std::string name = wrappingName(request);
    // Merging needs a real folder at the name. If a file or a link called "Photos" stands there,
    // the result goes beside it as "Photos 2".
    if (merging && isRealFolder(destination.get(), name)) {
      mergeWithRollback(coordinator, stagingFolder.child(workFolderName), destination, name, stop);
      return {destination.urlOf(name, true)};
    }
    // The work folder itself is renamed to become the wrapping folder, so its whole content
    // arrives in one step.
    return {moveToFreeName(coordinator, stagingFolder, std::string(workFolderName), true, destination, name, reserved)};
  }

  const HeldFolder workFolder = stagingFolder.child(workFolderName);
  const std::string name(path::lastComponent(topLevelItems.front().path));
  const bool stagedFolder = isRealFolder(workFolder.get(), name);
  // A lone item merges only when it is a folder on both sides; a file meeting a file, or a file
  // meeting a folder, gets a numbered name instead.
  if (merging && stagedFolder && isRealFolder(destination.get(), name)) {
    mergeWithRollback(coordinator, workFolder.child(name), destination, name, stop);
    return {destination.urlOf(name, true)};
  }
  return {moveToFreeName(coordinator, workFolder, name, stagedFolder, destination, name, reserved)};
}

// Moves the content of the source into the folder at the given path below the root. With "a/x.txt"
// and "b" staged and only "a" present in the destination, "a" is entered, "x.txt" moves into it,
// and "b" moves whole. On an exception the items already moved stay where they are; the journal
// tells the caller what to take back.
void mergeDirectoryTree(const platform::FileAccessCoordinator& coordinator, const HeldFolder& source,
                        const HeldFolder& root, const std::string& below, MergeJournal& journal, std::stop_token stop) {
  // Depth first in listing order: a folder that stands on both sides is
  // merged into before the next item; anything else moves over whole.
  platform::DirectoryWalk walk(source.get(), {.statusOfEach = true, .reportsFolders = true});
  std::string openDestination;
  FileDescriptor destinationFolder;
  while (const auto* entry = walk.next()) {
    // Stops the merge, since going on would leave this folder's items behind in staging without a
    // word.
    if (entry->event == platform::DirectoryWalk::Event::unreadableFolder)
      throw FileError(FileError::Kind::systemCall, entry->error, "open",
                      urlBelow(source, entry->relativePath(), true).path);
    if (entry->event != platform::DirectoryWalk::Event::item) continue;
    // Checked between items, so a stop does not interrupt a move halfway; it surfaces as an
    // exception and the rollback follows.
    platform::checkCancellation(stop);
    const std::string sourceBelow(entry->folder);
    const std::string destinationBelow = sourceBelow.empty() ? below : joined(below, sourceBelow);
    // Neighbouring items share one open destination folder, reopened only when the path changes.
    // The validity test covers the first item, whose path may equal the initially empty string.
    if (!destinationFolder.isValid() || destinationBelow != openDestination) {
      destinationFolder = openBelow(root, destinationBelow);
      openDestination = destinationBelow;
    }
    const int sourceFolder = entry->folderDescriptor;
    const std::string name(entry->name);
    const bool childIsFolder = S_ISDIR(walk.status()->st_mode);
    const std::string fromBelow = entry->relativePath();
    const std::string toBelow = joined(destinationBelow, name);

    if (childIsFolder && isRealFolder(destinationFolder.get(), name)) continue;  // merged into next
    walk.skipDescendants();  // it moves over whole
    const FileURL from = source.urlOf(fromBelow, childIsFolder);
    std::string landed;
    // An empty landed name after this block means the name was taken, either now or in the moment
    // before the rename, and sends the item on to a numbered one.
    if (!statusIn(destinationFolder.get(), name)) {
      try {
        const FileURL target = root.urlOf(toBelow, childIsFolder);
        coordinator.coordinateWriting(target, {}, [&](const FileURL&) {
          moveNoReplace(sourceFolder, name, destinationFolder.get(), name, from);
        });
        landed = name;
      } catch (const FileError& error) {
        if (!lostTheName(error)) throw;
        // Something arrived there meanwhile: keep both, as below.
      }
    }
    if (landed.empty()) {
      // A fresh set for each item, because a name used in one folder must not block the same name
      // in another. A taken "x.txt" becomes "x 2.txt".
      std::set<std::string> reserved;
      landed = moveToFreeNameIn(coordinator, sourceFolder, urlBelow(source, sourceBelow, true), name, childIsFolder,
                                destinationFolder.get(), urlBelow(root, destinationBelow, true), name, reserved);
    }
    // Checked after the move, because the folder could have been moved away at any time since it
    // was opened.
    if (!stillBelow(root, destinationBelow, destinationFolder.get())) {
      // Another user moved the folder out of the destination meanwhile:
      // what just went in is taken back, and the merge stops.
      try {
        // The item is not in the journal yet, so the rollback would not know of it. If taking it
        // back fails, the error thrown below is still the one reported.
        moveNoReplace(destinationFolder.get(), landed, sourceFolder, name, from);
      } catch (const FileError&) {
      }
      throw FileError(FileError::Kind::systemCall, EXDEV, "rename", urlBelow(root, destinationBelow, true).path);
    }
    const std::string landedBelow = joined(destinationBelow, landed);
    // Recorded before the links are checked: a refused link throws, and the rollback has to find
    // this item too.
    journal.push_back({fromBelow, landedBelow, from, root.urlOf(landedBelow, childIsFolder)});
    checkLanded(root, destinationFolder.get(), landed, landedBelow);
  }
}

// Either merges everything or tries to put back all that was moved, then throws.
void mergeWithRollback(const platform::FileAccessCoordinator& coordinator, const HeldFolder& source,
                       const HeldFolder& root, const std::string& below, std::stop_token stop) {
  MergeJournal journal;
  try {
    mergeDirectoryTree(coordinator, source, root, below, journal, stop);
  } catch (...) {
    // Nothing was recorded as moved, so the original error passes on unchanged.
    if (journal.empty()) throw;
    std::optional<std::string> undoFailure;
    // Undone newest first, each move on its own: a failing one is noted and the rest are still
    // tried. If several fail, the text of the last one is kept.
    for (auto move = journal.rbegin(); move != journal.rend(); ++move) {
      try {
        const FileDescriptor landedIn = openBelow(root, path::deletingLastComponent(move->toBelow));
        const std::string landedName(path::lastComponent(move->toBelow));
        // An item that has gone from the destination meanwhile is passed over and does not count
        // as a failed undo.
        if (!statusIn(landedIn.get(), landedName)) continue;
        const FileDescriptor cameFrom = openBelow(source, path::deletingLastComponent(move->fromBelow));
        // Goes back under its staged name, not the one it landed with: "x 2.txt" returns as
        // "x.txt". The rename again refuses to replace anything.
        moveNoReplace(landedIn.get(), landedName, cameFrom.get(), std::string(path::lastComponent(move->fromBelow)),
                      move->to);
      } catch (const std::exception& error) {
        undoFailure = error.what();
      }
    }
    // An incomplete undo replaces the original error, because the destination then still holds
    // merged items and the user has to be told. After a complete one the merge's own error is
    // rethrown.
    if (undoFailure) throw ArchiveServiceError::engineFailure(0, std::string(rollbackFailurePrefix) + *undoFailure);
    throw;
  }
}

}  // namespace orvane::publishing
