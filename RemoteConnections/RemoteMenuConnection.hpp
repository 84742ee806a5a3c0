#pragma once
// One connection as the Finder menu sees it: identity, name, kind, and the
// ready-made titles of the folders to offer. No host, port, user or secret.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Core/Json.hpp"
#include "Platform/Core/Uuid.hpp"
#include "RemoteConnections/RemoteConnection.hpp"

namespace orvane {

struct RemoteMenuConnection {
  struct Entry {
    std::string id;     // the folder's id
    std::string label;  // the row title, computed when the snapshot is written

    bool operator==(const Entry& other) const;
  };

  platform::Uuid connectionID;
  std::string name;
  RemoteConnectionKind kind = RemoteConnectionKind::smb;
  std::vector<Entry> destinations;  // the connection's menu folders, in order

  RemoteMenuConnection() = default;
  RemoteMenuConnection(platform::Uuid connectionID, std::string name, RemoteConnectionKind kind,
                       std::vector<Entry> destinations);
  // One entry per menu folder of `connection`, titled by its label.
  explicit RemoteMenuConnection(const RemoteConnection& connection);

  bool operator==(const RemoteMenuConnection& other) const;

  // Every key is required; a missing key, wrong type, unknown kind or invalid
  // UUID fails.
  platform::json::Json toJSON() const;
  static RemoteMenuConnection fromJSON(const platform::json::Json& value);
};

}  // namespace orvane

// Both agree with ==: every field, texts by canonical equivalence.
template <>
struct std::hash<orvane::RemoteMenuConnection::Entry> {
  std::size_t operator()(const orvane::RemoteMenuConnection::Entry& entry) const noexcept;
};
template <>
struct std::hash<orvane::RemoteMenuConnection> {
  std::size_t operator()(const orvane::RemoteMenuConnection& connection) const noexcept;
};
