/*
 * Compares menu configurations and carries them through JSON. The show flags are handled by
 * looping over finderMenuShowFlags, whose rows hold a name, a setting key and a member pointer, so
 * a new row takes part in equality, writing and reading at once. The style, terminal and
 * extraction preset are listed by hand in each method.
 */
#include "OrvaneActionKit/FinderMenuConfiguration.hpp"

#include "Platform/Core/Text.hpp"

namespace orvane {

namespace json = platform::json;

namespace {

// Each flag is read from the setting named "finderAction" and its field name
// capitalised, and no field has two rows.
constexpr bool showFlagsConsistent() {
  constexpr std::string_view prefix = "finderAction";
  for (std::size_t i = 0; i < finderMenuShowFlags.size(); ++i) {
    const auto& flag = finderMenuShowFlags[i];
    const auto key = flag.settingKey;
    // For the name "showOpenIn" the key must have 12 + 10 = 22 characters, start with the prefix,
    // hold 'S' at index 12 and end in "howOpenIn". The length is compared first so that the later
    // indexing stays within the key.
    if (key.size() != prefix.size() + flag.name.size() || !key.starts_with(prefix) ||
        key[prefix.size()] != flag.name.front() - 'a' + 'A' || key.substr(prefix.size() + 1) != flag.name.substr(1))
      return false;
    for (std::size_t j = 0; j < i; ++j)
      if (finderMenuShowFlags[j].field == flag.field) return false;
  }
  return true;
}
static_assert(showFlagsConsistent());

}  // namespace

bool FinderMenuConfiguration::operator==(const FinderMenuConfiguration& other) const {
  for (const auto& flag : finderMenuShowFlags)
    if (this->*flag.field != other.*flag.field) return false;
  return style == other.style && archiveExtractPreset == other.archiveExtractPreset &&
         platform::text::equal(defaultTerminalBundleIdentifier, other.defaultTerminalBundleIdentifier);
}

// The ordered JSON type keeps insertion order: style, the flags in table order, then the last two
// keys. fromJSON looks keys up by name and does not depend on it.
json::OrderedJson FinderMenuConfiguration::toJSON() const {
  json::OrderedJson object = json::OrderedJson::object();
  object["style"] = std::string(rawValue(style));
  for (const auto& flag : finderMenuShowFlags) object[std::string(flag.name)] = this->*flag.field;
  object["defaultTerminalBundleIdentifier"] = defaultTerminalBundleIdentifier;
  object["archiveExtractPreset"] = std::string(rawValue(archiveExtractPreset));
  return object;
}

FinderMenuConfiguration FinderMenuConfiguration::fromJSON(const json::Json& value) {
  FinderMenuConfiguration c;
  c.style = json::named(json::required(value, "style"), fromRawValue<FinderMenuStyle>, "FinderMenuStyle");
  for (const auto& flag : finderMenuShowFlags) c.*flag.field = json::boolean(json::required(value, flag.name));
  c.defaultTerminalBundleIdentifier = json::string(json::required(value, "defaultTerminalBundleIdentifier"));
  c.archiveExtractPreset = archiveDestinationPresetFromJSON(json::required(value, "archiveExtractPreset"));
  return c;
}

}  // namespace orvane
