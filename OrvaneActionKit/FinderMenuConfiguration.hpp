#pragma once
// The menu settings the menu policy reads, and the tree it returns.
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "OrvaneActionKit/ArchiveCatalog.hpp"
#include "OrvaneActionKit/FinderAction.hpp"
#include "OrvaneActionKit/FinderActionPreferenceKey.hpp"
#include "Platform/Core/Json.hpp"
#include "Platform/Core/RawValue.hpp"

namespace orvane {

enum class FinderMenuStyle : std::uint8_t { compact, full };

template <>
struct RawValueTable<FinderMenuStyle> {
  static constexpr std::array<std::string_view, 2> names{"compact", "full"};
};

struct FinderMenuConfiguration {
  FinderMenuStyle style = FinderMenuStyle::compact;
  bool showOpenIn = false;
  bool showNewFile = false;
  bool showCopy = false;
  bool showFinderDisplay = false;
  bool showCleanup = false;
  bool showImages = false;
  bool showArchives = false;
  bool showFileShelf = false;
  bool showOrganize = false;
  bool showOCR = false;
  bool showPDFTools = false;
  bool showLockUnlock = false;
  bool showSecureLock = false;
  std::string defaultTerminalBundleIdentifier;
  ArchiveDestinationPreset archiveExtractPreset = ArchiveDestinationPreset::sameFolder;

  bool operator==(const FinderMenuConfiguration& other) const;

  // Keys are written in field order; every key is required when decoding
  // (in any order), and no field has a default.
  platform::json::OrderedJson toJSON() const;
  static FinderMenuConfiguration fromJSON(const platform::json::Json& value);
};

// The 13 show flags in field order: the field's key in the JSON form, the
// shared setting the extension reads it from, and the field. One table
// serves equality, both JSON directions and reading the settings.
struct FinderMenuShowFlag {
  std::string_view name;
  std::string_view settingKey;
  bool FinderMenuConfiguration::*field;
};
inline constexpr std::array<FinderMenuShowFlag, 13> finderMenuShowFlags{{
    {"showOpenIn", FinderActionPreferenceKey::showOpenIn, &FinderMenuConfiguration::showOpenIn},
    {"showNewFile", FinderActionPreferenceKey::showNewFile, &FinderMenuConfiguration::showNewFile},
    {"showCopy", FinderActionPreferenceKey::showCopy, &FinderMenuConfiguration::showCopy},
    {"showFinderDisplay", FinderActionPreferenceKey::showFinderDisplay, &FinderMenuConfiguration::showFinderDisplay},
    {"showCleanup", FinderActionPreferenceKey::showCleanup, &FinderMenuConfiguration::showCleanup},
    {"showImages", FinderActionPreferenceKey::showImages, &FinderMenuConfiguration::showImages},
    {"showArchives", FinderActionPreferenceKey::showArchives, &FinderMenuConfiguration::showArchives},
    {"showFileShelf", FinderActionPreferenceKey::showFileShelf, &FinderMenuConfiguration::showFileShelf},
    {"showOrganize", FinderActionPreferenceKey::showOrganize, &FinderMenuConfiguration::showOrganize},
    {"showOCR", FinderActionPreferenceKey::showOCR, &FinderMenuConfiguration::showOCR},
    {"showPDFTools", FinderActionPreferenceKey::showPDFTools, &FinderMenuConfiguration::showPDFTools},
    {"showLockUnlock", FinderActionPreferenceKey::showLockUnlock, &FinderMenuConfiguration::showLockUnlock},
    {"showSecureLock", FinderActionPreferenceKey::showSecureLock, &FinderMenuConfiguration::showSecureLock},
}};

// The named submenus. Their titles belong to the extension.
enum class FinderMenuGroup : std::uint8_t { newFile, openIn, copy, finderDisplay, images, archives, organize };

// One node of the menu tree: an action, a group with its children, or a
// separator line.
struct FinderMenuEntry {
  struct Action {
    FinderAction action;
    bool operator==(const Action&) const = default;
  };
  struct Group {
    FinderMenuGroup group;
    std::vector<FinderMenuEntry> children;
    bool operator==(const Group&) const = default;
  };
  struct Separator {
    bool operator==(const Separator&) const = default;
  };

  std::variant<Action, Group, Separator> value;

  static FinderMenuEntry action(FinderAction a) { return {Action{a}}; }
  static FinderMenuEntry group(FinderMenuGroup g, std::vector<FinderMenuEntry> children) {
    return {Group{g, std::move(children)}};
  }
  static FinderMenuEntry separator() { return {Separator{}}; }

  const Action* asAction() const { return std::get_if<Action>(&value); }
  const Group* asGroup() const { return std::get_if<Group>(&value); }
  bool isSeparator() const { return std::holds_alternative<Separator>(value); }

  bool operator==(const FinderMenuEntry&) const = default;
};

}  // namespace orvane
