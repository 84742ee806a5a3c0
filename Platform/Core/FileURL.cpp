/*
 * Builds file URLs and normalizes their paths purely as text, without looking at the disk, so
 * symbolic links are not followed.
 */
#include "Platform/Core/FileURL.hpp"

#include <vector>

namespace orvane::platform {
namespace {

// The root keeps its slash: "//" becomes "/", and an empty path stays empty.
std::string withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

}  // namespace

FileURL FileURL::fileURL(std::string_view path, bool isDirectory) {
  const bool trailingSlash = path.size() > 1 && path.back() == '/';
  return FileURL{withoutTrailingSlashes(path), isDirectory || trailingSlash || path == "/"};
}

FileURL FileURL::fileURL(std::string_view path) {
  return fileURL(path, !path.empty() && path.back() == '/');
}

FileURL FileURL::standardized() const {
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." removes the part before it. With none left, an absolute path drops it, while a
      // relative one keeps it: "/a/../../b" gives "/b", "a/../../b" gives "../b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  // Everything cancelled out, as in "a/..", so the result names the starting folder and is not
  // empty.
  if (parts.empty()) return FileURL{std::string(absolute ? "/" : "."), isDirectory};
  std::string out(absolute ? "/" : "");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return FileURL{std::move(out), isDirectory};
}

}  // namespace orvane::platform
