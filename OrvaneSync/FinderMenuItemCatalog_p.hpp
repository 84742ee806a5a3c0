#pragma once
// The fixed columns of the extension's menu: for every action its selector,
// English title and symbol; the titles and symbols of the groups; the symbol
// of each remote connection kind. Titles here are the English keys that
// localization looks up.
#include <array>
#include <optional>
#include <string_view>

#include "OrvaneActionKit/FinderAction.hpp"
#include "OrvaneActionKit/FinderMenuConfiguration.hpp"
#include "RemoteConnections/RemoteConnectionKind.hpp"

namespace orvane::FinderMenuItemCatalog {

struct ActionItem {
  FinderAction action;  // the row's own action: the build checks the order
  std::string_view selector;
  std::string_view title;  // empty where a title rule decides
  std::string_view symbol;
};

// In action order: `actionItems[index of action]`.
extern const std::array<ActionItem, 48> actionItems;

const ActionItem& item(FinderAction action);
// The action whose selector is `selector`; absent for any other text.
std::optional<FinderAction> action(std::string_view selector);

struct GroupItem {
  FinderMenuGroup group;
  std::string_view title;
  std::string_view symbol;
};
const GroupItem& group(FinderMenuGroup group);

std::string_view symbol(RemoteConnectionKind kind);

// Texts of the title rules and of the items that are not actions.
namespace title {
inline constexpr std::string_view product = "Orvane";
inline constexpr std::string_view openHereIn = "Open Here in %@";
inline constexpr std::string_view defaultTerminal = "Default — %@";
inline constexpr std::string_view fallbackTerminal = "Terminal";
inline constexpr std::string_view copyPath = "Copy Path";
inline constexpr std::string_view copyPaths = "Copy Paths";
inline constexpr std::string_view copyFileName = "Copy File Name";
inline constexpr std::string_view copyFileNames = "Copy File Names";
inline constexpr std::string_view copyShellEscapedPath = "Copy Shell-Escaped Path";
inline constexpr std::string_view copyShellEscapedPaths = "Copy Shell-Escaped Paths";
inline constexpr std::string_view extractToPreset = "Extract to “%@”";
inline constexpr std::string_view downloads = "Downloads";
inline constexpr std::string_view folderSize = "Folder Size — %@";
inline constexpr std::string_view analyzeStorage = "Analyze Storage…";
inline constexpr std::string_view lockFolder = "Lock Folder…";
inline constexpr std::string_view lockFolders = "Lock Folders…";
inline constexpr std::string_view secureLock = "Secure Lock…";
inline constexpr std::string_view unlockFolder = "Unlock Folder…";
inline constexpr std::string_view unlockFolders = "Unlock Folders…";
inline constexpr std::string_view favoriteDestinations = "Favorite Destinations";
inline constexpr std::string_view recentDestinations = "Recent Destinations";
inline constexpr std::string_view copyHere = "Copy Here";
inline constexpr std::string_view moveHere = "Move Here";
inline constexpr std::string_view uploadTo = "Upload To";
inline constexpr std::string_view chooseFolder = "Choose Folder…";
}  // namespace title

// Keys of the maps that destination and remote rows carry to the click; all
// but "source" are copied into the request's options.
namespace itemKey {
inline constexpr std::string_view source = "source";
inline constexpr std::string_view destinationPath = "destinationPath";
inline constexpr std::string_view connectionID = "connectionID";
inline constexpr std::string_view destinationID = "destinationID";
}  // namespace itemKey

namespace symbolName {
inline constexpr std::string_view favoriteDestinations = "star";
inline constexpr std::string_view recentDestinations = "clock";
inline constexpr std::string_view uploadTo = "arrow.up.circle";
inline constexpr std::string_view remoteFolder = "folder";
inline constexpr std::string_view chooseFolder = "folder.badge.questionmark";
}  // namespace symbolName

}  // namespace orvane::FinderMenuItemCatalog
