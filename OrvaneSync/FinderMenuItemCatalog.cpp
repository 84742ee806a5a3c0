/*
 * Keeps the menu's fixed rows in compile-time tables and finds them by action, selector, group or
 * connection kind. Actions, groups and kinds are turned into an index directly, so each table must
 * follow the order of its enumeration, and the build stops when it does not. The way back from a
 * selector to its action is a search instead. The tables live as long as the program, so the
 * references and string views handed out stay valid and belong to no caller. A new action needs a
 * row at its place and a larger array size both here and in the header.
 */
#include "OrvaneSync/FinderMenuItemCatalog_p.hpp"

#include <optional>

namespace orvane::FinderMenuItemCatalog {

using A = FinderAction;

// In action order. Empty titles are decided by a rule (terminals, copy
// counts, presets, folder size, locks).
constexpr std::array<ActionItem, 48> actionItems{{
    {A::ping, "pingApp:", "Ping Orvane", "checkmark.circle"},
    {A::openSearchHere, "searchHere:", "Search Here…", "magnifyingglass"},
    {A::batchRename, "batchRename:", "Batch Rename…", "character.cursor.ibeam"},
    {A::openInDefaultTerminal, "openInDefaultTerminal:", "", "terminal"},
    {A::openInAppleTerminal, "openInAppleTerminal:", "", "terminal"},
    {A::openInITerm, "openInITerm:", "", "terminal"},
    {A::openInAlacritty, "openInAlacritty:", "", "terminal"},
    {A::openInKitty, "openInKitty:", "", "terminal"},
    {A::openInWarp, "openInWarp:", "", "terminal"},
    {A::openInWezTerm, "openInWezTerm:", "", "terminal"},
    {A::openInGhostty, "openInGhostty:", "", "terminal"},
    {A::openInTabby, "openInTabby:", "", "terminal"},
    {A::createTextFile, "createTextFile:", "Text File", "doc.plaintext"},
    {A::createMarkdownFile, "createMarkdownFile:", "Markdown File", "doc.text"},
    {A::createWordDocument, "createWordDocument:", "Word Document", "doc.richtext"},
    {A::createExcelSpreadsheet, "createExcelSpreadsheet:", "Excel Spreadsheet", "tablecells"},
    {A::copyPaths, "copyPaths:", "", "link"},
    {A::copyFileNames, "copyFileNames:", "", "textformat"},
    {A::copyShellEscapedPaths, "copyShellEscapedPaths:", "", "terminal"},
    {A::copyCDCommand, "copyCDCommand:", "Copy cd Command", "arrow.right.square"},
    {A::toggleHiddenFiles, "toggleHiddenFiles:", "Show / Hide Hidden Files", "eye.slash"},
    {A::cleanJunkFiles, "cleanJunkFiles:", "Clean Junk Files…", "sparkles"},
    {A::addToFileShelf, "addToFileShelf:", "Add to File Shelf", "tray.and.arrow.down"},
    {A::showFileShelf, "showFileShelf:", "Show File Shelf", "tray.full"},
    {A::compressImages, "compressImages:", "Compress / Convert Images…", "arrow.down.right.and.arrow.up.left"},
    {A::convertImagesToJPEG, "convertImagesToJPEG:", "Convert to JPEG…", "arrow.triangle.2.circlepath"},
    {A::convertImagesToHEIC, "convertImagesToHEIC:", "Convert to HEIC…", "arrow.triangle.2.circlepath"},
    {A::convertImagesToWebP, "convertImagesToWebP:", "Convert to WebP…", "arrow.triangle.2.circlepath"},
    {A::openWatermarkStudio, "openWatermarkStudio:", "Watermark Images / PDFs…", "seal"},
    {A::convertCompressVideo, "convertCompressVideo:", "Convert / Compress Video…", "film.stack"},
    {A::compressWithKeka, "compressArchive:", "Compress…", "archivebox"},
    {A::extractHere, "extractHere:", "Extract Here", "shippingbox.and.arrow.backward"},
    {A::extractToPreset, "extractToPreset:", "", "shippingbox.and.arrow.backward"},
    {A::extractToCustom, "extractToCustom:", "Extract To…", "shippingbox.and.arrow.backward"},
    {A::mergeDriveZIPs, "mergeDriveZIPs:", "Combine Google Drive ZIPs…", "folder.badge.plus"},
    {A::copyToDestination, "copyToDestination:", "Copy To…", "doc.on.doc"},
    {A::moveToDestination, "moveToDestination:", "Move To…", "folder.badge.plus"},
    {A::findDuplicates, "findDuplicates:", "Find Duplicates…", "square.on.square"},
    {A::inspectFolderSize, "inspectFolderSize:", "", "chart.pie"},
    {A::openFolderSync, "openFolderSync:", "Folder Sync…", "arrow.2.squarepath"},
    {A::toggleItemLock, "toggleItemLock:", "Write Protect…", "lock"},
    {A::extractImageText, "extractImageText:", "Copy Text", "doc.on.clipboard"},
    {A::openPDFTools, "openPDFTools:", "PDF Tools…", "doc.richtext"},
    {A::openOperationHistory, "openOperationHistory:", "Operation History…",
     "clock.arrow.trianglehead.counterclockwise.rotate.90"},
    {A::uploadToRemote, "uploadToRemote:", "Upload To", "arrow.up.circle"},
    {A::chooseRemoteDestination, "chooseRemoteDestination:", "Choose Folder…", "folder.badge.questionmark"},
    {A::secureLockItems, "secureLockItems:", "", "lock.shield"},
    {A::openSecureItems, "openSecureItems:", "", "lock.open"},
}};

// The selectors the three rows above use in place of "<action name>:".
constexpr std::array<std::pair<FinderAction, std::string_view>, 3> renamedSelectors{{
    {A::ping, "pingApp:"},
    {A::openSearchHere, "searchHere:"},
    {A::compressWithKeka, "compressArchive:"},
}};

// Runs at compile time and accepts a row if its selector is either listed as renamed or formed
// from the action's name. For example, "copyPaths" has 9 characters and "copyPaths:" has 10,
// starts with the name and ends in a colon, so it passes. "pingApp:" has 8 characters where "ping"
// would need 5, so it passes only through the renamed list.
constexpr bool selectorsFollowActionNames() {
  for (const auto& row : actionItems) {
    const std::string_view name = rawValue(row.action);
    bool renamed = false;
    // Action and selector must both match one entry; a renamed selector on another action's row is
    // no excuse. The "|=" keeps a match found earlier in the loop.
    for (const auto& [action, selector] : renamedSelectors) renamed |= action == row.action && selector == row.selector;
    // The length is compared first, so back() is reached only for a selector with at least one
    // character, and nothing can stand between the name and the colon.
    const bool derived = row.selector.size() == name.size() + 1 && row.selector.starts_with(name) &&
                         row.selector.back() == ':';
    if (!renamed && !derived) return false;
  }
  return true;
}

// A row out of place sends the wrong action for a click; both fail the build.
static_assert(rowsFollowCases(actionItems, &ActionItem::action), "one row per action, in action order");
// A selector that departs from its action's name needs an entry in renamedSelectors, whose array
// size grows with it.
static_assert(selectorsFollowActionNames(), "a selector is its action's name and \":\" unless renamed above");

// The index is the action's numeric value and is not range-checked, so the argument must be a
// declared case. A::ping, the first case, gives row 0.
const ActionItem& item(FinderAction action) { return actionItems[static_cast<std::size_t>(action)]; }

// Compares the whole text, colon included: "copyPaths:" gives A::copyPaths, while "copyPaths"
// gives nothing. Selectors differ from row to row, so the first match is the only one.
std::optional<FinderAction> action(std::string_view selector) {
  for (const auto& row : actionItems)
    if (row.selector == selector) return row.action;
  return std::nullopt;
}

const GroupItem& group(FinderMenuGroup group) {
  using G = FinderMenuGroup;
  // Static storage is what allows a reference to a row to be returned; a plain local array would
  // be gone by then.
  static constexpr std::array<GroupItem, 7> groups{{
      {G::newFile, "New File", "doc.badge.plus"},
      {G::openIn, "Open in Terminal", "terminal"},
      {G::copy, "Copy", "doc.on.doc"},
      {G::finderDisplay, "Finder Display", "eye"},
      {G::images, "Images", "photo.stack"},
      {G::archives, "Archives", "archivebox"},
      {G::organize, "Organize", "folder.badge.gearshape"},
  }};
  // The expected count is given here as the index of the last group plus one: organize is 6, so 7
  // rows. A group declared after organize must take its place in this expression as well as get a
  // row.
  static_assert(rowsFollowCases(groups, &GroupItem::group, static_cast<std::size_t>(G::organize) + 1));
  return groups[static_cast<std::size_t>(group)];
}

std::string_view symbol(RemoteConnectionKind kind) {
  using K = RemoteConnectionKind;
  // The kind column serves only the order check below; callers receive the symbol alone.
  struct KindSymbol {
    RemoteConnectionKind kind;
    std::string_view symbol;
  };
  static constexpr std::array<KindSymbol, 6> symbols{{
      {K::smb, "externaldrive.connected.to.line.below"},
      {K::sftp, "lock.icloud"},
      {K::ftp, "network"},
      {K::ftps, "lock.shield"},
      {K::googleDrive, "externaldrive.badge.icloud"},
      {K::oneDrive, "cloud"},
  }};
  static_assert(rowsFollowCases(symbols, &KindSymbol::kind));
  // Indexed without a range check, so the kind must be a declared case, as for actions and groups.
  return symbols[static_cast<std::size_t>(kind)].symbol;
}

}  // namespace orvane::FinderMenuItemCatalog
