#pragma once
// Reads the entries of one folder, hidden ones included, "." and ".." left
// out, in the order the file system gives them. A walk opens each folder
// without following a symbolic link, so a link planted where a folder was
// expected is refused rather than walked into.
#include <dirent.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/FileDescriptor.hpp"
#include "Platform/FileOperations.hpp"  // FileError

namespace orvane::platform {

class DirectoryReader {
 public:
  // What the folder's listing says an entry is; `unknown` when the file
  // system does not say (ask fstatat then).
  enum class EntryType { regular, directory, symbolicLink, other, unknown };

  struct Entry {
    std::string_view name;  // valid until the next call of next()
    EntryType type;
  };

  // Throws FileError (systemCall, with the errno) when `path` cannot be
  // opened as a folder: ENOTDIR for a file, and for a symbolic link unless
  // `followSymbolicLink` allows a final link to a folder.
  explicit DirectoryReader(const std::string& path, bool followSymbolicLink = false);
  // Reads the folder open as `folder` (for instance from openBeneath);
  // `pathForErrors` names it in errors.
  DirectoryReader(FileDescriptor folder, std::string pathForErrors);
  ~DirectoryReader();
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  // The next entry, or absent at the end. Throws FileError when reading fails.
  std::optional<Entry> next();

  // The open folder's descriptor, for *at() calls on its entries.
  int descriptor() const;

 private:
  std::string path_;
  DIR* directory_;
};

// Every entry name of the folder at `path` (a final link to a folder is
// followed), hidden ones included; throws FileError when it cannot be listed.
std::vector<std::string> allEntryNames(const std::string& path);

}  // namespace orvane::platform
