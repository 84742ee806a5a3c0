/*
 * Pins down three contracts of the Finder menu's stored data: how the settings schema version is
 * raised, which JSON a menu configuration produces and accepts, and when two menu entries count as
 * equal. The configuration test encodes one value and then damages copies of that encoding, so
 * that each refusal has a single cause. The tests share no state.
 */
#include <gtest/gtest.h>

#include "OrvaneActionKit/FinderActionPreferenceKey.hpp"
#include "OrvaneActionKit/FinderMenuConfiguration.hpp"

using namespace orvane;
namespace json = platform::json;

TEST(OrvaneSettingsSchema, Migrate) {
  struct Case {
    std::optional<std::int64_t> stored;
    std::int64_t result;
    bool writes;
  };
  // A missing or older version is raised to 10 and written. Version 10 is left alone, and a newer
  // 12 is neither lowered nor written back.
  for (const Case c : {Case{std::nullopt, 10, true}, Case{9, 10, true}, Case{10, 10, false}, Case{12, 12, false}}) {
    platform::InMemorySettingsSuite settings;
    if (c.stored) settings.set("settingsSchemaVersion", *c.stored);
    // Taken after the seeding write, so that only writes made by migrate itself are counted.
    const int before = settings.writeCount();
    EXPECT_EQ(OrvaneSettingsSchema::migrate(settings), c.result);
    EXPECT_EQ(settings.integer("settingsSchemaVersion"), c.result);
    EXPECT_EQ(settings.writeCount() > before, c.writes);
  }
}

TEST(FinderMenuConfiguration, JSONFormIsStrict) {
  // The thirteen flags alternate, so a decoder that read a neighbouring flag's key would break the
  // round trip below. With the style, the terminal and the preset they make the 16 keys.
  const FinderMenuConfiguration configuration{FinderMenuStyle::full, true, false, true, false, true, false, true,
                                              false, true, false, true, false, true, "org.tabby",
                                              ArchiveDestinationPreset::custom};
  const auto encoded = configuration.toJSON();
  EXPECT_EQ(encoded.size(), 16u);
  EXPECT_EQ(encoded["style"], "full");
  EXPECT_EQ(encoded["archiveExtractPreset"], "custom");
  EXPECT_EQ(FinderMenuConfiguration::fromJSON(json::parse(json::encode(encoded))), configuration);

  // Written in field order; files written with sorted keys still read.
  const auto written = json::OrderedJson::parse(json::encode(encoded));
  std::vector<std::string> keys;
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"style", "showOpenIn", "showNewFile", "showCopy", "showFinderDisplay",
                                            "showCleanup", "showImages", "showArchives", "showFileShelf",
                                            "showOrganize", "showOCR", "showPDFTools", "showLockUnlock",
                                            "showSecureLock", "defaultTerminalBundleIdentifier",
                                            "archiveExtractPreset"}));
  EXPECT_EQ(FinderMenuConfiguration::fromJSON(json::parse(json::Json(encoded).dump())), configuration);

  auto withoutSecureLock = encoded;
  withoutSecureLock.erase("showSecureLock");
  EXPECT_THROW(FinderMenuConfiguration::fromJSON(withoutSecureLock), json::DecodingError);
  // Each value is wrong in its own way: a raw value in the wrong case, a number where a flag
  // belongs, an unknown preset, and null for a required string.
  for (auto [key, bad] : {std::pair{"style", json::Json("Compact")}, {"showCopy", json::Json(1)},
                          {"archiveExtractPreset", json::Json("desktop")}, {"defaultTerminalBundleIdentifier", json::Json(nullptr)}}) {
    // A fresh copy keeps the other fifteen keys valid, so the error can only come from this one.
    auto document = encoded;
    document[key] = bad;
    EXPECT_THROW(FinderMenuConfiguration::fromJSON(document), json::DecodingError) << key;
  }
  EXPECT_EQ(fromRawValue<FinderMenuStyle>("Compact"), std::nullopt);
}

TEST(FinderMenuEntry, EqualityIsStructural) {
  using E = FinderMenuEntry;
  const E group = E::group(FinderMenuGroup::copy, {E::action(FinderAction::copyPaths), E::separator(),
                                                  E::action(FinderAction::copyCDCommand)});
  EXPECT_EQ(group, group);
  // The same children in reverse order, so order takes part in equality.
  EXPECT_NE(group, E::group(FinderMenuGroup::copy, {E::action(FinderAction::copyCDCommand), E::separator(),
                                                    E::action(FinderAction::copyPaths)}));
  // The same children under another group, so the group's kind counts too.
  EXPECT_NE(group, E::group(FinderMenuGroup::organize, std::get<E::Group>(group.value).children));
  EXPECT_EQ(E::separator(), E::separator());
  EXPECT_NE(E::action(FinderAction::ping), E::separator());
}
