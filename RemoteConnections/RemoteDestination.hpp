#pragma once
// One folder on a remote server: its stable id within the connection, the
// path shown to the user, and an optional address for a browser.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "Platform/Core/Json.hpp"
#include "Platform/Core/URLComponents.hpp"

namespace orvane {

struct RemoteDestination {
  std::string id;
  std::string displayPath;
  std::optional<platform::URL> webURL;

  // Member-wise; texts by canonical equivalence.
  bool operator==(const RemoteDestination& other) const;

  // "webURL" is written only when present; missing or null reads as absent.
  platform::json::Json toJSON() const;
  static RemoteDestination fromJSON(const platform::json::Json& value);
};

}  // namespace orvane

// Agrees with ==: texts by canonical equivalence.
template <>
struct std::hash<orvane::RemoteDestination> {
  std::size_t operator()(const orvane::RemoteDestination& destination) const noexcept;
};
