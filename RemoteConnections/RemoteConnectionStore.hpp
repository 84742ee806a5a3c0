#pragma once
// The saved connections, kept in a settings suite that the main application
// and the Finder extension share, and beside them the menu snapshot: the
// enabled connections condensed to what the Finder menu shows. The main
// application writes both through a store object; the extension only ever
// reads the snapshot, through the static `loadMenuSnapshot`.
//
// Every operation reads the suite afresh; nothing is cached. Each key is
// written as one whole value, so a reader sees the old or the new snapshot.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Json.hpp"
#include "Platform/Core/Settings.hpp"
#include "Platform/Core/Uuid.hpp"
#include "RemoteConnections/RemoteConnection.hpp"
#include "RemoteConnections/RemoteMenuConnection.hpp"

namespace orvane {

class RemoteConnectionStore {
 public:
  // UTF-8 JSON arrays stored as binary data.
  static constexpr std::string_view defaultsKey = "remoteConnectionsV1";
  static constexpr std::string_view menuSnapshotKey = "remoteMenuConnectionsV2";

  // Turns a JSON value into its text; throws when it cannot.
  using Encoder = std::function<std::string(const platform::json::Json&)>;

  explicit RemoteConnectionStore(std::shared_ptr<platform::SettingsSuite> defaults);
  // With another encoder, so that tests can make encoding fail.
  RemoteConnectionStore(std::shared_ptr<platform::SettingsSuite> defaults, Encoder encoder);

  RemoteConnectionStore(const RemoteConnectionStore&) = delete;
  RemoteConnectionStore& operator=(const RemoteConnectionStore&) = delete;

  const std::shared_ptr<platform::SettingsSuite>& defaults() const noexcept { return defaults_; }

  // The stored list; empty when there is none or it does not decode (one bad
  // record empties the whole list).
  std::vector<RemoteConnection> load() const;

  // Stores the list, rewrites the snapshot, then flushes the suite. Throws
  // the encoder's error: before anything is written when the list fails to
  // encode; with the new list stored and the suite not flushed when the
  // snapshot fails.
  void save(const std::vector<RemoteConnection>& connections);

  // Rewrites the snapshot from the stored list (an empty one when there is
  // none); failures are ignored and the suite is not flushed.
  void refreshMenuSnapshot();

  // Applies `remember` to the first stored connection with this id, stores
  // the list, rewrites the snapshot and flushes. Writes nothing when there
  // is no list, no such connection, or the list fails to encode.
  void rememberDestination(const RemoteDestination& destination, const platform::Uuid& connectionID);

  // The first stored connection with this id.
  std::optional<RemoteConnection> connection(const platform::Uuid& id) const;

  // The snapshot in `defaults`; empty when there is none or it does not
  // decode. Takes no lock and needs no store.
  static std::vector<RemoteMenuConnection> loadMenuSnapshot(const platform::SettingsSuite& defaults);

 private:
  std::vector<RemoteConnection> loadUnlocked() const;
  void writeMenuSnapshot(const std::vector<RemoteConnection>& connections);
  void storeData(std::string_view key, const std::string& text);

  std::shared_ptr<platform::SettingsSuite> defaults_;
  Encoder encoder_;
  mutable std::mutex lock_;  // not recursive: locked operations never call each other
};

}  // namespace orvane
