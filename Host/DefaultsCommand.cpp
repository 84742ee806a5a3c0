// orvane defaults read|write|delete: the main application's writes of the
// app group's shared settings. A change posts the settings notification.
#include <charconv>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "Host/HostCommand.hpp"
#include "Platform/FileSettingsSuite.hpp"
#include "Platform/Json.hpp"
#include "RequestMailbox/AppGroup.hpp"
#include "RequestMailbox/DarwinNotifier.hpp"

namespace orvane::host {
namespace {

using platform::PropertyValue;
namespace json = platform::json;

constexpr const char* usage =
    "usage: orvane defaults read [KEY]\n"
    "       orvane defaults write KEY [-string|-bool|-int|-float|-json] VALUE\n"
    "       orvane defaults write KEY -array [VALUE...]\n"
    "       orvane defaults delete KEY";

int fail(const std::string& message) {
  std::cerr << "orvane defaults: " << message << '\n';
  return 1;
}

int misuse() {
  std::cerr << usage << '\n';
  return 2;
}

std::optional<PropertyValue> parseBoolean(const std::string& text) {
  if (text == "true" || text == "YES" || text == "yes" || text == "1") return PropertyValue(true);
  if (text == "false" || text == "NO" || text == "no" || text == "0") return PropertyValue(false);
  return std::nullopt;
}

template <class Number>
std::optional<PropertyValue> parseNumber(const std::string& text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return PropertyValue(value);
}

// Whether a null stands anywhere in `value` (settings cannot hold one).
bool holdsNull(const json::Json& value) {
  std::vector<const json::Json*> pending{&value};
  while (!pending.empty()) {
    const json::Json* current = pending.back();
    pending.pop_back();
    if (current->is_null()) return true;
    if (current->is_structured())
      for (const auto& element : *current) pending.push_back(&element);
  }
  return false;
}

// Absent for text that is not JSON or holds a null; ValueError for a value
// the settings cannot hold.
std::optional<PropertyValue> parseJSON(const std::string& text) {
  json::Json value;
  try {
    value = json::parse(text);
  } catch (const json::DecodingError&) {
    return std::nullopt;
  }
  if (holdsNull(value)) return std::nullopt;
  return platform::FileSettingsSuite::decodeValue(value);
}

// The value of `write`, from its type flag (a string without one).
std::optional<PropertyValue> parseValue(std::span<const std::string> words) {
  if (words.empty()) return std::nullopt;
  const std::string& flag = words[0];
  if (flag == "-array") return PropertyValue(std::vector<std::string>(words.begin() + 1, words.end()));
  if (words.size() == 1) return flag.starts_with("-") ? std::nullopt : std::optional(PropertyValue(flag));
  if (words.size() != 2) return std::nullopt;
  const std::string& text = words[1];
  if (flag == "-string") return PropertyValue(text);
  if (flag == "-bool") return parseBoolean(text);
  if (flag == "-int") return parseNumber<std::int64_t>(text);
  if (flag == "-float") return parseNumber<double>(text);
  if (flag == "-json") return parseJSON(text);
  return std::nullopt;
}

void print(const json::Json& value) { std::cout << json::encode(value) << '\n'; }

int run(std::span<const std::string> arguments) {
  if (arguments.empty()) return misuse();
  const std::string& verb = arguments[0];
  const auto& container = AppGroup::containerURL();
  if (!container) return fail("the app group container is unavailable");
  const auto suite = std::make_unique<platform::FileSettingsSuite>(*container, AppGroup::defaultsSuiteName());
  // A file that cannot be read is reported, never shown or changed as empty.
  if (const auto error = suite->lastError()) return fail(*error);

  if (verb == "read" && arguments.size() <= 2) {
    if (arguments.size() == 1) {
      platform::PropertyDictionary all;
      for (const auto& key : suite->keys()) all.emplace(key, *suite->object(key));
      print(platform::FileSettingsSuite::encodeValue(PropertyValue(std::move(all))));
      return 0;
    }
    const auto value = suite->object(arguments[1]);
    if (!value) return fail("no value for \"" + arguments[1] + "\"");
    print(platform::FileSettingsSuite::encodeValue(*value));
    return 0;
  }
  if (verb == "write" && arguments.size() >= 3) {
    std::optional<PropertyValue> value;
    try {
      value = parseValue(arguments.subspan(2));
    } catch (const platform::FileSettingsSuite::ValueError& error) {
      return fail("cannot store the value of \"" + arguments[1] + "\": it is " + error.what());
    }
    if (!value) return misuse();
    suite->set(arguments[1], std::move(*value));
  } else if (verb == "delete" && arguments.size() == 2) {
    if (!suite->object(arguments[1])) return fail("no value for \"" + arguments[1] + "\"");
    suite->remove(arguments[1]);
  } else {
    return misuse();
  }
  if (!suite->synchronize()) return fail(suite->lastError().value_or("cannot save the settings"));
  DarwinNotifier::post(AppGroup::settingsNotification);
  return 0;
}

const HostCommand::Registration registration({
    .name = "defaults",
    .summary = "read and change the app group's shared settings",
    .usage = std::string(usage) +
             "\n\nValues are strings unless a type is given; -json takes any JSON value without\n"
             "null (objects become dictionaries). Every change posts the settings notification.",
    .run = run,
});

}  // namespace
}  // namespace orvane::host
