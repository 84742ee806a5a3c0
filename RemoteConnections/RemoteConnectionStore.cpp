/*
 * Reads and writes the connection list and its menu snapshot as JSON bytes under two settings
 * keys. Reads go from bytes through the parser to a typed array, and missing or undecodable data
 * comes out as an empty list. Writes encode the list first and derive the snapshot from the same
 * records, so the snapshot never describes a list that was not stored. The mutex covers each whole
 * read-change-write sequence made through one store object, but not other objects or processes
 * using the suite.
 */
#include "RemoteConnections/RemoteConnectionStore.hpp"

#include <algorithm>
#include <exception>

namespace orvane {

namespace json = platform::json;

namespace {

// A missing key and bytes that are not JSON give the same absent result, so callers cannot tell
// them apart.
std::optional<json::Json> storedJSON(const platform::SettingsSuite& defaults, std::string_view key) {
  const auto data = defaults.data(key);
  if (!data) return std::nullopt;
  try {
    return json::parse(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
  } catch (const json::DecodingError&) {
    return std::nullopt;
  }
}

// The whole array decodes or nothing does.
template <class Record>
std::optional<std::vector<Record>> decodedArray(const platform::SettingsSuite& defaults, std::string_view key) {
  const auto value = storedJSON(defaults, key);
  // Valid JSON of another shape, such as an object, counts as nothing stored.
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<Record> records;
  records.reserve(value->size());
  try {
    // One record that throws discards those already decoded: if the third of five fails, the
    // result is absent, not a list of two. Exceptions other than DecodingError pass through to the
    // caller.
    for (const auto& element : *value) records.push_back(Record::fromJSON(element));
  } catch (const json::DecodingError&) {
    return std::nullopt;
  }
  return records;
}

json::Json connectionsJSON(const std::vector<RemoteConnection>& connections) {
  json::Json array = json::Json::array();
  for (const auto& connection : connections) array.push_back(connection.toJSON());
  return array;
}

}  // namespace

RemoteConnectionStore::RemoteConnectionStore(std::shared_ptr<platform::SettingsSuite> defaults)
    : RemoteConnectionStore(std::move(defaults), [](const json::Json& value) { return json::encode(value); }) {}

RemoteConnectionStore::RemoteConnectionStore(std::shared_ptr<platform::SettingsSuite> defaults, Encoder encoder)
    : defaults_(std::move(defaults)), encoder_(std::move(encoder)) {}

// Expects the caller to hold lock_ already. Locking here would deadlock, since load and
// refreshMenuSnapshot call it with the mutex held.
std::vector<RemoteConnection> RemoteConnectionStore::loadUnlocked() const {
  return decodedArray<RemoteConnection>(*defaults_, defaultsKey).value_or(std::vector<RemoteConnection>{});
}

void RemoteConnectionStore::storeData(std::string_view key, const std::string& text) {
  defaults_->set(key, platform::Bytes(text.begin(), text.end()));
}

// Runs under the caller's lock and lets the encoder's exception out, so each caller decides
// whether a failed snapshot matters. With connections A enabled, B disabled and C enabled, the
// snapshot holds A and C in that order; with none enabled it is an empty array, which still
// replaces the old one.
void RemoteConnectionStore::writeMenuSnapshot(const std::vector<RemoteConnection>& connections) {
  json::Json snapshot = json::Json::array();
  for (const auto& connection : connections)
    if (connection.isEnabled) snapshot.push_back(RemoteMenuConnection(connection).toJSON());
  storeData(menuSnapshotKey, encoder_(snapshot));  // encode first: a failure writes nothing
}

std::vector<RemoteConnection> RemoteConnectionStore::load() const {
  std::lock_guard guard(lock_);
  return loadUnlocked();
}

void RemoteConnectionStore::save(const std::vector<RemoteConnection>& connections) {
  std::lock_guard guard(lock_);
  // The encoder runs while the argument is being evaluated, so if it throws, storeData is never
  // entered and the old list stays.
  storeData(defaultsKey, encoder_(connectionsJSON(connections)));
  writeMenuSnapshot(connections);
  defaults_->synchronize();
}

void RemoteConnectionStore::refreshMenuSnapshot() {
  std::lock_guard guard(lock_);
  try {
    // A stored list that does not decode also loads as empty here, so the snapshot is then
    // rewritten as an empty array.
    writeMenuSnapshot(loadUnlocked());
  } catch (const std::exception&) {
    // The snapshot is a convenience for the menu; a failed rewrite leaves the old one.
  }
}

// Works on a decoded copy of the list and puts the whole list back, so the lock must span the read
// and the write; otherwise a save from another thread in between would be overwritten.
void RemoteConnectionStore::rememberDestination(const RemoteDestination& destination,
                                                const platform::Uuid& connectionID) {
  std::lock_guard guard(lock_);
  auto connections = decodedArray<RemoteConnection>(*defaults_, defaultsKey);
  if (!connections) return;
  const auto found = std::find_if(connections->begin(), connections->end(),
                                  [&](const RemoteConnection& c) { return c.id == connectionID; });
  if (found == connections->end()) return;
  found->remember(destination);

  // A list that cannot be encoded is not stored, and then the snapshot must
  // not describe it either: stop with nothing written.
  std::string encoded;
  try {
    encoded = encoder_(connectionsJSON(*connections));
  } catch (const std::exception&) {
    return;
  }
  storeData(defaultsKey, encoded);
  try {
    writeMenuSnapshot(*connections);
  } catch (const std::exception&) {
    // Reported by nobody: the list is stored; the next save or refresh rewrites the snapshot.
  }
  // Reached even when the snapshot failed, so the new list is still flushed; in save, the same
  // failure leaves before the flush.
  defaults_->synchronize();
}

// Takes no lock itself because load does, and the mutex is not recursive. The search runs on a
// private copy after the lock is released, and the result is a copy too, so changing it does not
// alter the stored list.
std::optional<RemoteConnection> RemoteConnectionStore::connection(const platform::Uuid& id) const {
  const auto connections = load();
  const auto found =
      std::find_if(connections.begin(), connections.end(), [&](const RemoteConnection& c) { return c.id == id; });
  if (found == connections.end()) return std::nullopt;
  return *found;
}

std::vector<RemoteMenuConnection> RemoteConnectionStore::loadMenuSnapshot(const platform::SettingsSuite& defaults) {
  return decodedArray<RemoteMenuConnection>(defaults, menuSnapshotKey).value_or(std::vector<RemoteMenuConnection>{});
}

}  // namespace orvane
