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
#include <mutex>
#include <string>
#include <string_view>

#include "Platform/Json.hpp"
#include "Platform/Settings.hpp"

namespace orvane::platform {

class FileSettingsSuite final : public SettingsSuite {
 public:
  // The suite `suiteName` inside a container folder.
  FileSettingsSuite(const std::string& containerDirectory, std::string_view suiteName);

  // "<container>/Library/Preferences/<suiteName>.json".
  static std::string filePath(const std::string& containerDirectory, std::string_view suiteName);

  std::optional<PropertyValue> object(std::string_view key) const override;
  void set(std::string_view key, PropertyValue value) override;
  void remove(std::string_view key) override;
  std::vector<std::string> keys() const override;
  // Re-reads the file; false when the last write failed or the file cannot
  // be read.
  bool synchronize() override;

  const std::string& path() const { return path_; }

  // One value in the file's JSON form (FileError when nested too deep), and
  // back (absent for null and for what is nested too deep).
  static json::Json encodeValue(const PropertyValue& value);
  static std::optional<PropertyValue> decodeValue(const json::Json& value);

 private:
  void write(std::string_view key, const PropertyValue* value);

  std::string path_;
  mutable std::mutex mutex_;
  PropertyDictionary values_;
  bool writeFailed_ = false;
};

}  // namespace orvane::platform
