/*
 * Compares, hashes and converts a remote folder record to and from JSON. Equality and hashing both
 * use the text helpers for the id and path, so that a destination can serve as a key in unordered
 * containers. The optional address takes part in all of these operations.
 */
#include "RemoteConnections/RemoteDestination.hpp"

#include "Platform/Core/Hashing.hpp"
#include "Platform/Core/Text.hpp"
#include "RemoteConnections/RemoteJSON_p.hpp"

namespace orvane {

namespace json = platform::json;

namespace {
constexpr const char* idKey = "id";
constexpr const char* displayPathKey = "displayPath";
constexpr const char* webURLKey = "webURL";
}  // namespace

// Two absent addresses are equal, and an absent one never equals a present one.
bool RemoteDestination::operator==(const RemoteDestination& other) const {
  return platform::text::equal(id, other.id) && platform::text::equal(displayPath, other.displayPath) &&
         webURL == other.webURL;
}

json::Json RemoteDestination::toJSON() const {
  json::Json object = json::Json::object();
  object[idKey] = id;
  object[displayPathKey] = displayPath;
  if (webURL) object[webURLKey] = remotejson::toJSON(*webURL);
  return object;
}

RemoteDestination RemoteDestination::fromJSON(const json::Json& value) {
  RemoteDestination destination;
  destination.id = json::string(json::required(value, idKey));
  destination.displayPath = json::string(json::required(value, displayPathKey));
  if (const auto* url = json::optional(value, webURLKey)) destination.webURL = remotejson::urlFromJSON(*url);
  return destination;
}

}  // namespace orvane

// Whatever == treats as equal must hash alike, so a field or comparison rule changed there must be
// changed here too. Hashing the raw bytes of id would separate canonically equivalent texts that
// == joins.
std::size_t std::hash<orvane::RemoteDestination>::operator()(const orvane::RemoteDestination& destination) const noexcept {
  namespace platform = orvane::platform;
  std::size_t seed = 0;
  platform::hashing::combine(seed, platform::text::hash(destination.id));
  platform::hashing::combine(seed, platform::text::hash(destination.displayPath));
  platform::hashing::combine(seed, destination.webURL.has_value());
  if (destination.webURL) platform::hashing::combine(seed, std::hash<std::string>{}(destination.webURL->absoluteString()));
  return seed;
}
