/*
 * Maps a group identifier to a folder below the user's data home and creates it on demand, giving
 * nullopt at the first step that fails.
 */
#include "Platform/System/AppGroupContainer.hpp"

#include "Platform/Core/Path.hpp"
#include "Platform/Files/UserDirectories.hpp"

namespace orvane::platform {
namespace {

constexpr std::string_view containersFolder = "orvane/group-containers";

bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

const AppGroupContainer& AppGroupContainer::standard() {
  static const AppGroupContainer container;
  return container;
}

std::optional<std::string> AppGroupContainer::containerPath(std::string_view groupIdentifier) const {
  // Tested before a path is built from it: "a/b" or ".." would otherwise name something other than
  // a direct child of the containers folder.
  if (!isPlainName(groupIdentifier)) return std::nullopt;
  const auto dataHome = userDataHome();
  if (!dataHome) return std::nullopt;
  std::string folder = path::appendingComponent(path::appendingComponent(*dataHome, containersFolder), groupIdentifier);
  if (!ensurePrivateDirectory(folder)) return std::nullopt;
  return folder;
}

}  // namespace orvane::platform
