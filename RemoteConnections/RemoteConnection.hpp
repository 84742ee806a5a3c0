#pragma once
// One saved remote connection: where it goes, how it signs in (the secret
// itself lives in the credential store under `id`), its primary folder and
// the folders used recently. Nothing is normalized or validated on
// construction; the derived views below are what the Finder menu shows.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/Json.hpp"
#include "Platform/Core/Uuid.hpp"
#include "RemoteConnections/RemoteConnectionKind.hpp"
#include "RemoteConnections/RemoteDestination.hpp"

namespace orvane {

struct RemoteConnection {
  // `remember` keeps at most this many recent folders; the menu offers at most
  // this many folders per connection.
  static constexpr std::size_t maximumRecentDestinations = 6;
  static constexpr std::size_t maximumMenuDestinations = 6;

  platform::Uuid id;
  std::string name;
  RemoteConnectionKind kind = RemoteConnectionKind::smb;
  std::string host;                  // as typed; interpreted by the *ServerAddress operations
  std::optional<std::int64_t> port;  // absent: the kind's default
  std::string username;
  RemoteDestination destination;     // the primary folder
  RemoteAuthenticationKind authentication = RemoteAuthenticationKind::password;
  RemoteCollisionPolicy collisionPolicy = RemoteCollisionPolicy::rename;
  bool isEnabled = true;
  RemoteFTPSMode ftpsMode = RemoteFTPSMode::explicitTLS;
  std::vector<RemoteDestination> recentDestinations;  // newest first

  // Puts `folder` first among the recent folders: earlier folders with its id
  // go, the primary folder never appears, and at most six stay. Folders are
  // the same when their ids are canonically equivalent.
  void remember(const RemoteDestination& folder);

  // The primary folder, then the recent ones; blank folders (empty id and
  // path) and repeated ids are skipped; at most six.
  std::vector<RemoteDestination> menuDestinations() const;

  // The row title of the primary folder.
  std::string destinationLabel() const;
  // The title `destinationLabel` would give if `folder` were the primary one.
  // SMB folders are titled share-first ("Public/Projects"); others by their
  // trimmed path, else their id, else "/".
  std::string label(const RemoteDestination& folder) const;

  // Member-wise; texts by canonical equivalence.
  bool operator==(const RemoteConnection& other) const;

  // Older records decode tolerantly: every key but "id", "name", "kind" and
  // "destination" has a default when missing or null.
  platform::json::Json toJSON() const;
  static RemoteConnection fromJSON(const platform::json::Json& value);
};

}  // namespace orvane

// Agrees with ==: every field, texts by canonical equivalence.
template <>
struct std::hash<orvane::RemoteConnection> {
  std::size_t operator()(const orvane::RemoteConnection& connection) const noexcept;
};
