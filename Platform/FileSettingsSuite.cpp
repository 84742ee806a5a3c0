/*
 * Holds a suite's settings in memory and mirrors them to one JSON file. Lookups answer from memory
 * alone; set and remove both go through write, which changes memory and then merges the one change
 * into what the file holds now. The toJson and fromJson functions convert by recursion under a
 * shared depth limit, but encoding throws beyond it where decoding drops the value. The mutex
 * guards the threads of this process, the lock file other processes. A failed write is remembered
 * in a flag for synchronize to report.
 */
#include "Platform/FileSettingsSuite.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <glib.h>

#include "Platform/FileOperations.hpp"
#include "Platform/Json.hpp"
#include "Platform/Path.hpp"

namespace orvane::platform {
namespace {

using Json = json::Json;

constexpr std::string_view preferencesFolder = "Library/Preferences";
constexpr std::string_view dataTag = "$data";
constexpr std::string_view dictionaryTag = "$dictionary";
constexpr std::size_t maximumFileSize = 16 * 1024 * 1024;
// The outermost value has depth 0, so depths 0 to 64 are accepted and 65 is refused, both when
// encoding and when decoding.
constexpr std::size_t maximumDepth = 64;

std::string base64Encode(const Bytes& bytes) {
  gchar* encoded = g_base64_encode(bytes.data(), bytes.size());
  std::string out(encoded);
  g_free(encoded);
  return out;
}

Bytes base64Decode(const std::string& text) {
  gsize length = 0;
  guchar* decoded = g_base64_decode(text.c_str(), &length);
  // The length comes from the decoder, not from a terminator, because the data may contain zero
  // bytes.
  Bytes out(decoded, decoded + length);
  g_free(decoded);
  return out;
}

Json toJson(const PropertyValue& value, std::size_t depth);

Json dictionaryToJson(const PropertyDictionary& dictionary, std::size_t depth) {
  Json object = Json::object();
  for (const auto& [key, element] : dictionary) object[key] = toJson(element, depth + 1);
  // Only the key decides: {"$data": "x"} would be read back as bytes, so it becomes
  // {"$dictionary": {"$data": "x"}}. With two or more keys no wrapper is needed, as fromJson looks
  // for tags only in objects of one key.
  const bool ambiguous = dictionary.size() == 1 && (dictionary.begin()->first == dataTag ||
                                                    dictionary.begin()->first == dictionaryTag);
  if (!ambiguous) return object;
  Json wrapper = Json::object();
  wrapper[std::string(dictionaryTag)] = std::move(object);
  return wrapper;
}

Json toJson(const PropertyValue& value, std::size_t depth) {
  if (depth > maximumDepth) throw FileError(FileError::Kind::tooLarge, 0, "encode", "settings value");
  return std::visit(
      [depth](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Bytes>) {
          Json object = Json::object();
          object[std::string(dataTag)] = base64Encode(v);
          return object;
        } else if constexpr (std::is_same_v<T, PropertyArray>) {
          Json array = Json::array();
          for (const auto& element : v) array.push_back(toJson(element, depth + 1));
          return array;
        } else if constexpr (std::is_same_v<T, PropertyDictionary>) {
          return dictionaryToJson(v, depth);
        } else {
          return Json(v);
        }
      },
      value.storage);
}

// Values the file cannot hold (null, nested too deep) are dropped with their key.
std::optional<PropertyValue> fromJson(const Json& value, std::size_t depth) {
  if (depth > maximumDepth) return std::nullopt;
  switch (value.type()) {
    case Json::value_t::boolean: return PropertyValue(value.get<bool>());
    case Json::value_t::number_integer: return PropertyValue(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      const auto v = value.get<std::uint64_t>();
      // A signed 64-bit integer holds up to 9223372036854775807. One more, 9223372036854775808,
      // becomes a double, and larger numbers may lose their last digits that way.
      if (v > static_cast<std::uint64_t>(INT64_MAX)) return PropertyValue(static_cast<double>(v));
      return PropertyValue(static_cast<std::int64_t>(v));
    }
    case Json::value_t::number_float: return PropertyValue(value.get<double>());
    case Json::value_t::string: return PropertyValue(value.get<std::string>());
    case Json::value_t::array: {
      PropertyArray array;
      // A dropped element leaves no gap, so later ones move up: [1, null, 2] is read as [1, 2].
      for (const auto& element : value)
        if (auto v = fromJson(element, depth + 1)) array.push_back(std::move(*v));
      return PropertyValue(std::move(array));
    }
    case Json::value_t::object: {
      if (value.size() == 1) {
        const auto only = value.begin();
        const std::string& key = only.key();
        const Json& inner = only.value();
        // A tag counts only with the expected kind of content. {"$data": 5} is no data and falls
        // through to the plain dictionary below.
        if (key == dataTag && inner.is_string()) return PropertyValue(base64Decode(inner.get<std::string>()));
        // The inner keys are taken as they are, without another look for tags, which is what lets
        // a dictionary with the single key "$data" survive. The wrapper adds no depth, matching
        // dictionaryToJson.
        if (key == dictionaryTag && inner.is_object()) {
          PropertyDictionary dictionary;
          for (const auto& [k, element] : inner.items())
            if (auto v = fromJson(element, depth + 1)) dictionary.insert_or_assign(k, std::move(*v));
          return PropertyValue(std::move(dictionary));
        }
      }
      PropertyDictionary dictionary;
      for (const auto& [k, element] : value.items())
        if (auto v = fromJson(element, depth + 1)) dictionary.insert_or_assign(k, std::move(*v));
      return PropertyValue(std::move(dictionary));
    }
    default: return std::nullopt;
  }
}

// The file's values; a missing file is empty, an unreadable one absent.
std::optional<PropertyDictionary> readFile(const std::string& path) {
  std::string contents;
  try {
    contents = FileOperations::standard().readRegularFile(path, maximumFileSize);
  } catch (const FileError& error) {
    if (error.kind() == FileError::Kind::systemCall && error.code() == ENOENT) return PropertyDictionary{};
    return std::nullopt;
  }
  try {
    const Json document = json::parse(contents);
    if (!document.is_object()) return std::nullopt;
    auto value = fromJson(document, 0);
    // An object may still decode to bytes, when its single key is "$data" with a string, so the
    // type is tested again before the dictionary is taken out.
    if (!value || !value->get<PropertyDictionary>()) return std::nullopt;
    return std::move(*std::get_if<PropertyDictionary>(&value->storage));
  } catch (const json::DecodingError&) {
    return std::nullopt;
  }
}

// An exclusive lock on a hidden file beside the settings, held while a
// writer reads, changes and replaces the settings file.
class WriterLock {
 public:
  // For "Preferences/app.json" the lock file is "Preferences/.app.json.lock". The settings file
  // itself would not do: each write replaces it, so a lock on the old file would not hold back a
  // writer that opens the new one.
  explicit WriterLock(const std::string& settingsPath) {
    const std::string lockPath = path::appendingComponent(path::deletingLastComponent(settingsPath),
                                                          "." + std::string(path::lastComponent(settingsPath)) + ".lock");
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) throw FileError(FileError::Kind::systemCall, errno, "open", lockPath);
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      // The errno is saved before close can change it. The descriptor is closed here because the
      // destructor does not run when a constructor throws.
      const int code = errno;
      ::close(fd_);
      throw FileError(FileError::Kind::systemCall, code, "flock", lockPath);
    }
  }
  // Closing the descriptor gives up the lock. The lock file stays, since deleting it could leave
  // two writers holding locks on different files of the same name.
  ~WriterLock() { ::close(fd_); }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

 private:
  int fd_;
};

}  // namespace

FileSettingsSuite::FileSettingsSuite(const std::string& containerDirectory, std::string_view suiteName)
    : path_(filePath(containerDirectory, suiteName)) {
  // An unreadable file leaves the suite empty without an error; synchronize returns false for as
  // long as that lasts.
  if (auto values = readFile(path_)) values_ = std::move(*values);
}

std::string FileSettingsSuite::filePath(const std::string& containerDirectory, std::string_view suiteName) {
  return path::appendingComponent(path::appendingComponent(containerDirectory, preferencesFolder),
                                  std::string(suiteName) + ".json");
}

// Returns a copy, which stays valid once the mutex is released. Another process's change shows
// only after synchronize or a successful write has reloaded the values.
std::optional<PropertyValue> FileSettingsSuite::object(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void FileSettingsSuite::set(std::string_view key, PropertyValue value) { write(key, &value); }

void FileSettingsSuite::remove(std::string_view key) { write(key, nullptr); }

// A null `value` means removal, and removing an absent key still rewrites the file. The mutex is
// held throughout, so lookups on other threads wait for the disk. Memory is changed first, so this
// process sees the new value even when the file cannot be written.
void FileSettingsSuite::write(std::string_view key, const PropertyValue* value) {
  std::lock_guard lock(mutex_);
  if (value)
    values_.insert_or_assign(std::string(key), *value);
  else if (auto it = values_.find(key); it != values_.end())
    values_.erase(it);
  try {
    // Must come before the lock, whose file is created in this folder.
    FileOperations::standard().createDirectory(path::deletingLastComponent(path_));
    WriterLock writer(path_);
    // Start from what is on disk, so other writers' keys survive this change.
    PropertyDictionary current = readFile(path_).value_or(PropertyDictionary{});
    if (value)
      current.insert_or_assign(std::string(key), *value);
    else if (auto it = current.find(key); it != current.end())
      current.erase(it);
    // Encoding finishes before the file is touched, so a value nested too deep throws here and
    // leaves the file as it was.
    FileOperations::standard().writeAtomically(path_, json::encode(dictionaryToJson(current, 0)));
    // Memory takes over the merged values, including keys other processes have written since the
    // last read.
    values_ = std::move(current);
    writeFailed_ = false;
  } catch (const FileError&) {
    writeFailed_ = true;
  }
}

std::vector<std::string> FileSettingsSuite::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(values_.size());
  for (const auto& [key, value] : values_) out.push_back(key);
  return out;
}

// Starts at depth 0, whereas a value in the file starts at 1, below the file's own dictionary. A
// value that just fits here is therefore one level too deep for set.
json::Json FileSettingsSuite::encodeValue(const PropertyValue& value) { return toJson(value, 0); }

std::optional<PropertyValue> FileSettingsSuite::decodeValue(const json::Json& value) { return fromJson(value, 0); }

// When the file cannot be read, the values in memory and the failure flag both stay, so a failed
// write is still reported by the next call that can read. Once reported, the flag is cleared.
bool FileSettingsSuite::synchronize() {
  std::lock_guard lock(mutex_);
  auto values = readFile(path_);
  if (!values) return false;
  values_ = std::move(*values);
  const bool succeeded = !writeFailed_;
  writeFailed_ = false;
  return succeeded;
}

}  // namespace orvane::platform
