#pragma once
// Turns the files and folders selected for an upload into a flat work list:
// every item below each selection with its size and its path below the
// remote destination, symbolic links set aside (never followed, never an
// error), and then one group per selected item with a remote name that does
// not clash with the destination folder's names. Nothing here touches the
// network or changes a file.
#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/FileURL.hpp"
#include "RemoteConnections/RemoteConnectionKind.hpp"

namespace orvane::RemoteSourcePlanner {

struct Item {
  platform::FileURL source;
  // "/"-separated below the remote destination; the first component is the
  // selected item's name.
  std::string relativePath;
  std::int64_t size = 0;  // 0 for folders and when the file system reports none
  bool isDirectory = false;

  // The relative path by canonical equivalence, the rest exactly.
  bool operator==(const Item& other) const;

  // All components of relativePath but the last, joined by "/".
  std::string relativeDirectory() const;
  // The last component; empty when there is none.
  std::string name() const;
};

// One selected item and everything below it, renamed for the destination.
struct Group {
  std::string remoteName;
  platform::FileURL source;
  bool isDirectory = false;
  std::vector<Item> items;  // relative paths begin with remoteName

  std::vector<Item> files() const;
  std::vector<Item> directories() const;
  // Sum of the files' sizes; saturates instead of overflowing.
  std::int64_t totalBytes() const;
};

struct Plan {
  std::vector<Item> items;
  std::vector<platform::FileURL> skippedSymlinks;

  std::vector<Item> files() const;
  // Sum of the files' sizes; saturates instead of overflowing.
  std::int64_t totalBytes() const;

  // One group per top-level item (a relative path without "/"), in order,
  // with the items up to the next top-level item; items before the first
  // are in no group. Each group's name is resolved against the existing
  // names and the names earlier groups took; a skipped name drops its group.
  std::vector<Group> groups(const std::set<std::string>& existingNames, RemoteCollisionPolicy policy,
                            bool caseInsensitive) const;
};

// What the walk asks of the file system; a test may put its own in place.
class FileManager {
 public:
  struct Values {
    bool isDirectory = false;
    bool isSymbolicLink = false;
    std::int64_t fileSize = 0;
  };
  virtual ~FileManager() = default;

  static const FileManager& standard();

  // The item's own values (a link's, not its target's); throws FileError.
  virtual Values values(const std::string& path) const;
  // Whether anything exists at `path`, following links.
  virtual bool exists(const std::string& path) const;
};

// Walks the selection in order. Throws CancellationError once `cancel` is
// requested (checked before each selected item and each entry below it),
// RemoteUploadError::sourceMissing with the standardized path when a selected
// item is gone (a dangling link counts as gone), and the file system's
// FileError when an entry below a folder cannot be examined (it vanished
// mid-walk). A failure returns nothing in part.
Plan plan(const std::vector<platform::FileURL>& selection, const FileManager& fileManager = FileManager::standard(),
          std::stop_token cancel = {});
std::vector<Item> items(const std::vector<platform::FileURL>& selection,
                        const FileManager& fileManager = FileManager::standard(), std::stop_token cancel = {});

// The name for a later attempt: "Report.pdf", 2 -> "Report 2.pdf";
// "archive.tar.gz", 3 -> "archive.tar 3.gz"; "Makefile", 2 -> "Makefile 2";
// ".env", 2 -> ".env 2". Attempts below 2 give the name itself.
std::string renamed(std::string_view name, std::int64_t attempt);

}  // namespace orvane::RemoteSourcePlanner
