/*
 * Holds the key strings under which shared settings are stored, along with the schema version and
 * its own key. The stored name is the string, not the constant's identifier, and the two often
 * differ: menuStyle is stored as "finderActionMenuStyle". A constant can be renamed together with
 * its uses, but a changed string no longer finds values saved under the old one.
 */
#pragma once
// The names of the shared settings, and the settings schema version.
#include <cstdint>
#include <string_view>

#include "Platform/Core/Settings.hpp"

namespace orvane {

namespace FinderActionPreferenceKey {
inline constexpr std::string_view appLanguage = "appLanguage";
inline constexpr std::string_view coloredToolbarAndMenuBarIcon = "coloredToolbarAndMenuBarIcon";
inline constexpr std::string_view menuStyle = "finderActionMenuStyle";
// The show keys are "finderAction" plus the constant's name with a capital first letter.
// FinderMenuConfiguration.cpp checks its flag table against this pattern at build time, so a key
// that strays from it there stops the build.
inline constexpr std::string_view showOpenIn = "finderActionShowOpenIn";
inline constexpr std::string_view showNewFile = "finderActionShowNewFile";
inline constexpr std::string_view showCopy = "finderActionShowCopy";
inline constexpr std::string_view showFinderDisplay = "finderActionShowFinderDisplay";
inline constexpr std::string_view showCleanup = "finderActionShowCleanup";
inline constexpr std::string_view showImages = "finderActionShowImages";
inline constexpr std::string_view showArchives = "finderActionShowArchives";
inline constexpr std::string_view showFileShelf = "finderActionShowFileShelf";
inline constexpr std::string_view showOrganize = "finderActionShowOrganize";
inline constexpr std::string_view showOCR = "finderActionShowOCR";
inline constexpr std::string_view showPDFTools = "finderActionShowPDFTools";
inline constexpr std::string_view showLockUnlock = "finderActionShowLockUnlock";
inline constexpr std::string_view showSecureLock = "finderActionShowSecureLock";
// The V1 in this key and the next three is part of the stored name and independent of
// currentVersion; the same name ending in V2 would be a different setting.
inline constexpr std::string_view folderSizeLabels = "folderSizeRecentLabelsV1";
inline constexpr std::string_view monitoredDirectoryPaths = "finderMonitoringDirectoryPathsV1";
inline constexpr std::string_view favoriteDestinations = "favoriteDestinationsV1";
inline constexpr std::string_view recentDestinations = "recentDestinationsV1";
inline constexpr std::string_view defaultTerminalBundleIdentifier = "finderActionDefaultTerminalBundleIdentifier";
inline constexpr std::string_view archiveDestinationPreset = "finderActionArchiveDestinationPreset";
inline constexpr std::string_view archiveCustomDestinationPath = "finderActionArchiveCustomDestinationPath";
inline constexpr std::string_view archiveCollisionPolicy = "finderActionArchiveCollisionPolicy";
inline constexpr std::string_view archiveExtractPresetTitle = "finderActionArchiveExtractPresetTitle";
}  // namespace FinderActionPreferenceKey

namespace OrvaneSettingsSchema {
inline constexpr std::string_view versionKey = "settingsSchemaVersion";
// migrate compares the stored number with this one: 9 becomes 10, while 10 and 11 stay as they
// are.
inline constexpr std::int64_t currentVersion = 10;

// Brings the suite's schema version up to the current one. A version above
// the current one (written by a newer main application) is left alone.
// Returns the version the suite now has.
std::int64_t migrate(platform::SettingsSuite& settings);
}  // namespace OrvaneSettingsSchema

}  // namespace orvane
