#pragma once
// Text identifiers of the remote rows of the Finder menu. They spell out the
// connection's UUID (lower case) and, for an upload row, the folder's
// position within that connection:
//   "orvane.remote-upload.<uuid>.<index>"   "orvane.remote-choose.<uuid>"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Uuid.hpp"
#include "RemoteConnections/RemoteMenuConnection.hpp"

namespace orvane::RemoteMenuSelectionResolver {

inline constexpr std::string_view identifierPrefix = "orvane.remote-upload.";
inline constexpr std::string_view choosePrefix = "orvane.remote-choose.";

struct Destination {
  platform::Uuid connectionID;
  std::string destinationID;

  bool operator==(const Destination& other) const;
};

std::string identifier(const platform::Uuid& connectionID, std::int64_t destinationIndex);
std::string chooseIdentifier(const platform::Uuid& connectionID);

// The UUID of a choose identifier; absent for anything else, including
// trailing text after the UUID. Consults no snapshot.
std::optional<platform::Uuid> chooseConnectionID(std::string_view identifier);

// The connection of an upload identifier (the first in `connections` with its
// UUID) and the id of the folder now at its position; absent when either is
// missing or the identifier is malformed.
std::optional<Destination> destination(std::string_view identifier,
                                       const std::vector<RemoteMenuConnection>& connections);

}  // namespace orvane::RemoteMenuSelectionResolver
