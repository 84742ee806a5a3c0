#pragma once
// File-system operations with the guarantees the app group relies on: a move
// never replaces what it lands on, writes become visible whole, listings skip
// hidden names, reads refuse anything but a regular file and are bounded.
// The operations are virtual so that a test can make one of them fail.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Date.hpp"
#include "Platform/Files/FileError.hpp"

namespace orvane::platform {

class FileOperations {
 public:
  virtual ~FileOperations() = default;

  // The production implementation.
  static const FileOperations& standard();

  // The start of the hidden side files of writeAtomically.
  static constexpr std::string_view sideFilePrefix = ".orvane-write-";

  // Creates `path` and its missing parents, each owner-only (0700). An
  // existing folder is fine; an existing non-folder is an error.
  virtual void createDirectory(const std::string& path) const;

  // Renames `from` to `to` without ever replacing `to`: fails with EEXIST
  // when it exists, with ENOENT when `from` is gone.
  virtual void moveItem(const std::string& from, const std::string& to) const;

  // Writes `bytes` to a hidden side file in the same folder and renames it
  // over `path`, so a reader sees the old file or the new one whole. The
  // file is owner-only (0600). `durable` flushes the bytes to disk before the
  // rename, so that after a power cut the new name never holds less; a file
  // that matters only by its existence can skip that.
  virtual void writeAtomically(const std::string& path, std::string_view bytes, bool durable = true) const;

  // As createDirectory and writeAtomically (without the flush), for what the
  // user asked to have written where they said, such as a preview's copy or
  // an image: folders and files get what the user's umask leaves of 0777 and
  // 0666, as any tool's output does, instead of owner-only. A link or a
  // special file (a pipe, a device) already at `path` is written through,
  // not replaced.
  virtual void createDirectoryFollowingUmask(const std::string& path) const;
  virtual void writeAtomicallyFollowingUmask(const std::string& path, std::string_view bytes) const;

  // Creates `path`, which must not exist, writes `bytes` and flushes them to
  // disk (0600). On failure nothing is left behind.
  virtual void writeNewFile(const std::string& path, std::string_view bytes) const;

  // The contents of a regular file, read without following a link; anything
  // else is notRegularFile, a file over `limit` bytes is tooLarge.
  virtual std::string readRegularFile(const std::string& path, std::size_t limit) const;

  // Removes a file or link, or a folder with everything in it (links inside
  // are removed, never followed).
  virtual void removeItem(const std::string& path) const;

  // Names of the folder's direct entries, without hidden ones (a leading
  // "."), in no particular order.
  virtual std::vector<std::string> contentsOfDirectory(const std::string& path) const;

  // Names of the folder's hidden direct entries (a leading "."), without
  // "." and "..", in no particular order.
  virtual std::vector<std::string> hiddenContentsOfDirectory(const std::string& path) const;

  // Removes the folder's hidden entries whose names begin with `prefix` and
  // that were last modified before `cutoff`: what a killed writer left
  // behind. An entry that cannot be examined or removed stays; a folder that
  // cannot be listed throws, as hiddenContentsOfDirectory does.
  void removeHiddenLeftovers(const std::string& directory, std::string_view prefix, Date cutoff) const;

  // Flushes the folder's entries (names made or moved there) to disk.
  virtual void synchronizeDirectory(const std::string& path) const;

  // The entry's own content modification date (a link's, not its target's);
  // absent when it cannot be read.
  virtual std::optional<Date> modificationDate(const std::string& path) const;

  // Whether an entry of that name exists (a dangling link counts).
  virtual bool itemExists(const std::string& path) const;

  // Whether `path` is a folder, following symbolic links.
  virtual bool directoryExists(const std::string& path) const;

  // The user's Downloads folder (see userDownloadsDirectory); absent when
  // there is none.
  virtual std::optional<std::string> downloadsDirectory() const;
};

}  // namespace orvane::platform
