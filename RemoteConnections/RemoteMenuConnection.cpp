/*
 * Converts a remote connection into the snapshot record the menu works from, and that record to
 * and from JSON. A record is built from a full connection, written by toJSON and read back by
 * fromJSON, which share the key constants below. The folders keep their order throughout, because
 * row identifiers and tags name a folder by its position. Equality and hashing cover the same
 * fields in the same order, so that equal records give equal hashes.
 */
#include "RemoteConnections/RemoteMenuConnection.hpp"

#include "Platform/Core/Hashing.hpp"
#include "Platform/Core/Text.hpp"
#include "RemoteConnections/RemoteJSON_p.hpp"

namespace orvane {

namespace json = platform::json;
namespace text = platform::text;

namespace {
constexpr const char* connectionIDKey = "connectionID";
constexpr const char* nameKey = "name";
constexpr const char* kindKey = "kind";
constexpr const char* destinationsKey = "destinations";
constexpr const char* entryIDKey = "id";
constexpr const char* entryLabelKey = "label";
}  // namespace

bool RemoteMenuConnection::Entry::operator==(const Entry& other) const {
  return text::equal(id, other.id) && text::equal(label, other.label);
}

RemoteMenuConnection::RemoteMenuConnection(platform::Uuid connectionID, std::string name, RemoteConnectionKind kind,
                                           std::vector<Entry> destinations)
    : connectionID(connectionID), name(std::move(name)), kind(kind), destinations(std::move(destinations)) {}

RemoteMenuConnection::RemoteMenuConnection(const RemoteConnection& connection)
    : connectionID(connection.id), name(connection.name), kind(connection.kind) {
  // The label is worked out here and stored as text, so a reader of the snapshot needs no access
  // to the full connection.
  for (const auto& folder : connection.menuDestinations())
    destinations.push_back(Entry{folder.id, connection.label(folder)});
}

bool RemoteMenuConnection::operator==(const RemoteMenuConnection& other) const {
  return connectionID == other.connectionID && text::equal(name, other.name) && kind == other.kind &&
         destinations == other.destinations;
}

json::Json RemoteMenuConnection::toJSON() const {
  // Starting from an explicit array makes a connection without folders write an empty array, which
  // the array check in fromJSON accepts.
  json::Json entries = json::Json::array();
  for (const auto& entry : destinations) entries.push_back({{entryIDKey, entry.id}, {entryLabelKey, entry.label}});
  json::Json object = json::Json::object();
  object[connectionIDKey] = remotejson::toJSON(connectionID);
  object[nameKey] = name;
  object[kindKey] = orvane::toJSON(kind);
  object[destinationsKey] = std::move(entries);
  return object;
}

RemoteMenuConnection RemoteMenuConnection::fromJSON(const json::Json& value) {
  RemoteMenuConnection connection;
  connection.connectionID = remotejson::uuidFromJSON(json::required(value, connectionIDKey));
  connection.name = json::string(json::required(value, nameKey));
  connection.kind = remoteConnectionKindFromJSON(json::required(value, kindKey));
  const json::Json& entries = json::required(value, destinationsKey);
  // Checked before the loop so that an object in this place is reported as a type mismatch instead
  // of having its members read as entries.
  if (!entries.is_array()) json::detail::throwTypeMismatch(entries, "an array");
  connection.destinations.reserve(entries.size());
  for (const auto& entry : entries)
    connection.destinations.push_back(
        Entry{json::string(json::required(entry, entryIDKey)), json::string(json::required(entry, entryLabelKey))});
  return connection;
}

}  // namespace orvane

std::size_t std::hash<orvane::RemoteMenuConnection::Entry>::operator()(
    const orvane::RemoteMenuConnection::Entry& entry) const noexcept {
  namespace platform = orvane::platform;
  std::size_t seed = 0;
  // Uses text::hash rather than std::hash because == compares with text::equal: two spellings that
  // compare equal must also hash equally.
  platform::hashing::combine(seed, platform::text::hash(entry.id));
  platform::hashing::combine(seed, platform::text::hash(entry.label));
  return seed;
}

std::size_t std::hash<orvane::RemoteMenuConnection>::operator()(
    const orvane::RemoteMenuConnection& connection) const noexcept {
  namespace platform = orvane::platform;
  std::size_t seed = 0;
  platform::hashing::combine(seed, std::hash<platform::Uuid>{}(connection.connectionID));
  platform::hashing::combine(seed, platform::text::hash(connection.name));
  platform::hashing::combine(seed, static_cast<std::size_t>(connection.kind));
  for (const auto& entry : connection.destinations)
    platform::hashing::combine(seed, std::hash<orvane::RemoteMenuConnection::Entry>{}(entry));
  // The entries are mixed in one by one in list order, and their count last, so the length of the
  // list also takes part in the hash.
  platform::hashing::combine(seed, connection.destinations.size());
  return seed;
}
