/*
 * Turns paths into shell text and picks the paths an action works on. Both joinedArguments and
 * cdCommand go through quote, and directoryPaths starts from actionPaths, so the quoting rule and
 * the preference for the selection over the target each live in one place. No state is kept
 * between calls.
 */
#include "OrvaneActionKit/ShellPathFormatter.hpp"

#include <set>

#include "Platform/Core/FileURL.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Core/Text.hpp"

namespace orvane {

std::string ShellPathFormatter::quote(std::string_view path) {
  std::string quoted;
  quoted.reserve(path.size() + 2);
  quoted += '\'';
  for (const char c : path) {
    // A backslash is literal inside single quotes, so the word is closed, an escaped apostrophe
    // added, and the word reopened: it's becomes 'it'\''s'.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

std::string ShellPathFormatter::joinedArguments(std::span<const std::string> paths) {
  std::string joined;
  for (const auto& path : paths) {
    // Even an empty path quotes to two characters, so `joined` is empty only before the first
    // path.
    if (!joined.empty()) joined += ' ';
    joined += quote(path);
  }
  return joined;
}

std::string ShellPathFormatter::cdCommand(std::string_view directory) { return "cd -- " + quote(directory); }

std::vector<std::string> FinderPathResolver::actionPaths(const FinderActionContext& context) {
  if (!context.selection.empty()) return context.selection;
  if (context.target) return {*context.target};
  return {};
}

std::vector<std::string> FinderPathResolver::directoryPaths(
    const FinderActionContext& context, const std::function<bool(const std::string&)>& isDirectory) {
  using platform::FileURL;
  std::vector<std::string> folders;
  std::set<std::string, platform::text::CanonicalLess> seen;
  for (const auto& path : actionPaths(context)) {
    const auto url = FileURL::fileURL(path);
    const std::string folder = isDirectory(path) ? url.path : platform::path::deletingLastComponent(url.path);
    std::string standardized = FileURL::fileURL(folder, true).standardized().path;
    // The set stores its own copy, which leaves `standardized` free to be moved into the result.
    if (seen.insert(standardized).second) folders.push_back(std::move(standardized));
  }
  return folders;
}

}  // namespace orvane
