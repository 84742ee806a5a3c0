#include "OrvaneActionKit/FinderMenuConfiguration.hpp"

#include "Platform/Text.hpp"

namespace orvane {

namespace json = platform::json;

namespace {

// The 13 flags with their keys, in field order; one table serves equality,
// encoding and decoding.
constexpr std::array<std::pair<std::string_view, bool FinderMenuConfiguration::*>, 13> flags{{
    {"showOpenIn", &FinderMenuConfiguration::showOpenIn},
    {"showNewFile", &FinderMenuConfiguration::showNewFile},
    {"showCopy", &FinderMenuConfiguration::showCopy},
    {"showFinderDisplay", &FinderMenuConfiguration::showFinderDisplay},
    {"showCleanup", &FinderMenuConfiguration::showCleanup},
    {"showImages", &FinderMenuConfiguration::showImages},
    {"showArchives", &FinderMenuConfiguration::showArchives},
    {"showFileShelf", &FinderMenuConfiguration::showFileShelf},
    {"showOrganize", &FinderMenuConfiguration::showOrganize},
    {"showOCR", &FinderMenuConfiguration::showOCR},
    {"showPDFTools", &FinderMenuConfiguration::showPDFTools},
    {"showLockUnlock", &FinderMenuConfiguration::showLockUnlock},
    {"showSecureLock", &FinderMenuConfiguration::showSecureLock},
}};

}  // namespace

bool FinderMenuConfiguration::operator==(const FinderMenuConfiguration& other) const {
  for (const auto& [key, member] : flags)
    if (this->*member != other.*member) return false;
  return style == other.style && archiveExtractPreset == other.archiveExtractPreset &&
         platform::text::equal(defaultTerminalBundleIdentifier, other.defaultTerminalBundleIdentifier);
}

json::OrderedJson FinderMenuConfiguration::toJSON() const {
  json::OrderedJson object = json::OrderedJson::object();
  object["style"] = std::string(rawValue(style));
  for (const auto& [key, member] : flags) object[std::string(key)] = this->*member;
  object["defaultTerminalBundleIdentifier"] = defaultTerminalBundleIdentifier;
  object["archiveExtractPreset"] = std::string(rawValue(archiveExtractPreset));
  return object;
}

FinderMenuConfiguration FinderMenuConfiguration::fromJSON(const json::Json& value) {
  FinderMenuConfiguration c;
  c.style = json::named(json::required(value, "style"), fromRawValue<FinderMenuStyle>, "FinderMenuStyle");
  for (const auto& [key, member] : flags) c.*member = json::boolean(json::required(value, key));
  c.defaultTerminalBundleIdentifier = json::string(json::required(value, "defaultTerminalBundleIdentifier"));
  c.archiveExtractPreset = archiveDestinationPresetFromJSON(json::required(value, "archiveExtractPreset"));
  return c;
}

}  // namespace orvane
