#include "Platform/Files/FileSettingsSuite.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "Platform/Core/Base64.hpp"
#include "Platform/Core/Json.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Files/FileOperations.hpp"
#include "Platform/Files/LockFile.hpp"

namespace orvane::platform {
namespace {

using Json = json::Json;

constexpr std::string_view preferencesFolder = "Library/Preferences";
constexpr std::string_view dataTag = "$data";
constexpr std::string_view dictionaryTag = "$dictionary";
constexpr std::size_t maximumDepth = 64;

using ValueError = FileSettingsSuite::ValueError;

std::string base64Encode(const Bytes& bytes) {
  return base64::encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string inQuotes(std::string_view text) { return '"' + std::string(text) + '"'; }

void requireText(std::string_view text, std::string_view what) {
  if (!text::isValidUTF8(text)) throw ValueError(std::string(what) + " that is not valid UTF-8");
}

Json toJson(const PropertyValue& value, std::size_t depth);

Json dictionaryToJson(const PropertyDictionary& dictionary, std::size_t depth) {
  Json object = Json::object();
  for (const auto& [key, element] : dictionary) {
    requireText(key, "a key");
    object[key] = toJson(element, depth + 1);
  }
  const bool ambiguous = dictionary.size() == 1 && (dictionary.begin()->first == dataTag ||
                                                    dictionary.begin()->first == dictionaryTag);
  if (!ambiguous) return object;
  Json wrapper = Json::object();
  wrapper[std::string(dictionaryTag)] = std::move(object);
  return wrapper;
}

Json toJson(const PropertyValue& value, std::size_t depth) {
  if (depth > maximumDepth) throw ValueError("a value nested more than 64 levels deep");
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
        } else if constexpr (std::is_same_v<T, double>) {
          // JSON has no infinity or NaN; they would come back as null.
          if (!std::isfinite(v)) throw ValueError("a number that is not finite");
          return Json(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          requireText(v, "a string");
          return Json(v);
        } else {
          return Json(v);
        }
      },
      value.storage);
}

// The value of one JSON element. What the file cannot hold (null, nested
// too deep, "$data" that is not base64) throws ValueError when `strict`; a
// reader that is not strict drops it with its key, so the rest stays usable.
std::optional<PropertyValue> fromJson(const Json& value, std::size_t depth, bool strict);

PropertyDictionary dictionaryFromJson(const Json& object, std::size_t depth, bool strict) {
  PropertyDictionary dictionary;
  for (const auto& [k, element] : object.items())
    if (auto v = fromJson(element, depth + 1, strict)) dictionary.insert_or_assign(k, std::move(*v));
  return dictionary;
}

std::optional<PropertyValue> fromJson(const Json& value, std::size_t depth, bool strict) {
  const auto refuse = [strict](std::string what) -> std::optional<PropertyValue> {
    if (strict) throw ValueError(std::move(what));
    return std::nullopt;
  };
  if (depth > maximumDepth) return refuse("a value nested more than 64 levels deep");
  switch (value.type()) {
    case Json::value_t::boolean: return PropertyValue(value.get<bool>());
    case Json::value_t::number_integer: return PropertyValue(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      const auto v = value.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(INT64_MAX)) return PropertyValue(static_cast<double>(v));
      return PropertyValue(static_cast<std::int64_t>(v));
    }
    case Json::value_t::number_float: return PropertyValue(value.get<double>());
    case Json::value_t::string: return PropertyValue(value.get<std::string>());
    case Json::value_t::array: {
      PropertyArray array;
      for (const auto& element : value)
        if (auto v = fromJson(element, depth + 1, strict)) array.push_back(std::move(*v));
      return PropertyValue(std::move(array));
    }
    case Json::value_t::object: {
      if (value.size() == 1) {
        const auto only = value.begin();
        const std::string& key = only.key();
        const Json& inner = only.value();
        if (key == dataTag && inner.is_string()) {
          const auto decoded = base64::decode(inner.get_ref<const std::string&>());
          if (!decoded) return refuse(inQuotes(dataTag) + " that is not base64");
          return PropertyValue(Bytes(decoded->begin(), decoded->end()));
        }
        if (key == dictionaryTag && inner.is_object()) return PropertyValue(dictionaryFromJson(inner, depth, strict));
      }
      return PropertyValue(dictionaryFromJson(value, depth, strict));
    }
    default: return refuse("null");
  }
}

// Why a settings file could not be read (the message names the file).
class UnreadableFile : public Error {
  using Error::Error;
};

[[noreturn]] void unreadable(const std::string& path, std::string_view reason) {
  throw UnreadableFile("cannot read the settings file " + inQuotes(path) + ": " + std::string(reason));
}

// The file's values; a missing file is empty. A file that exists but cannot
// be read, is not a JSON object or (when `strict`) holds a value the suite
// cannot keep throws UnreadableFile.
PropertyDictionary readFile(const std::string& path, bool strict) {
  std::string contents;
  try {
    contents = FileOperations::standard().readRegularFile(path, FileSettingsSuite::maximumFileSize);
  } catch (const FileError& error) {
    if (error.kind() == FileError::Kind::systemCall && error.code() == ENOENT) return {};
    if (error.kind() == FileError::Kind::tooLarge) unreadable(path, "larger than 16 MiB");
    if (error.kind() == FileError::Kind::notRegularFile) unreadable(path, "not a regular file");
    unreadable(path, std::strerror(error.code()));
  }
  // What a crash leaves on a file system that does not order data before
  // names: the new name, no bytes yet. There is nothing in it to lose, so it
  // reads as no settings at all and a write may replace it.
  if (contents.empty()) return {};
  try {
    const Json document = json::parse(contents);
    if (!document.is_object()) unreadable(path, "not a JSON object");
    auto value = fromJson(document, 0, strict);
    if (!value || !value->get<PropertyDictionary>()) unreadable(path, "not a JSON object");
    return std::move(*std::get_if<PropertyDictionary>(&value->storage));
  } catch (const json::DecodingError& error) {
    unreadable(path, error.what());
  } catch (const ValueError& error) {
    unreadable(path, std::string("it holds ") + error.what());
  } catch (const std::bad_alloc&) {
    unreadable(path, "out of memory");
  }
}

// The hidden lock file beside the settings, held exclusively while a writer
// reads, changes and replaces the settings file.
std::string writerLockPath(const std::string& settingsPath) {
  return path::appendingComponent(path::deletingLastComponent(settingsPath),
                                  '.' + std::string(path::lastComponent(settingsPath)) + ".lock");
}

// What tells that another writer is getting on: each write it completes
// replaces the settings file, which then is another file.
struct FileVersion {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t modifiedSeconds = 0;
  long modifiedNanoseconds = 0;
  bool operator==(const FileVersion&) const = default;
};

FileVersion fileVersion(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  return {true, info.st_dev, info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

}  // namespace

FileSettingsSuite::FileSettingsSuite(const std::string& containerDirectory, std::string_view suiteName,
                                     std::chrono::milliseconds lockPatience)
    : path_(filePath(containerDirectory, suiteName)), lockPatience_(lockPatience) {
  try {
    values_ = readFile(path_, false);
  } catch (const UnreadableFile& error) {
    lastError_ = error.message();
  }
}

std::string FileSettingsSuite::filePath(const std::string& containerDirectory, std::string_view suiteName) {
  return path::appendingComponent(path::appendingComponent(containerDirectory, preferencesFolder),
                                  std::string(suiteName) + ".json");
}

std::optional<PropertyValue> FileSettingsSuite::object(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void FileSettingsSuite::set(std::string_view key, PropertyValue value) { write(key, &value); }

void FileSettingsSuite::remove(std::string_view key) { write(key, nullptr); }

void FileSettingsSuite::write(std::string_view key, const PropertyValue* value) {
  std::lock_guard lock(mutex_);
  const auto failed = [this](std::string message) {
    writeFailed_ = true;
    lastError_ = std::move(message);
  };
  try {
    requireText(key, "a key");
    if (value) toJson(*value, 1);
  } catch (const ValueError& error) {
    const std::string what = text::isValidUTF8(key) ? "the value of " + inQuotes(key) : std::string("a key");
    return failed("cannot store " + what + " in the settings file " + inQuotes(path_) + ": it is " + error.what());
  }
  try {
    FileOperations::standard().createDirectory(path::deletingLastComponent(path_));
    const auto writer = writerLock();
    if (!writer)
      return failed("cannot write the settings file " + inQuotes(path_) +
                    ": the settings are locked by another process; nothing was written");
    // Start from what is on disk, so other writers' keys survive this change;
    // a file that cannot be read in full is left as it is.
    PropertyDictionary current = readFile(path_, true);
    if (value)
      current.insert_or_assign(std::string(key), *value);
    else if (auto it = current.find(key); it != current.end())
      current.erase(it);
    const std::string encoded = json::encode(dictionaryToJson(current, 0));
    if (encoded.size() > maximumFileSize)
      return failed("cannot write the settings file " + inQuotes(path_) + ": it would be larger than 16 MiB");
    FileOperations::standard().writeAtomically(path_, encoded);
    values_ = std::move(current);
    pruneLeftovers();
    if (!writeFailed_) lastError_.reset();
  } catch (const UnreadableFile& error) {
    failed(error.message() + "; nothing was written");
  } catch (const FileError& error) {
    failed("cannot write the settings file " + inQuotes(path_) + ": " + error.what());
  } catch (const ValueError& error) {
    failed("cannot write the settings file " + inQuotes(path_) + ": it would hold " + error.what());
  }
}

std::optional<LockFile> FileSettingsSuite::writerLock() const {
  // Other writers each hold the lock for one short write, so a queue of them
  // only delays this one: the wait starts over whenever one of them has
  // replaced the file. A holder that is stopped or hung replaces nothing.
  // However busy the others, the wait ends after maximumLockWait.
  auto version = fileVersion(path_);
  const auto start = std::chrono::steady_clock::now();
  auto lastProgress = start;
  return LockFile::exclusiveWhile(writerLockPath(path_), [&] {
    const auto now = std::chrono::steady_clock::now();
    if (const auto current = fileVersion(path_); current != version) {
      version = current;
      lastProgress = now;
    }
    return now - lastProgress < lockPatience_ && now - start < maximumLockWait;
  });
}

void FileSettingsSuite::pruneLeftovers() const {
  // The side files of writers killed before their rename: each may be as
  // large as the settings. A day is far longer than any write takes.
  try {
    FileOperations::standard().removeHiddenLeftovers(path::deletingLastComponent(path_),
                                                     FileOperations::sideFilePrefix,
                                                     Date::now().adding(-leftoverRetention));
  } catch (const FileError&) {
  }
}

std::vector<std::string> FileSettingsSuite::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(values_.size());
  for (const auto& [key, value] : values_) out.push_back(key);
  return out;
}

std::optional<std::string> FileSettingsSuite::lastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

json::Json FileSettingsSuite::encodeValue(const PropertyValue& value) { return toJson(value, 0); }

PropertyValue FileSettingsSuite::decodeValue(const json::Json& value) { return *fromJson(value, 0, true); }

bool FileSettingsSuite::synchronize() {
  std::lock_guard lock(mutex_);
  try {
    values_ = readFile(path_, false);
  } catch (const UnreadableFile& error) {
    if (!writeFailed_) lastError_ = error.message();
    return false;
  }
  if (writeFailed_) {
    writeFailed_ = false;
    return false;
  }
  lastError_.reset();
  return true;
}

}  // namespace orvane::platform
