/*
 * Writes and reads the text identifiers of the remote menu rows. An upload identifier carries only
 * a position, so destination() looks up the connection by UUID and then reads the folder id from
 * the snapshot it is given. A choose identifier needs only its UUID and no snapshot.
 */
#include "RemoteConnections/RemoteMenuSelectionResolver.hpp"

#include <algorithm>

#include "Platform/Core/Text.hpp"
#include "Platform/Core/TextScanning.hpp"

namespace orvane::RemoteMenuSelectionResolver {

bool Destination::operator==(const Destination& other) const {
  return connectionID == other.connectionID && platform::text::equal(destinationID, other.destinationID);
}

std::string identifier(const platform::Uuid& connectionID, std::int64_t destinationIndex) {
  return std::string(identifierPrefix) + connectionID.lowercaseString() + "." + std::to_string(destinationIndex);
}

std::string chooseIdentifier(const platform::Uuid& connectionID) {
  return std::string(choosePrefix) + connectionID.lowercaseString();
}

std::optional<platform::Uuid> chooseConnectionID(std::string_view identifier) {
  if (!identifier.starts_with(choosePrefix)) return std::nullopt;
  return platform::Uuid::parse(identifier.substr(choosePrefix.size()));
}

std::optional<Destination> destination(std::string_view identifier,
                                       const std::vector<RemoteMenuConnection>& connections) {
  if (!identifier.starts_with(identifierPrefix)) return std::nullopt;
  const std::string_view rest = identifier.substr(identifierPrefix.size());
  // A UUID's text holds no dot, so the last one separates it from the index: "<uuid>.2" splits
  // into the UUID and 2, the third folder.
  const auto dot = rest.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == rest.size()) return std::nullopt;
  const auto index = platform::text::int64Value(rest.substr(dot + 1));
  if (!index) return std::nullopt;
  const auto uuid = platform::Uuid::parse(rest.substr(0, dot));
  if (!uuid) return std::nullopt;

  const auto connection = std::find_if(connections.begin(), connections.end(),
                                       [&](const RemoteMenuConnection& c) { return c.connectionID == *uuid; });
  if (connection == connections.end()) return std::nullopt;
  // The sign is tested first, since a negative index would turn into a huge number in the unsigned
  // comparison.
  if (*index < 0 || static_cast<std::uint64_t>(*index) >= connection->destinations.size()) return std::nullopt;
  return Destination{*uuid, connection->destinations[static_cast<std::size_t>(*index)].id};
}

}  // namespace orvane::RemoteMenuSelectionResolver
