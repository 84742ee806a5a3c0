/*
 * Checks which Finder menu entries the policy builds for a context, a configuration and a list of
 * installed terminals. Menus are flattened to a one-line text by a small renderer, so a single
 * string comparison covers presence, order, grouping and separators together. A table drives the
 * main test, and a second test follows how the default terminal is chosen and how that choice
 * shapes the terminal group. The helpers supply a configuration with everything switched on and a
 * selection context, which the cases then narrow.
 */
#include <gtest/gtest.h>

#include "OrvaneActionKit/FinderMenuPolicy.hpp"

using namespace orvane;
using Source = FinderActionContext::Source;

namespace {

// Indexed by the numeric value of the group enum, so the order here must match the enum's; a
// mismatch would print the wrong group name.
constexpr const char* groupNames[] = {"newFile", "openIn", "copy", "finderDisplay", "images", "archives", "organize"};

// "a b group[c,|,d]": actions by name, groups with their children, "|" for a separator.
std::string render(const std::vector<FinderMenuEntry>& entries, const char* separator = " ") {
  std::string out;
  for (const auto& e : entries) {
    // The separator goes in only once something has been written, so there is none at the start or
    // the end. Children are rendered by the same function with a comma, which is how
    // "openIn[openInDefaultTerminal,|,openInITerm]" arises.
    if (!out.empty()) out += separator;
    if (const auto* a = e.asAction()) out += rawValue(a->action);
    if (const auto* g = e.asGroup())
      out += std::string(groupNames[static_cast<int>(g->group)]) + "[" + render(g->children, ",") + "]";
    if (e.isSeparator()) out += "|";
  }
  return out;
}

// The catalog result is dereferenced unchecked, so pass only actions for which the catalog has a
// definition.
const TerminalDefinition& known(FinderAction action) { return *TerminalCatalog::terminal(action); }

FinderMenuConfiguration everythingOn(FinderMenuStyle style = FinderMenuStyle::full) {
  // The values are given by position. A field added to or moved within the configuration struct
  // shifts the ones after it, so this list has to follow the struct.
  return {style, true, true, true, true, true, true, true, true, true, true, true, true, true,
          "com.apple.Terminal", ArchiveDestinationPreset::sameFolder};
}

// Flags about the selection travel as text options, and nothing here derives them from the paths:
// a case naming "/d/a.zip" is an archive only because its options say so.
FinderActionContext items(std::vector<std::string> selection, platform::text::StringMap options = {}) {
  return {.target = "/dir", .selection = std::move(selection), .source = Source::itemsContextMenu, .options = std::move(options)};
}

// Also used with three paths, where the single-selection flag is still "true"; the policy must
// then ignore it because the selection has more than one item.
const platform::text::StringMap oneFolder{{"singleSelectionIsDirectory", "true"}, {"selectionAllDirectories", "true"}};

}  // namespace

TEST(FinderMenuPolicy, TableOfMenus) {
  // The configuration names com.apple.Terminal as default, so the Apple terminal is covered by
  // openInDefaultTerminal and only iTerm is listed after the separator.
  const std::vector<TerminalDefinition> two{known(FinderAction::openInAppleTerminal), known(FinderAction::openInITerm)};
  const std::string newFile = "newFile[createTextFile,createMarkdownFile,createWordDocument,createExcelSpreadsheet]";
  const std::string fullCopy = "copy[copyPaths,copyFileNames,copyShellEscapedPaths,copyCDCommand]";
  auto compact = everythingOn(FinderMenuStyle::compact);
  // Fields not named here keep the struct's own defaults, and the "everything off" cases depend on
  // the feature flags among them being false.
  const FinderMenuConfiguration allOff{.style = FinderMenuStyle::full,
                                       .defaultTerminalBundleIdentifier = "com.apple.Terminal"};
  auto downloads = everythingOn();
  downloads.archiveExtractPreset = ArchiveDestinationPreset::downloads;
  auto noImages = everythingOn();
  // Both flags must go for the images group to vanish; openPDFTools is still expected for an
  // image, as it does not hang on either of them.
  noImages.showImages = noImages.showOCR = false;

  const FinderActionContext container{.target = "/dir", .source = Source::containerContextMenu};
  FinderActionContext noTarget = container;
  // Without a target the organize group disappears from the folder menu, while the search,
  // new-file and terminal entries stay.
  noTarget.target.reset();
  // Also the expected result for the sidebar and for an items menu with nothing selected: both are
  // treated as a click on the folder itself. There is no copyFileNames here, unlike in the menus
  // for selected items.
  const std::string folderMenu = "openSearchHere " + newFile +
                                 " openIn[openInDefaultTerminal,|,openInITerm]"
                                 " copy[copyPaths,copyShellEscapedPaths,copyCDCommand]"
                                 " organize[findDuplicates,inspectFolderSize] showFileShelf cleanJunkFiles toggleHiddenFiles";

  struct Case {
    const char* name;
    // The selection size matters as much as the flags. One plain file gets neither findDuplicates
    // nor batchRename, two get both, and one folder gets findDuplicates alone.
    FinderActionContext context;
    // Switching the features off does not empty the menu: openSearchHere, convertCompressVideo and
    // batchRename still appear when their context fits. Compact style replaces the openIn and copy
    // groups with one plain entry each but keeps organize as a group.
    FinderMenuConfiguration configuration;
    // With no terminals the openIn part is missing altogether. With one there is nothing to choose
    // between, so even full style shows a plain openInDefaultTerminal in place of a group.
    std::vector<TerminalDefinition> terminals;
    // An empty string means that no entries at all are expected, as for the option "TRUE", since
    // only lower-case "true" counts.
    std::string expected;
  };
  const Case cases[] = {
      {"folder menu, full", container, everythingOn(), two, folderMenu},
      {"folder menu without target", noTarget, everythingOn(), two,
       "openSearchHere " + newFile +
           " openIn[openInDefaultTerminal,|,openInITerm] copy[copyPaths,copyShellEscapedPaths,copyCDCommand]"
           " showFileShelf cleanJunkFiles toggleHiddenFiles"},
      {"folder menu, compact", container, compact, two,
       "openSearchHere " + newFile +
           " openInDefaultTerminal copyPaths organize[findDuplicates,inspectFolderSize] showFileShelf cleanJunkFiles"
           " toggleHiddenFiles"},
      {"sidebar ignores selection flags",
       {.target = "/dir", .selection = {"/dir/a"}, .source = Source::sidebarContextMenu, .options = oneFolder},
       everythingOn(), two, folderMenu},
      {"items menu with empty selection", {.target = "/dir", .source = Source::itemsContextMenu}, everythingOn(), two,
       folderMenu},
      {"one plain file", items({"/dir/a.txt"}), everythingOn(), two,
       fullCopy + " organize[copyToDestination,moveToDestination] addToFileShelf"},
      {"two plain files", items({"/dir/a", "/dir/b"}), everythingOn(), two,
       fullCopy + " organize[copyToDestination,moveToDestination,findDuplicates] archives[compressWithKeka]"
                  " addToFileShelf batchRename"},
      {"one folder", items({"/dir/f"}, oneFolder), everythingOn(), two,
       "openSearchHere " + newFile + " openIn[openInDefaultTerminal,|,openInITerm] " + fullCopy +
           " organize[copyToDestination,moveToDestination,findDuplicates,inspectFolderSize,openFolderSync]"
           " archives[compressWithKeka] addToFileShelf secureLockItems toggleItemLock cleanJunkFiles"},
      // Three folders lose more than folder sync: the search, new-file and
      // size entries need a single folder, and renaming needs two items.
      {"three folders", items({"/d/1", "/d/2", "/d/3"}, oneFolder), everythingOn(), two,
       "openIn[openInDefaultTerminal,|,openInITerm] " + fullCopy +
           " organize[copyToDestination,moveToDestination,findDuplicates] archives[compressWithKeka] addToFileShelf"
           " secureLockItems toggleItemLock batchRename cleanJunkFiles"},
      {"secure containers",
       items({"/d/a", "/d/b"}, {{"selectionContainsSecureContainers", "true"}, {"selectionAllSecureContainers", "true"}}),
       everythingOn(), two, "copy[copyPaths,copyFileNames,copyShellEscapedPaths] openSecureItems"},
      {"some secure containers, compact", items({"/d/a", "/d/b"}, {{"selectionContainsSecureContainers", "true"}}),
       compact, two, "copyPaths"},
      {"one archive", items({"/d/a.zip"}, {{"selectionAllArchives", "true"}, {"selectionAllZIPs", "true"}}),
       everythingOn(), two, fullCopy + " organize[copyToDestination,moveToDestination] archives[extractHere,extractToCustom] addToFileShelf"},
      {"one archive, downloads preset", items({"/d/a.zip"}, {{"selectionAllArchives", "true"}}), downloads, two,
       fullCopy + " organize[copyToDestination,moveToDestination] archives[extractHere,extractToPreset,extractToCustom]"
                  " addToFileShelf"},
      {"two ZIPs", items({"/d/a.zip", "/d/b.zip"}, {{"selectionAllArchives", "true"}, {"selectionAllZIPs", "true"}}),
       everythingOn(), two,
       fullCopy + " organize[copyToDestination,moveToDestination,findDuplicates]"
                  " archives[extractHere,extractToCustom,mergeDriveZIPs] addToFileShelf batchRename"},
      {"images", items({"/d/a.png"}, {{"selectionAllImages", "true"}, {"selectionAllPDFsOrImages", "true"}}),
       everythingOn(), two,
       fullCopy + " organize[copyToDestination,moveToDestination]"
                  " images[extractImageText,openWatermarkStudio,compressImages] openPDFTools addToFileShelf"},
      {"images without image flags", items({"/d/a.png"}, {{"selectionAllImages", "true"}}), noImages, two,
       fullCopy + " organize[copyToDestination,moveToDestination] openPDFTools addToFileShelf"},
      {"PDFs", items({"/d/a.pdf"}, {{"selectionAllPDFs", "true"}, {"selectionAllPDFsOrImages", "true"}}),
       everythingOn(), two,
       fullCopy + " organize[copyToDestination,moveToDestination] openWatermarkStudio openPDFTools addToFileShelf"},
      {"everything off, folder", container, allOff, two, "openSearchHere"},
      {"everything off, two videos", items({"/d/a.mov", "/d/b.mov"}, {{"selectionAllVideos", "true"}}), allOff, two,
       "convertCompressVideo batchRename"},
      {"capitalised TRUE is false", items({"/d/a.mov"}, {{"selectionAllVideos", "TRUE"}}), allOff, two, ""},
      {"single-directory flag needs one item", items({"/d/a", "/d/b"}, {{"singleSelectionIsDirectory", "true"}}), allOff,
       two, "batchRename"},
      {"ZIP flag needs two items", items({"/d/a.zip"}, {{"selectionAllArchives", "true"}, {"selectionAllZIPs", "true"}}),
       allOff, two, ""},
      {"no terminal installed", container, everythingOn(), {},
       "openSearchHere " + newFile +
           " copy[copyPaths,copyShellEscapedPaths,copyCDCommand] organize[findDuplicates,inspectFolderSize]"
           " showFileShelf cleanJunkFiles toggleHiddenFiles"},
      {"one terminal, full style", container, everythingOn(), {known(FinderAction::openInITerm)},
       "openSearchHere " + newFile +
           " openInDefaultTerminal copy[copyPaths,copyShellEscapedPaths,copyCDCommand]"
           " organize[findDuplicates,inspectFolderSize] showFileShelf cleanJunkFiles toggleHiddenFiles"},
  };
  // The case name is printed on failure, because the rendered strings alone do not say which
  // context produced them.
  for (const auto& c : cases)
    EXPECT_EQ(render(FinderMenuPolicy::entries(c.context, c.configuration, c.terminals)), c.expected) << c.name;
}

TEST(FinderMenuPolicy, DefaultTerminalResolution) {
  const auto& alacritty = known(FinderAction::openInAlacritty);
  const auto& warp = known(FinderAction::openInWarp);
  const std::vector<TerminalDefinition> installed{alacritty, warp};
  const FinderActionContext container{.source = Source::containerContextMenu};
  auto configuration = everythingOn();
  // The configuration is captured by reference, so each call sees the identifier assigned last.
  // Index 2 is the terminal entry because openSearchHere and the newFile group come before it;
  // this depends on everythingOn keeping that group enabled.
  auto openIn = [&] {
    return render({FinderMenuPolicy::entries(container, configuration, installed)[2]});
  };

  configuration.defaultTerminalBundleIdentifier = "com.example.none";
  // Neither terminal matches and Terminal is not installed, so the first in the list is taken. The
  // comparison is by address: the result points into the caller's vector and is valid only as long
  // as that vector is.
  EXPECT_EQ(FinderMenuPolicy::resolvedDefaultTerminal(configuration, installed), &installed[0]);
  EXPECT_EQ(openIn(), "openIn[openInDefaultTerminal,|,openInWarp]");

  configuration.defaultTerminalBundleIdentifier = "dev.warp.Warp-Nightly";
  // This identifier selects Warp although it stands second, so a match with the configured
  // identifier beats list order. The group then lists the other terminal, Alacritty.
  EXPECT_EQ(FinderMenuPolicy::resolvedDefaultTerminal(configuration, installed), &installed[1]);
  EXPECT_EQ(openIn(), "openIn[openInDefaultTerminal,|,openInAlacritty]");

  // Terminal wins over the first installed one, but only by its main identifier.
  const std::vector<TerminalDefinition> withTerminal{alacritty, known(FinderAction::openInAppleTerminal)};
  // The configuration still asks for Warp, which this list lacks, so the choice falls to Terminal
  // at index 1 ahead of Alacritty at index 0.
  EXPECT_EQ(FinderMenuPolicy::resolvedDefaultTerminal(configuration, withTerminal), &withTerminal[1]);
  // An empty list has no fallback, so callers must be ready for a null pointer.
  EXPECT_EQ(FinderMenuPolicy::resolvedDefaultTerminal(configuration, {}), nullptr);

  // The same terminal twice: nothing else to list, so no separator.
  const std::vector<TerminalDefinition> twice{warp, warp};
  // The list holds two entries, so the group is kept, unlike in the one-terminal case, even though
  // it has a single child.
  EXPECT_EQ(render({FinderMenuPolicy::entries(container, configuration, twice)[2]}), "openIn[openInDefaultTerminal]");
}
