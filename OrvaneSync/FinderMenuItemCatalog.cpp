#include "OrvaneSync/FinderMenuItemCatalog_p.hpp"

#include <optional>

namespace orvane::FinderMenuItemCatalog {

// Three selectors differ from their action's name: pingApp:, searchHere: and
// compressArchive:. Empty titles are decided by a rule (terminals, copy
// counts, presets, folder size, locks).
const std::array<ActionItem, 48> actionItems{{
    {"pingApp:", "Ping Orvane", "checkmark.circle"},
    {"searchHere:", "Search Here…", "magnifyingglass"},
    {"batchRename:", "Batch Rename…", "character.cursor.ibeam"},
    {"openInDefaultTerminal:", "", "terminal"},
    {"openInAppleTerminal:", "", "terminal"},
    {"openInITerm:", "", "terminal"},
    {"openInAlacritty:", "", "terminal"},
    {"openInKitty:", "", "terminal"},
    {"openInWarp:", "", "terminal"},
    {"openInWezTerm:", "", "terminal"},
    {"openInGhostty:", "", "terminal"},
    {"openInTabby:", "", "terminal"},
    {"createTextFile:", "Text File", "doc.plaintext"},
    {"createMarkdownFile:", "Markdown File", "doc.text"},
    {"createWordDocument:", "Word Document", "doc.richtext"},
    {"createExcelSpreadsheet:", "Excel Spreadsheet", "tablecells"},
    {"copyPaths:", "", "link"},
    {"copyFileNames:", "", "textformat"},
    {"copyShellEscapedPaths:", "", "terminal"},
    {"copyCDCommand:", "Copy cd Command", "arrow.right.square"},
    {"toggleHiddenFiles:", "Show / Hide Hidden Files", "eye.slash"},
    {"cleanJunkFiles:", "Clean Junk Files…", "sparkles"},
    {"addToFileShelf:", "Add to File Shelf", "tray.and.arrow.down"},
    {"showFileShelf:", "Show File Shelf", "tray.full"},
    {"compressImages:", "Compress / Convert Images…", "arrow.down.right.and.arrow.up.left"},
    {"convertImagesToJPEG:", "Convert to JPEG…", "arrow.triangle.2.circlepath"},
    {"convertImagesToHEIC:", "Convert to HEIC…", "arrow.triangle.2.circlepath"},
    {"convertImagesToWebP:", "Convert to WebP…", "arrow.triangle.2.circlepath"},
    {"openWatermarkStudio:", "Watermark Images / PDFs…", "seal"},
    {"convertCompressVideo:", "Convert / Compress Video…", "film.stack"},
    {"compressArchive:", "Compress…", "archivebox"},
    {"extractHere:", "Extract Here", "shippingbox.and.arrow.backward"},
    {"extractToPreset:", "", "shippingbox.and.arrow.backward"},
    {"extractToCustom:", "Extract To…", "shippingbox.and.arrow.backward"},
    {"mergeDriveZIPs:", "Combine Google Drive ZIPs…", "folder.badge.plus"},
    {"copyToDestination:", "Copy To…", "doc.on.doc"},
    {"moveToDestination:", "Move To…", "folder.badge.plus"},
    {"findDuplicates:", "Find Duplicates…", "square.on.square"},
    {"inspectFolderSize:", "", "chart.pie"},
    {"openFolderSync:", "Folder Sync…", "arrow.2.squarepath"},
    {"toggleItemLock:", "Write Protect…", "lock"},
    {"extractImageText:", "Copy Text", "doc.on.clipboard"},
    {"openPDFTools:", "PDF Tools…", "doc.richtext"},
    {"openOperationHistory:", "Operation History…", "clock.arrow.trianglehead.counterclockwise.rotate.90"},
    {"uploadToRemote:", "Upload To", "arrow.up.circle"},
    {"chooseRemoteDestination:", "Choose Folder…", "folder.badge.questionmark"},
    {"secureLockItems:", "", "lock.shield"},
    {"openSecureItems:", "", "lock.open"},
}};

const ActionItem& item(FinderAction action) { return actionItems[static_cast<std::size_t>(action)]; }

std::optional<FinderAction> action(std::string_view selector) {
  for (std::size_t i = 0; i < actionItems.size(); ++i)
    if (actionItems[i].selector == selector) return static_cast<FinderAction>(i);
  return std::nullopt;
}

const GroupItem& group(FinderMenuGroup group) {
  static constexpr std::array<GroupItem, 7> groups{{
      {"New File", "doc.badge.plus"},
      {"Open in Terminal", "terminal"},
      {"Copy", "doc.on.doc"},
      {"Finder Display", "eye"},
      {"Images", "photo.stack"},
      {"Archives", "archivebox"},
      {"Organize", "folder.badge.gearshape"},
  }};
  return groups[static_cast<std::size_t>(group)];
}

std::string_view symbol(RemoteConnectionKind kind) {
  static constexpr std::array<std::string_view, 6> symbols{"externaldrive.connected.to.line.below",
                                                           "lock.icloud",
                                                           "network",
                                                           "lock.shield",
                                                           "externaldrive.badge.icloud",
                                                           "cloud"};
  return symbols[static_cast<std::size_t>(kind)];
}

}  // namespace orvane::FinderMenuItemCatalog
