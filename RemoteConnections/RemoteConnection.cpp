/*
 * Keeps a connection's folder lists in order, titles its folders, and converts the record to and
 * from JSON. Folders count as the same by id alone, and both the recent list and the menu list
 * rest on that test. Reading fills gaps in older records, and the default TLS mode depends on the
 * port read before it. Equality and the hash at the end cover the same fields and have to change
 * together.
 */
#include "RemoteConnections/RemoteConnection.hpp"

#include <algorithm>

#include "Platform/Core/Hashing.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Core/TextScanning.hpp"
#include "RemoteConnections/RemoteJSON_p.hpp"
#include "RemoteConnections/RemoteUploadError.hpp"
#include "RemoteConnections/SMBServerAddress.hpp"

namespace orvane {

namespace json = platform::json;
namespace text = platform::text;

namespace {

// These keys are the stored format. Renaming one makes existing records fail to load if the key is
// required, or fall back to the default if it is optional.
constexpr const char* idKey = "id";
constexpr const char* nameKey = "name";
constexpr const char* kindKey = "kind";
constexpr const char* hostKey = "host";
constexpr const char* portKey = "port";
constexpr const char* usernameKey = "username";
constexpr const char* destinationKey = "destination";
constexpr const char* authenticationKey = "authentication";
constexpr const char* collisionPolicyKey = "collisionPolicy";
constexpr const char* isEnabledKey = "isEnabled";
constexpr const char* ftpsModeKey = "ftpsMode";
constexpr const char* recentDestinationsKey = "recentDestinations";

// The port at which an older record without a mode is taken to use implicit TLS.
constexpr std::int64_t implicitTLSPort = 990;
constexpr std::string_view rootLabel = "/";

// The display path plays no part, so two folders with empty ids are the same even when their paths
// differ.
bool sameFolder(const RemoteDestination& a, const RemoteDestination& b) { return text::equal(a.id, b.id); }

void removeFolders(std::vector<RemoteDestination>& folders, const RemoteDestination& like) {
  std::erase_if(folders, [&](const RemoteDestination& d) { return sameFolder(d, like); });
}

// "/Projects/" becomes "Projects" and "/" becomes empty. The result is a view into the argument's
// text and must not outlive it.
std::string_view withoutSurroundingSlashes(std::string_view s) {
  while (s.starts_with('/')) s.remove_prefix(1);
  while (s.ends_with('/')) s.remove_suffix(1);
  return s;
}

// Only address errors are turned into an absent share; other exceptions pass through.
std::optional<std::string> smbShare(const std::string& host) {
  try {
    return SMBServerAddress::shareDisplayName(SMBServerAddress::normalizedURL(host));
  } catch (const RemoteUploadError&) {
    return std::nullopt;  // an unusable address only selects the fallback title
  }
}

}  // namespace

void RemoteConnection::remember(const RemoteDestination& folder) {
  // Earlier copies go first, so that using a folder again moves it to the front instead of listing
  // it twice.
  removeFolders(recentDestinations, folder);
  recentDestinations.insert(recentDestinations.begin(), folder);
  // Comes after the insertion, so that remembering the primary folder itself leaves no entry
  // behind.
  removeFolders(recentDestinations, destination);
  // Trimming last means removed duplicates take up no places. With six folders held, a new seventh
  // pushes out the oldest at the end.
  if (recentDestinations.size() > maximumRecentDestinations) recentDestinations.resize(maximumRecentDestinations);
}

std::vector<RemoteDestination> RemoteConnection::menuDestinations() const {
  std::vector<RemoteDestination> result;
  const auto consider = [&](const RemoteDestination& candidate) {
    // The primary folder counts towards the limit, so at most five recent ones follow it when it
    // is not blank.
    if (result.size() == maximumMenuDestinations) return;
    // One of the two is enough to keep a folder: a path without an id is still offered.
    if (candidate.id.empty() && candidate.displayPath.empty()) return;
    if (std::any_of(result.begin(), result.end(), [&](const auto& taken) { return sameFolder(taken, candidate); }))
      return;
    result.push_back(candidate);
  };
  // Going first, the primary folder wins over a recent one with the same id.
  consider(destination);
  for (const auto& recent : recentDestinations) consider(recent);
  return result;
}

std::string RemoteConnection::destinationLabel() const { return label(destination); }

std::string RemoteConnection::label(const RemoteDestination& folder) const {
  const std::string_view trimmedPath = text::trimmingSpacesAndTabs(folder.displayPath);
  // Kinds other than SMB have no share name to put in front, so the trimmed path, the id and the
  // root label are tried in that order.
  if (kind != RemoteConnectionKind::smb) {
    if (!trimmedPath.empty()) return std::string(trimmedPath);
    if (!folder.id.empty()) return folder.id;
    return std::string(rootLabel);
  }
  if (const auto share = smbShare(host)) {
    const std::string_view inner = withoutSurroundingSlashes(trimmedPath);
    // With the share "Public", the path "/Projects/" gives "Public/Projects", and "/" gives just
    // "Public".
    return inner.empty() ? *share : *share + "/" + std::string(inner);
  }
  // Reached when the host yields no share. The id is not consulted here, unlike for the other
  // kinds.
  return trimmedPath.empty() ? std::string(rootLabel) : std::string(trimmedPath);
}

// A field added to the type must be added here, to the hash and to both JSON functions.
bool RemoteConnection::operator==(const RemoteConnection& other) const {
  return id == other.id && text::equal(name, other.name) && kind == other.kind && text::equal(host, other.host) &&
         port == other.port && text::equal(username, other.username) && destination == other.destination &&
         authentication == other.authentication && collisionPolicy == other.collisionPolicy &&
         isEnabled == other.isEnabled && ftpsMode == other.ftpsMode && recentDestinations == other.recentDestinations;
}

json::Json RemoteConnection::toJSON() const {
  json::Json object = json::Json::object();
  object[idKey] = remotejson::toJSON(id);
  object[nameKey] = name;
  object[kindKey] = orvane::toJSON(kind);
  object[hostKey] = host;
  // The key is left out when there is no port, so that reading the record back gives an absent
  // port again and not a number.
  if (port) object[portKey] = *port;
  object[usernameKey] = username;
  object[destinationKey] = destination.toJSON();
  object[authenticationKey] = orvane::toJSON(authentication);
  object[collisionPolicyKey] = orvane::toJSON(collisionPolicy);
  object[isEnabledKey] = isEnabled;
  object[ftpsModeKey] = orvane::toJSON(ftpsMode);
  json::Json recents = json::Json::array();
  for (const auto& recent : recentDestinations) recents.push_back(recent.toJSON());
  object[recentDestinationsKey] = std::move(recents);
  return object;
}

// A missing required key or a value of the wrong type ends the whole read with an exception; no
// half-filled connection is returned.
RemoteConnection RemoteConnection::fromJSON(const json::Json& value) {
  RemoteConnection c;
  c.id = remotejson::uuidFromJSON(json::required(value, idKey));
  c.name = json::string(json::required(value, nameKey));
  c.kind = remoteConnectionKindFromJSON(json::required(value, kindKey));
  // The lookup gives a null pointer when there is nothing to read, and the member then keeps its
  // default from the type.
  if (const auto* v = json::optional(value, hostKey)) c.host = json::string(*v);
  if (const auto* v = json::optional(value, portKey)) c.port = json::integer<std::int64_t>(*v);
  if (const auto* v = json::optional(value, usernameKey)) c.username = json::string(*v);
  c.destination = RemoteDestination::fromJSON(json::required(value, destinationKey));
  if (const auto* v = json::optional(value, authenticationKey)) c.authentication = remoteAuthenticationKindFromJSON(*v);
  if (const auto* v = json::optional(value, collisionPolicyKey)) c.collisionPolicy = remoteCollisionPolicyFromJSON(*v);
  if (const auto* v = json::optional(value, isEnabledKey)) c.isEnabled = json::boolean(*v);
  // A stored mode always wins, even on port 990.
  if (const auto* v = json::optional(value, ftpsModeKey)) {
    c.ftpsMode = remoteFTPSModeFromJSON(*v);
  } else {
    // Needs the port to have been read already. Port 990 gives implicit TLS; another port, or
    // none, gives explicit, as an absent optional never equals a number.
    c.ftpsMode = c.port == implicitTLSPort ? RemoteFTPSMode::implicitTLS : RemoteFTPSMode::explicitTLS;
  }
  if (const auto* v = json::optional(value, recentDestinationsKey)) {
    if (!v->is_array()) json::detail::throwTypeMismatch(*v, "an array");
    // The list is taken at its stored length. The limit of six applies when a folder is
    // remembered, and separately when the menu list is built.
    c.recentDestinations.reserve(v->size());
    for (const auto& element : *v) c.recentDestinations.push_back(RemoteDestination::fromJSON(element));
  }
  return c;
}

}  // namespace orvane

// Mixes the fields one by one into a running seed, so their order influences the result.
std::size_t std::hash<orvane::RemoteConnection>::operator()(const orvane::RemoteConnection& connection) const noexcept {
  namespace platform = orvane::platform;
  std::size_t seed = 0;
  const auto add = [&seed](std::size_t part) { platform::hashing::combine(seed, part); };
  const std::hash<orvane::RemoteDestination> folderHash;
  add(std::hash<platform::Uuid>{}(connection.id));
  // Texts go through the library's own hash because equality is by canonical equivalence. Hashing
  // raw bytes could give equal connections different hashes and break lookups in unordered
  // containers.
  add(platform::text::hash(connection.name));
  add(static_cast<std::size_t>(connection.kind));
  add(platform::text::hash(connection.host));
  // Presence is mixed in separately, since an absent port and port 0 both contribute 0 on the next
  // line.
  add(connection.port.has_value());
  add(std::hash<std::int64_t>{}(connection.port.value_or(0)));
  add(platform::text::hash(connection.username));
  add(folderHash(connection.destination));
  add(static_cast<std::size_t>(connection.authentication));
  add(static_cast<std::size_t>(connection.collisionPolicy));
  add(connection.isEnabled);
  add(static_cast<std::size_t>(connection.ftpsMode));
  for (const auto& folder : connection.recentDestinations) add(folderHash(folder));
  // The length goes in as well as the elements, so that lists of different lengths differ in more
  // than their folders.
  add(connection.recentDestinations.size());
  return seed;
}
