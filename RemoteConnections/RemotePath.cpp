/*
 * Joins, shortens and checks slash-separated remote paths as plain text, without normalizing
 * repeated slashes.
 */
#include "RemoteConnections/RemotePath.hpp"

namespace orvane::RemotePath {

std::string appending(std::string_view name, std::string_view path) {
  // Removing the final slash first lets one be added in every case: "b" appended to "/a/", "/a" or
  // "/" gives "/a/b", "/a/b" or "/b".
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string result(path);
  result += '/';
  result += name;
  return result;
}

std::string parent(std::string_view path) {
  // A final slash is not a component of its own, so "/a/b/" has the parent "/a".
  if (path.ends_with('/') && path != root) path.remove_suffix(1);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return std::string(root);
  return std::string(path.substr(0, slash));
}

bool isRoot(std::string_view path) { return path.empty() || path == root; }

bool isContained(std::string_view path) {
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto piece = path.substr(0, slash);
    if (piece == "." || piece == "..") return false;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return true;
}

}  // namespace orvane::RemotePath
