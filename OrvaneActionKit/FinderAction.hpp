/*
 * Gives each menu action its stored name and sorts actions into groups. Names are matched to enum
 * cases by position, and most group tests are ranges over the enum's numbers, so a case inserted
 * or moved affects the name table and the groups together.
 */
#pragma once
// The 48 things the Finder menu can ask the main application to do. The case
// order is fixed: the extension's table of menu selectors follows it.
#include <array>
#include <cstdint>
#include <string_view>

#include "Platform/Core/Json.hpp"
#include "Platform/Core/RawValue.hpp"

namespace orvane {

// Numbered without gaps from 0 (ping) to 47 (openSecureItems), which the name table and the range
// tests below depend on.
enum class FinderAction : std::uint8_t {
  ping,
  openSearchHere,
  batchRename,
  openInDefaultTerminal,
  openInAppleTerminal,
  openInITerm,
  openInAlacritty,
  openInKitty,
  openInWarp,
  openInWezTerm,
  openInGhostty,
  openInTabby,
  createTextFile,
  createMarkdownFile,
  createWordDocument,
  createExcelSpreadsheet,
  copyPaths,
  copyFileNames,
  copyShellEscapedPaths,
  copyCDCommand,
  toggleHiddenFiles,
  cleanJunkFiles,
  addToFileShelf,
  showFileShelf,
  compressImages,
  convertImagesToJPEG,
  convertImagesToHEIC,
  convertImagesToWebP,
  openWatermarkStudio,
  convertCompressVideo,
  compressWithKeka,  // archive compression; named after the outside archiver
  extractHere,
  extractToPreset,
  extractToCustom,
  mergeDriveZIPs,
  copyToDestination,
  moveToDestination,
  findDuplicates,
  inspectFolderSize,
  openFolderSync,
  toggleItemLock,
  extractImageText,
  openPDFTools,
  openOperationHistory,
  uploadToRemote,
  chooseRemoteDestination,
  secureLockItems,
  openSecureItems,
};

template <>
struct RawValueTable<FinderAction> {
  // The strings are the JSON form, so changing one makes data written with the old name unreadable
  // as that action.
  static constexpr std::array<std::string_view, 48> names{
      "ping",
      "openSearchHere",
      "batchRename",
      "openInDefaultTerminal",
      "openInAppleTerminal",
      "openInITerm",
      "openInAlacritty",
      "openInKitty",
      "openInWarp",
      "openInWezTerm",
      "openInGhostty",
      "openInTabby",
      "createTextFile",
      "createMarkdownFile",
      "createWordDocument",
      "createExcelSpreadsheet",
      "copyPaths",
      "copyFileNames",
      "copyShellEscapedPaths",
      "copyCDCommand",
      "toggleHiddenFiles",
      "cleanJunkFiles",
      "addToFileShelf",
      "showFileShelf",
      "compressImages",
      "convertImagesToJPEG",
      "convertImagesToHEIC",
      "convertImagesToWebP",
      "openWatermarkStudio",
      "convertCompressVideo",
      "compressWithKeka",
      "extractHere",
      "extractToPreset",
      "extractToCustom",
      "mergeDriveZIPs",
      "copyToDestination",
      "moveToDestination",
      "findDuplicates",
      "inspectFolderSize",
      "openFolderSync",
      "toggleItemLock",
      "extractImageText",
      "openPDFTools",
      "openOperationHistory",
      "uploadToRemote",
      "chooseRemoteDestination",
      "secureLockItems",
      "openSecureItems",
  };
};

// The last case's number plus one is the number of cases: 47 + 1 = 48. A case added after
// openSecureItems has to replace it in this check.
static_assert(RawValueTable<FinderAction>::names.size() == static_cast<std::size_t>(FinderAction::openSecureItems) + 1,
              "one name per action");

// Covers cases 3 to 11, both ends included; a new terminal has to be placed between them to be
// counted.
constexpr bool isTerminalAction(FinderAction a) {
  return a >= FinderAction::openInDefaultTerminal && a <= FinderAction::openInTabby;
}
constexpr bool isFileShelfAction(FinderAction a) {
  return a == FinderAction::addToFileShelf || a == FinderAction::showFileShelf;
}
// Cases 24 to 27 only: openWatermarkStudio comes right after the range and extractImageText far
// behind it, so neither counts as an image action.
constexpr bool isImageAction(FinderAction a) {
  return a >= FinderAction::compressImages && a <= FinderAction::convertImagesToWebP;
}
// Cases 30 to 34, which is the extraction range below plus compressWithKeka.
constexpr bool isArchiveAction(FinderAction a) {
  return a >= FinderAction::compressWithKeka && a <= FinderAction::mergeDriveZIPs;
}
// mergeDriveZIPs closes the range, so it counts as an extraction as well.
constexpr bool isExtractionAction(FinderAction a) {
  return a >= FinderAction::extractHere && a <= FinderAction::mergeDriveZIPs;
}

// JSON form: the name string.
platform::json::Json toJSON(FinderAction action);
FinderAction finderActionFromJSON(const platform::json::Json& value);

}  // namespace orvane
