/*
 * Reduces the request context to a Selection of plain facts, then builds the menu in one pass,
 * each block testing facts, settings or both before it appends. Rows come out in the order of the
 * blocks, so moving a block moves its rows. A selection flagged as holding secure containers
 * returns early with a short menu, before the ordinary blocks run. The terminal lookup serves the
 * open-in group, which leaves the terminal it picks out of the list of others.
 */
#include "OrvaneActionKit/FinderMenuPolicy.hpp"

#include <string_view>

#include "OrvaneActionKit/FinderSelectionFacts.hpp"

namespace orvane::FinderMenuPolicy {
namespace {

using A = FinderAction;
using G = FinderMenuGroup;
using Source = FinderActionContext::Source;

// The facts the menu depends on, derived once from the context.
struct Selection {
  // Declared before count because members are initialised in declaration order and count's
  // initialiser reads it.
  bool isFolderMenu;
  std::size_t count;  // selected paths in the selection menu, 0 in the folder menu
  bool singleDirectory = false;
  bool allDirectories = false;
  bool allSecureContainers = false;
  bool containsSecureContainers = false;
  bool allImages = false;
  bool allPDFs = false;
  bool allPDFsOrImages = false;
  bool allVideos = false;
  bool allArchives = false;
  bool allZIPs = false;

  // An empty selection gives the folder menu whatever the source. There count is 0 and each fact
  // stays false, so blocks that ask for a fact or for two items cannot match it.
  explicit Selection(const FinderActionContext& context)
      : isFolderMenu(context.source == Source::containerContextMenu || context.source == Source::sidebarContextMenu ||
                     context.selection.empty()),
        count(isFolderMenu ? 0 : context.selection.size()) {
    if (isFolderMenu) return;  // the folder menu reads no option at all
    namespace fact = FinderSelectionFacts;
    auto flag = [&](std::string_view key) { return fact::holds(context.options, key); };
    // The option alone is not enough: with two paths selected it is ignored, so rows meant for one
    // folder do not appear for several.
    singleDirectory = flag(fact::singleSelectionIsDirectory) && count == 1;
    allDirectories = flag(fact::selectionAllDirectories);
    allSecureContainers = flag(fact::selectionAllSecureContainers);
    containsSecureContainers = flag(fact::selectionContainsSecureContainers);
    allImages = flag(fact::selectionAllImages);
    allPDFs = flag(fact::selectionAllPDFs);
    allPDFsOrImages = flag(fact::selectionAllPDFsOrImages);
    allVideos = flag(fact::selectionAllVideos);
    allArchives = flag(fact::selectionAllArchives);
    // A single ZIP leaves this false, since a merge needs at least two.
    allZIPs = flag(fact::selectionAllZIPs) && count >= 2;
  }
};

std::vector<FinderMenuEntry> actions(std::initializer_list<FinderAction> list) {
  std::vector<FinderMenuEntry> out;
  for (auto a : list) out.push_back(FinderMenuEntry::action(a));
  return out;
}

}  // namespace

// Makes separate passes in falling priority, so a match on the configured identifier wins even
// when it stands last in the list. The result points into installedTerminals and is valid only
// while that vector lives unchanged; it is null only for an empty list.
const TerminalDefinition* resolvedDefaultTerminal(const FinderMenuConfiguration& configuration,
                                                  const std::vector<TerminalDefinition>& installedTerminals) {
  for (const auto& t : installedTerminals)
    if (t.matches(configuration.defaultTerminalBundleIdentifier)) return &t;
  for (const auto& t : installedTerminals)
    if (t.bundleIdentifier == TerminalCatalog::appleTerminalBundleIdentifier) return &t;
  return installedTerminals.empty() ? nullptr : &installedTerminals.front();
}

std::vector<FinderMenuEntry> entries(const FinderActionContext& context, const FinderMenuConfiguration& configuration,
                                     const std::vector<TerminalDefinition>& installedTerminals) {
  const Selection s(context);
  const FinderMenuConfiguration& c = configuration;
  const bool full = c.style == FinderMenuStyle::full;
  const bool selectionMenu = !s.isFolderMenu;
  std::vector<FinderMenuEntry> menu;
  auto append = [&](FinderAction a) { menu.push_back(FinderMenuEntry::action(a)); };
  auto appendGroup = [&](FinderMenuGroup g, std::vector<FinderMenuEntry> children) {
    menu.push_back(FinderMenuEntry::group(g, std::move(children)));
  };

  // Secure containers get a menu of their own: copying their paths and
  // opening them, nothing that could act on their contents.
  if (s.containsSecureContainers) {
    if (c.showCopy) {
      if (full)
        appendGroup(G::copy, actions({A::copyPaths, A::copyFileNames, A::copyShellEscapedPaths}));
      else
        append(A::copyPaths);
    }
    // A mix of containers and other items gets no open row; with showCopy off as well, the menu
    // comes back empty.
    if (c.showSecureLock && s.allSecureContainers) append(A::openSecureItems);
    return menu;
  }

  const bool atFolder = s.isFolderMenu || s.singleDirectory;
  // Depends on no setting, like the video and batch rename rows further down.
  if (atFolder) append(A::openSearchHere);
  if (atFolder && c.showNewFile)
    appendGroup(G::newFile,
                actions({A::createTextFile, A::createMarkdownFile, A::createWordDocument, A::createExcelSpreadsheet}));

  if ((s.isFolderMenu || s.allDirectories) && c.showOpenIn && !installedTerminals.empty()) {
    // With one terminal installed the group would hold a single row, so the row is placed flat, as
    // in the compact style.
    if (!full || installedTerminals.size() == 1) {
      append(A::openInDefaultTerminal);
    } else {
      // Never null here, as the outer condition has ruled out an empty list.
      const TerminalDefinition* fallback = resolvedDefaultTerminal(c, installedTerminals);
      std::vector<FinderMenuEntry> children = actions({A::openInDefaultTerminal});
      bool separated = false;
      for (const auto& t : installedTerminals) {
        if (t == *fallback) continue;
        // Waits for the first other terminal, so no separator is left trailing. With three
        // distinct terminals and the second as default, the children are the default row, a
        // separator, the first and the third.
        if (!separated) children.push_back(FinderMenuEntry::separator());
        separated = true;
        children.push_back(FinderMenuEntry::action(t.action));
      }
      appendGroup(G::openIn, std::move(children));
    }
  }

  if (c.showCopy) {
    if (full) {
      std::vector<FinderMenuEntry> children = actions({A::copyPaths});
      if (selectionMenu) children.push_back(FinderMenuEntry::action(A::copyFileNames));
      for (auto a : {A::copyShellEscapedPaths, A::copyCDCommand}) children.push_back(FinderMenuEntry::action(a));
      appendGroup(G::copy, std::move(children));
    } else {
      append(A::copyPaths);
    }
  }

  if (c.showOrganize) {
    if (s.isFolderMenu) {
      if (context.target) appendGroup(G::organize, actions({A::findDuplicates, A::inspectFolderSize}));
    } else {
      std::vector<FinderMenuEntry> children = actions({A::copyToDestination, A::moveToDestination});
      // With both directory facts set, one folder gets duplicates, size and sync; two folders get
      // duplicates and sync; three get duplicates alone.
      if (s.count >= 2 || s.allDirectories) children.push_back(FinderMenuEntry::action(A::findDuplicates));
      if (s.singleDirectory) children.push_back(FinderMenuEntry::action(A::inspectFolderSize));
      if (s.allDirectories && s.count <= 2) children.push_back(FinderMenuEntry::action(A::openFolderSync));
      appendGroup(G::organize, std::move(children));
    }
  }

  if (s.allImages) {
    std::vector<FinderMenuEntry> children;
    if (c.showOCR) children.push_back(FinderMenuEntry::action(A::extractImageText));
    if (c.showImages)
      for (auto a : {A::openWatermarkStudio, A::compressImages}) children.push_back(FinderMenuEntry::action(a));
    if (!children.empty()) appendGroup(G::images, std::move(children));
  } else if (s.allPDFsOrImages && c.showImages) {
    append(A::openWatermarkStudio);
  }

  // A mix of PDFs and images has neither fact, so it can get the watermark row above but not this
  // one.
  if ((s.allImages || s.allPDFs) && c.showPDFTools) append(A::openPDFTools);
  if (s.allVideos) append(A::convertCompressVideo);

  // A lone file that is not an archive gets nothing here, while two of them get the compress
  // group.
  if (selectionMenu && c.showArchives && (s.allArchives || s.allDirectories || s.count >= 2)) {
    if (s.allArchives) {
      std::vector<FinderMenuEntry> children = actions({A::extractHere});
      if (providesMenuRow(c.archiveExtractPreset)) children.push_back(FinderMenuEntry::action(A::extractToPreset));
      children.push_back(FinderMenuEntry::action(A::extractToCustom));
      if (s.allZIPs) children.push_back(FinderMenuEntry::action(A::mergeDriveZIPs));
      appendGroup(G::archives, std::move(children));
    } else {
      appendGroup(G::archives, actions({A::compressWithKeka}));
    }
  }

  if (c.showFileShelf) append(s.isFolderMenu ? A::showFileShelf : A::addToFileShelf);

  if (c.showSecureLock) {
    // Contexts with the contains fact set have already returned, so this branch serves one that
    // carries only the all fact.
    if (s.allSecureContainers)
      append(A::openSecureItems);
    else if (s.allDirectories)
      append(A::secureLockItems);
  }

  if (s.allDirectories && c.showLockUnlock) append(A::toggleItemLock);
  if (s.count >= 2) append(A::batchRename);
  if ((s.isFolderMenu || s.allDirectories) && c.showCleanup) append(A::cleanJunkFiles);
  if (s.isFolderMenu && c.showFinderDisplay) append(A::toggleHiddenFiles);
  return menu;
}

}  // namespace orvane::FinderMenuPolicy
