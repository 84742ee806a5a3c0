#pragma once
// A settings suite kept in one JSON file, shared between processes: the
// application that owns the settings writes them, others read them and pick
// up changes on synchronize().
//
// The file holds one JSON object of typed values: booleans, integers and
// doubles as JSON numbers of their kind, strings, arrays, dictionaries as
// objects, and data as {"$data": "<base64>"}. A dictionary that would read
// back as something else (one key, "$data" or "$dictionary") is written as
// {"$dictionary": {...}}. Every write re-reads the file under a lock, applies
// the one change and replaces the file atomically, so writers in several
// processes do not lose each other's keys and a reader sees a whole file.
//
// Nothing is ever lost or stored as something else: a write over a file
// that exists but cannot be read in full (unreadable, too large, not JSON,
// holding a value the suite cannot keep) leaves it untouched and fails; a
// value the file cannot hold (a key or string that is not valid UTF-8, a
// float that is not finite) is refused; and no file is written that is
// larger than a reader accepts (maximumFileSize). An empty file (0 bytes)
// holds nothing to lose: it reads as no settings, and a write replaces it.
//
// Nothing freezes the suite: a write waits for the lock behind other
// writers for as long as they get on (up to maximumLockWait), but when the
// holder replaces nothing for `lockPatience` (a stopped or hung process) the
// write fails, saying the settings are locked by another process. Writes also remove the side files
// of writers killed more than a day ago, which would otherwise pile up
// beside the settings.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Core/Json.hpp"
#include "Platform/Core/Settings.hpp"
#include "Platform/Files/LockFile.hpp"

namespace orvane::platform {

class FileSettingsSuite final : public SettingsSuite {
 public:
  // How long a write waits behind a lock holder that makes no progress, and
  // at most in all.
  static constexpr std::chrono::milliseconds defaultLockPatience{5000};
  static constexpr std::chrono::milliseconds maximumLockWait{60'000};
  // The age after which a writer's leftover side file is removed, in seconds.
  static constexpr double leftoverRetention = 86'400;

  // The suite `suiteName` inside a container folder.
  FileSettingsSuite(const std::string& containerDirectory, std::string_view suiteName,
                    std::chrono::milliseconds lockPatience = defaultLockPatience);

  // "<container>/Library/Preferences/<suiteName>.json".
  static std::string filePath(const std::string& containerDirectory, std::string_view suiteName);

  std::optional<PropertyValue> object(std::string_view key) const override;
  void set(std::string_view key, PropertyValue value) override;
  void remove(std::string_view key) override;
  std::vector<std::string> keys() const override;
  // Re-reads the file; false when a write since the last synchronize failed
  // or the file cannot be read.
  bool synchronize() override;

  const std::string& path() const { return path_; }

  // Why the last read or write of the file failed, naming the file and the
  // reason; absent when it succeeded. A failed write stays reported until a
  // synchronize() has returned false for it.
  std::optional<std::string> lastError() const;

  // The largest settings file read or written, in bytes.
  static constexpr std::size_t maximumFileSize = 16 * 1024 * 1024;

  // One value in the file's JSON form, and back. Both throw ValueError for
  // what the file cannot hold: null, nesting deeper than 64 levels, a
  // non-finite float, text that is not valid UTF-8, "$data" that is not
  // base64.
  class ValueError : public Error {
    using Error::Error;
  };
  static json::Json encodeValue(const PropertyValue& value);
  static PropertyValue decodeValue(const json::Json& value);

 private:
  void write(std::string_view key, const PropertyValue* value);
  // The writers' lock, or nothing when its holder made no progress for
  // lockPatience_.
  std::optional<LockFile> writerLock() const;
  void pruneLeftovers() const;

  std::string path_;
  std::chrono::milliseconds lockPatience_;
  mutable std::mutex mutex_;
  PropertyDictionary values_;
  bool writeFailed_ = false;
  std::optional<std::string> lastError_;
};

}  // namespace orvane::platform
