// orvane defaults read|write|delete: the main application's writes of the
// app group's shared settings. A change posts the settings notification.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Host/CommandLine.hpp"
#include "Host/HostCommand.hpp"
#include "Host/StandardOutput.hpp"
#include "Host/Terminal.hpp"
#include "Platform/Core/Json.hpp"
#include "Platform/Files/FileSettingsSuite.hpp"
#include "RequestMailbox/AppGroup.hpp"
#include "RequestMailbox/DarwinNotifier.hpp"

namespace orvane::host {
namespace {

using platform::PropertyValue;
namespace json = platform::json;

constexpr const char* usage =
    "orvane defaults read [KEY]\n"
    "orvane defaults write KEY [-string|-bool|-int|-float|-json] VALUE\n"
    "orvane defaults write KEY -array [VALUE...]\n"
    "orvane defaults delete KEY";

PropertyValue parseBoolean(const std::string& text) {
  // The match is exact and case-sensitive: "yes" and "YES" are accepted, "Yes" and "TRUE" are
  // refused.
  if (text == "true" || text == "YES" || text == "yes" || text == "1") return PropertyValue(true);
  if (text == "false" || text == "NO" || text == "no" || text == "0") return PropertyValue(false);
  throw UsageError("not a boolean (true, false, yes, no, 1 or 0): " + text);
}

PropertyValue parseFloat(const std::string& text) {
  double value = 0;
  // from_chars stops at the first character it cannot use, so "1,5" is caught by comparing `end`,
  // and "1e999" by the range error. It does accept the words "inf" and "nan", which is why the
  // result is also tested for being finite.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The settings are JSON, which has no NaN nor infinity.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    throw UsageError("not a number: " + text);
  return PropertyValue(value);
}

// Whether a null stands anywhere in `value` (settings cannot hold one).
bool holdsNull(const json::Json& value) {
  // An explicit stack takes the place of recursion, so deeply nested input does not use up the
  // call stack here. For {"a":[1,null]} the object is popped first, then its array, and then the
  // null, which ends the search.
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

// ValueError for a value the settings cannot hold.
PropertyValue parseJSON(const std::string& text) {
  // Checked before parsing so that the message can say what is wrong. This and the null test are
  // misuse and exit 2; a ValueError from decodeValue() passes through to run(), which turns it
  // into a failure with status 1.
  if (const auto wrong = json::syntaxError(text)) throw UsageError("the -json value is not JSON: " + *wrong);
  const json::Json value = json::parse(text);
  if (holdsNull(value)) throw UsageError("the settings cannot hold a JSON null");
  return platform::FileSettingsSuite::decodeValue(value);
}

// The value of `write`, from its type flag (a string without one).
PropertyValue parseValue(std::span<const std::string> words) {
  // Needs at least one word, which run() ensures by expecting two words after "write": the key and
  // something to store.
  const std::string& flag = words[0];
  // Comes before the length checks because an array takes any number of words: none stores an
  // empty array, and "-array -int 5" stores the two strings "-int" and "5".
  if (flag == "-array") return PropertyValue(std::vector<std::string>(words.begin() + 1, words.end()));
  if (words.size() == 1) {
    // A single word with a leading dash could be a type flag whose value was forgotten, so it is
    // not stored as text: "-5" has to be written as "-int -5" or "-string -5".
    if (flag.starts_with("-")) throw UsageError(flag + " needs a value, or write \"-string " + flag + "\"");
    return PropertyValue(flag);
  }
  // With two or more words the first has to be a type flag, so "a b" is refused with "b" named as
  // the extra word.
  if (!flag.starts_with("-")) throw UsageError("unexpected argument \"" + words[1] + "\"");
  if (words.size() != 2) throw UsageError("unexpected argument \"" + words[2] + "\"");
  const std::string& text = words[1];
  if (flag == "-string") return PropertyValue(text);
  if (flag == "-bool") return parseBoolean(text);
  if (flag == "-int") return PropertyValue(parseInteger(text));
  if (flag == "-float") return parseFloat(text);
  if (flag == "-json") return parseJSON(text);
  throw UsageError("unknown type \"" + flag + "\"");
}

void print(const json::Json& value) { out() << shown(json::encode(value)) << '\n'; }

// The words after the verb: exactly `count` of them, or at least `count` when `more` allows.
void expect(std::span<const std::string> words, std::size_t count, std::string_view missing, bool more = false) {
  // `missing` is used only for this message, so a caller whose count is always met may pass an
  // empty text.
  if (words.size() < count) throw UsageError("missing " + std::string(missing));
  if (!more && words.size() > count) throw UsageError("unexpected argument \"" + words[count] + "\"");
}

int run(std::span<const std::string> arguments) {
  if (arguments.empty()) throw UsageError("missing read, write or delete");
  const std::string& verb = arguments[0];
  auto rest = arguments.subspan(1);
  // Help where the key would be, or its value; "--" before a key that
  // starts with a dash.
  const auto isHelp = [](const std::string& word) { return word == "--help" || word == "-h"; };
  // A leading "--" is dropped once and also skips the help test: "read -- --help" looks up the key
  // "--help". After "write KEY", a help word counts as help only when it is the last word, so
  // "write KEY -string --help" stores the text.
  if (!rest.empty() && rest[0] == "--")
    rest = rest.subspan(1);
  else if ((!rest.empty() && isHelp(rest[0])) || (verb == "write" && rest.size() == 2 && isHelp(rest[1])))
    throw HelpRequested{};
  // The expected count for "read" follows what was given, 0 or 1, so a key is optional and a
  // second word is refused. This chain also rejects unknown verbs, which lets the code further
  // down treat whatever is neither read nor write as delete.
  if (verb == "read")
    expect(rest, std::min<std::size_t>(rest.size(), 1), "");
  else if (verb == "write")
    expect(rest, 2, rest.empty() ? "KEY and VALUE" : "VALUE", true);
  else if (verb == "delete")
    expect(rest, 1, "KEY");
  else
    throw UsageError("unknown verb \"" + verb + "\" (read, write or delete)");
  // Parsed before the settings are opened: misuse changes nothing.
  std::optional<PropertyValue> value;
  if (verb == "write") {
    try {
      // The key is left out; the remainder is not empty, because two words were required above.
      value = parseValue(rest.subspan(1));
    } catch (const platform::FileSettingsSuite::ValueError& error) {
      throw std::runtime_error("cannot store the value of \"" + rest[0] + "\": it is " + error.what());
    }
  }

  const auto& container = AppGroup::containerURL();
  if (!container) throw std::runtime_error("the app group container is unavailable");
  const auto suite = std::make_unique<platform::FileSettingsSuite>(*container, AppGroup::defaultsSuiteName());
  // A file that cannot be read is reported, never shown or changed as empty.
  if (const auto error = suite->lastError()) throw std::runtime_error(*error);

  if (verb == "read") {
    if (rest.empty()) {
      platform::PropertyDictionary all;
      // Each key comes from the same suite, so its value is dereferenced without a test, unlike a
      // key the user typed.
      for (const auto& key : suite->keys()) all.emplace(key, *suite->object(key));
      print(platform::FileSettingsSuite::encodeValue(PropertyValue(std::move(all))));
      return 0;
    }
    const auto stored = suite->object(rest[0]);
    if (!stored) throw std::runtime_error("no value for \"" + rest[0] + "\"");
    print(platform::FileSettingsSuite::encodeValue(*stored));
    return 0;
  }
  if (verb == "write") {
    suite->set(rest[0], std::move(*value));
  } else {
    // Deleting an absent key is a failure with status 1, thrown before anything is saved or
    // posted.
    if (!suite->object(rest[0])) throw std::runtime_error("no value for \"" + rest[0] + "\"");
    suite->remove(rest[0]);
  }
  // The save has to succeed before the notification goes out; when it fails, the throw skips the
  // post, so observers are not told of a change that was not saved.
  if (!suite->synchronize()) throw std::runtime_error(suite->lastError().value_or("cannot save the settings"));
  DarwinNotifier::post(AppGroup::settingsNotification);
  return 0;
}

const HostCommand::Registration registration({
    .name = "defaults",
    .summary = "read and change the app group's shared settings",
    .usage = usage,
    .run = run,
    .details = "Values are strings unless a type is given; -json takes any JSON value without null\n"
               "(objects become dictionaries). Every change posts the settings notification.",
});

}  // namespace
}  // namespace orvane::host
