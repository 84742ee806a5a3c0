#pragma once
// A file URL as the file manager hands it over: an absolute path plus the mark
// that it names a directory. The path never ends in "/" (except the root
// itself); the directory mark travels beside it, as the platform's URL path
// gives it.
#include <compare>
#include <string>
#include <string_view>

namespace orvane::platform {

struct FileURL {
  std::string path;
  bool isDirectory = false;

  // A URL for `path`, marked as a directory when `isDirectory` is true. A
  // trailing slash is dropped from the path and marks the URL as a directory.
  static FileURL fileURL(std::string_view path, bool isDirectory);
  // The same, taking the mark from a trailing slash ("Photos/" is a directory).
  static FileURL fileURL(std::string_view path);

  // "." and ".." resolved lexically, redundant slashes removed; ".." above the
  // root stays at the root. The directory mark is kept.
  FileURL standardized() const;

  // Sets of URLs compare the path and the directory mark.
  auto operator<=>(const FileURL&) const = default;
};

}  // namespace orvane::platform
