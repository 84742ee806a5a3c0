#pragma once
// The shared container folder of an application group: one per-user folder
// that every process of the group reaches by the group's identifier,
//   ${XDG_DATA_HOME:-$HOME/.local/share}/orvane/group-containers/<identifier>
// created owner-only and checked to belong to this user.
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

class AppGroupContainer {
 public:
  virtual ~AppGroupContainer() = default;

  // The production implementation.
  static const AppGroupContainer& standard();

  // The group's container, created when missing; absent when it cannot be
  // had (no data folder, creation fails, the folder is not ours, or the
  // identifier is not a plain name).
  virtual std::optional<std::string> containerPath(std::string_view groupIdentifier) const;
};

}  // namespace orvane::platform
