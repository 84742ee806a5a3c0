/*
 * Builds menus through FinderSync::buildMenu and checks their titles, nesting, selectors, images
 * and represented objects. A test fills the settings, the installed applications or the selection,
 * asks for a menu and reads it with itemAt or outline. Several tests keep one object and change
 * settings or selection between builds, so they depend on both being read anew for each menu.
 * Installed applications are different: they are put in the table before make(), which looks the
 * terminals up. The last two tests check the symbols behind the images without building a menu.
 */
#include "OrvaneActionKit/FinderActionPreferenceKey.hpp"
#include "OrvaneSync/FinderMenuItemCatalog_p.hpp"
#include "OrvaneSync/tests/FinderSyncFixture.hpp"
#include "RemoteConnections/RemoteMenuSelectionResolver.hpp"
#include "RemoteConnections/RemoteMenuTag.hpp"

using namespace orvane;
using namespace orvane::testing;
using platform::PropertyArray;
using platform::PropertyDictionary;
using platform::PropertyValue;
namespace key = FinderActionPreferenceKey;
namespace kind = platform::finder_menu_kind;

namespace {

const auto serverID = *platform::Uuid::parse("11111111-2222-4333-8444-555555555555");
// Parsed from upper-case letters, while the identifiers and represented objects expected below
// have them in lower case.
const auto backupID = *platform::Uuid::parse("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");

// The first connection has two destinations and the second none, which covers both direct upload
// rows and a connection that offers just the folder chooser. Positions matter, because the tags
// are made from them.
std::vector<RemoteMenuConnection> twoConnections() {
  return {RemoteMenuConnection(serverID, "Studio NAS", RemoteConnectionKind::smb,
                               {{"/Public", "Public"}, {"/Public/In", "In"}}),
          RemoteMenuConnection(backupID, "Backup", RemoteConnectionKind::sftp, {})};
}

// The shape in which one favourite or recent destination is stored; tests drop "path" to get an
// entry that cannot be used.
PropertyDictionary destination(const char* name, const char* path) {
  return PropertyDictionary{{"name", name}, {"path", path}};
}

}  // namespace

TEST_F(FinderSyncTest, ContextMenusAreWrappedAndTheToolbarMenuIsNot) {
  settings->set(key::appLanguage, "en");
  const auto sync = make();
  select({}, "/Users/a/Work");
  // The bare 9 goes through the same checks as the named kinds, so it too must give a wrapped
  // menu.
  for (const auto k : {kind::contextualMenuForItems, kind::contextualMenuForContainer, kind::contextualMenuForSidebar,
                       std::int64_t{9}}) {
    const auto menu = sync->buildMenu(k);
    EXPECT_EQ(menu->title(), "Orvane");
    // ASSERT stops the test before items()[0] is read from an empty menu, and printing k tells
    // which kind failed.
    ASSERT_EQ(menu->items().size(), 1u) << k;
    const auto& wrapper = menu->items()[0];
    EXPECT_EQ(wrapper->title(), "Orvane");
    // The wrapper just opens its submenu, so it carries no action of its own.
    EXPECT_FALSE(wrapper->selector());
    EXPECT_EQ(wrapper->keyEquivalent(), "");
    ASSERT_TRUE(wrapper->image());
    EXPECT_EQ(wrapper->image()->size(), (platform::Size{16, 16}));
    EXPECT_FALSE(wrapper->image()->isTemplate());
    ASSERT_TRUE(wrapper->submenu());
    EXPECT_EQ(wrapper->submenu()->title(), "Orvane");
    // With a folder targeted and nothing selected, the items that need files, such as Compress…,
    // are absent and the Copy titles are singular. No application is in the table, so there is no
    // Open in Terminal group either.
    EXPECT_EQ(
        outline(*wrapper->submenu()),
        "Search Here…, New File[Text File, Markdown File, Word Document, Excel Spreadsheet], "
        "Copy[Copy Path, Copy Shell-Escaped Path, Copy cd Command], Organize[Find Duplicates…, Analyze Storage…], "
        "Show File Shelf, Clean Junk Files…, Show / Hide Hidden Files");
  }
  const auto toolbar = sync->buildMenu(kind::toolbarItemMenu);
  // The toolbar menu starts with the first action itself, where the others have the wrapper.
  EXPECT_EQ(toolbar->items().front()->title(), "Search Here…");
}

TEST_F(FinderSyncTest, ActionItemsCarryTheirSelectorSourceAndImage) {
  const auto sync = make();
  // Two files, so the titles expected below are the plural ones.
  select({"/p/a.txt", "/p/b.txt"}, "/p");
  const auto menu = sync->buildMenu(kind::contextualMenuForItems);
  const auto item = itemAt(menu, "Orvane/Copy/Copy Paths");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->selector(), "copyPaths:");
  EXPECT_EQ(item->target().get(), sync.get());
  // An ordinary action carries the name of its source as plain text. Destination and upload items
  // carry a map instead, so std::get with the wrong type throws and fails the test.
  EXPECT_EQ(std::get<std::string>(item->representedObject()), "itemsContextMenu");
  ASSERT_TRUE(item->image());
  EXPECT_EQ(item->image()->symbolName(), "link");
  EXPECT_FALSE(item->image()->isTemplate());
  EXPECT_EQ(item->image()->size(), (platform::Size{16, 16}));
  EXPECT_EQ(item->image()->paletteColors(), std::vector{platform::Color::labelColor()});
  EXPECT_TRUE(itemAt(menu, "Orvane/Copy/Copy File Names"));
  EXPECT_TRUE(itemAt(menu, "Orvane/Copy/Copy Shell-Escaped Paths"));
  EXPECT_EQ(itemAt(menu, "Orvane/Archives/Compress…")->selector(), "compressArchive:");

  // A group heading has an image but neither selector nor represented object; monostate is the
  // variant's empty state.
  const auto group = itemAt(menu, "Orvane/Copy");
  EXPECT_FALSE(group->selector());
  EXPECT_EQ(group->image()->accessibilityDescription(), "Copy");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(group->representedObject()));
}

TEST_F(FinderSyncTest, StylesAndShowSettings) {
  applications->installed = {"com.apple.Terminal", "com.googlecode.iterm2"};
  const auto sync = make();
  select({}, "/w");
  // Style names are case-sensitive: "Compact" is not recognised, so the style stays full.
  settings->set(key::menuStyle, "Compact");
  EXPECT_EQ(sync->menuConfiguration().style, FinderMenuStyle::full);
  EXPECT_TRUE(itemAt(sync->buildMenu(kind::toolbarItemMenu), "Open in Terminal/Default — Terminal"));
  EXPECT_TRUE(itemAt(sync->buildMenu(kind::toolbarItemMenu), "Open in Terminal/iTerm2"));

  settings->set(key::menuStyle, "compact");
  settings->set(key::showNewFile, "NO");  // not a Boolean: counts as true
  settings->set(key::showFileShelf, false);
  // An unknown preset name falls back to a new folder next to the archive instead of failing.
  settings->set(key::archiveDestinationPreset, "elsewhere");
  const auto c = sync->menuConfiguration();
  EXPECT_EQ(c.style, FinderMenuStyle::compact);
  EXPECT_TRUE(c.showNewFile);
  EXPECT_FALSE(c.showFileShelf);
  EXPECT_EQ(c.archiveExtractPreset, ArchiveDestinationPreset::newFolderNextToArchive);
  // No default terminal is stored in this test, so this value is the fallback.
  EXPECT_EQ(c.defaultTerminalBundleIdentifier, "com.apple.Terminal");
  // Compact style turns the terminal and Copy submenus into single items, while New File and
  // Organize keep theirs. Show File Shelf is gone because its setting is false, and New File stays
  // because "NO" was read as true.
  EXPECT_EQ(
      outline(*sync->buildMenu(kind::toolbarItemMenu)),
      "Search Here…, New File[Text File, Markdown File, Word Document, Excel Spreadsheet], Open Here in Terminal, "
      "Copy Path, Organize[Find Duplicates…, Analyze Storage…], Clean Junk Files…, Show / Hide Hidden Files");
}

TEST_F(FinderSyncTest, TerminalTitlesFallBackToTerminal) {
  applications->installed = {"org.alacritty", "org.tabby"};
  settings->set(key::defaultTerminalBundleIdentifier, "org.tabby");
  const auto sync = make();
  select({}, "/w");
  // The stored default comes first, then a separator, then the other installed terminals; Tabby is
  // not listed a second time.
  EXPECT_EQ(outline(*itemAt(sync->buildMenu(kind::toolbarItemMenu), "Open in Terminal")->submenu()),
            "Default — Tabby, -, Alacritty");
  // The compact item names the stored default in its title, without the submenu.
  settings->set(key::menuStyle, "compact");
  EXPECT_TRUE(itemAt(sync->buildMenu(kind::toolbarItemMenu), "Open Here in Tabby"));
}

TEST_F(FinderSyncTest, TitlesFollowTheLanguageSetting) {
  const auto sync = make();
  select({"/p/a.zip"}, "/p");
  // This preset has a title that is translated as well, as the Vietnamese check below shows.
  settings->set(key::archiveDestinationPreset, "downloads");
  settings->set(key::appLanguage, "vi");
  auto menu = sync->buildMenu(kind::contextualMenuForItems);
  // The product name is the same in both languages, so the path still starts with "Orvane".
  EXPECT_EQ(menu->items()[0]->title(), "Orvane");
  EXPECT_TRUE(itemAt(menu, "Orvane/Sao chép/Sao chép đường dẫn"));
  EXPECT_TRUE(itemAt(menu, "Orvane/Tệp nén/Giải nén vào “Tải về”"));

  settings->set(key::appLanguage, "en");
  // A stored preset title wins over the preset's own name: the preset is still "downloads", yet
  // the item reads “Inbox”.
  settings->set(key::archiveExtractPresetTitle, "Inbox");
  menu = sync->buildMenu(kind::contextualMenuForItems);
  EXPECT_TRUE(itemAt(menu, "Orvane/Copy/Copy Path"));
  EXPECT_TRUE(itemAt(menu, "Orvane/Archives/Extract to “Inbox”"));
}

TEST_F(FinderSyncTest, FolderSizeLabelAndLockTitles) {
  // The key has no trailing slash although the folder is selected as "/p/Photos/"; the lookup
  // works because the context holds paths without it.
  settings->set(key::folderSizeLabels, PropertyDictionary{{"/p/Photos", "1.2 GB"}});
  const auto sync = make();
  select({"/p/Photos/"}, "/p");
  auto menu = sync->buildMenu(kind::contextualMenuForItems);
  EXPECT_TRUE(itemAt(menu, "Orvane/Organize/Folder Size — 1.2 GB"));
  EXPECT_TRUE(itemAt(menu, "Orvane/Lock Folder…"));

  // One value that is not a text spoils the whole map.
  settings->set(key::folderSizeLabels, PropertyDictionary{{"/p/Photos", "1.2 GB"}, {"/p/x", 3}});
  // The entry for /p/Photos is still a valid text here, yet its label is gone and the item has its
  // general title again.
  EXPECT_TRUE(itemAt(sync->buildMenu(kind::contextualMenuForItems), "Orvane/Organize/Analyze Storage…"));

  // Two plain folders give the plural lock title, and two .ovlock containers below switch it to
  // unlocking.
  select({"/p/Photos/", "/p/Docs/"}, "/p");
  EXPECT_TRUE(itemAt(sync->buildMenu(kind::contextualMenuForItems), "Orvane/Lock Folders…"));
  select({"/p/Vault.ovlock/", "/p/Safe.ovlock/"}, "/p");
  EXPECT_TRUE(itemAt(sync->buildMenu(kind::contextualMenuForItems), "Orvane/Unlock Folders…"));
}

TEST_F(FinderSyncTest, DestinationSubmenusInOrganize) {
  // Of the three favourites only Inbox has a path, so it is the only one shown. An unusable map
  // costs just its own row.
  settings->set(key::favoriteDestinations,
                PropertyArray{destination("Inbox", "/Users/a/Inbox"), PropertyDictionary{{"name", "No path"}},
                              PropertyDictionary{}});
  // An element that is not a map is worse: it voids the whole list, so "Old" is lost too and no
  // recent destinations appear in the outline.
  settings->set(key::recentDestinations, PropertyArray{destination("Old", "/old"), PropertyValue("not a map")});
  const auto sync = make();
  select({"/p/a.txt"}, "/p");
  const auto menu = sync->buildMenu(kind::contextualMenuForItems);
  EXPECT_EQ(outline(*itemAt(menu, "Orvane/Organize")->submenu()),
            "Copy To…, Move To…, Favorite Destinations[Inbox[Copy Here, Move Here]]");
  const auto copy = itemAt(menu, "Orvane/Organize/Favorite Destinations/Inbox/Copy Here");
  EXPECT_EQ(copy->selector(), "copyToDestination:");
  EXPECT_EQ(itemAt(menu, "Orvane/Organize/Favorite Destinations/Inbox/Move Here")->selector(), "moveToDestination:");
  // The map carries the path as well as the source, so the action can tell which destination was
  // picked.
  const auto& represented = std::get<platform::text::StringMap>(copy->representedObject());
  EXPECT_TRUE(platform::text::equal(
      represented, platform::text::StringMap{{"source", "itemsContextMenu"}, {"destinationPath", "/Users/a/Inbox"}}));
  EXPECT_EQ(itemAt(menu, "Orvane/Organize/Favorite Destinations")->image()->symbolName(), "star");

  // A list holding only maps without a path still shows its (empty) item.
  settings->set(key::favoriteDestinations, PropertyArray{PropertyDictionary{{"name", "No path"}}});
  EXPECT_EQ(outline(*itemAt(sync->buildMenu(kind::contextualMenuForItems), "Orvane/Organize")->submenu()),
            "Copy To…, Move To…, Favorite Destinations[]");
}

TEST_F(FinderSyncTest, UploadToRowsFromTheSnapshot) {
  setSnapshot(twoConnections());
  const auto sync = make();
  select({}, "/p");
  // The snapshot is already stored, so the row is missing because nothing is selected. The toolbar
  // menu follows the same rule.
  EXPECT_FALSE(itemAt(sync->buildMenu(kind::contextualMenuForContainer), "Orvane/Upload To"));
  EXPECT_FALSE(itemAt(sync->buildMenu(kind::toolbarItemMenu), "Upload To"));

  select({"/p/a.txt"}, "/p");
  const auto menu = sync->buildMenu(kind::contextualMenuForItems);
  const auto upload = itemAt(menu, "Orvane/Upload To");
  ASSERT_TRUE(upload);
  // Upload To comes after all other items in the wrapper's submenu.
  EXPECT_EQ(upload, menu->items()[0]->submenu()->items().back());
  // Each connection lists its own destinations first and ends with Choose Folder…, so Backup,
  // which has none, shows that alone.
  EXPECT_EQ(outline(*upload->submenu()), "Studio NAS[Public, In, Choose Folder…], Backup[Choose Folder…]");
  // The symbol depends on the kind of connection: the SMB and SFTP rows differ.
  EXPECT_EQ(itemAt(menu, "Orvane/Upload To/Studio NAS")->image()->symbolName(),
            "externaldrive.connected.to.line.below");
  EXPECT_EQ(itemAt(menu, "Orvane/Upload To/Backup")->image()->symbolName(), "lock.icloud");

  // A second, equal list: the tags must match although the object decoded its own copy from the
  // settings, so they depend on content and not on identity.
  const auto snapshot = twoConnections();
  // "In" is destination 1 of connection 0, hence Row::upload(0, 1) and the ".1" at the end of the
  // identifier. The row shows the title, but the represented object holds the destination's id
  // "/Public/In".
  const auto in = itemAt(menu, "Orvane/Upload To/Studio NAS/In");
  EXPECT_EQ(in->selector(), "uploadToRemote:");
  EXPECT_EQ(in->tag(), RemoteMenuTag::tag(RemoteMenuTag::Row::upload(0, 1), snapshot));
  EXPECT_EQ(in->identifier(), "orvane.remote-upload.11111111-2222-4333-8444-555555555555.1");
  EXPECT_TRUE(platform::text::equal(std::get<platform::text::StringMap>(in->representedObject()),
                                    platform::text::StringMap{{"source", "itemsContextMenu"},
                                                              {"connectionID", "11111111-2222-4333-8444-555555555555"},
                                                              {"destinationID", "/Public/In"}}));
  const auto choose = itemAt(menu, "Orvane/Upload To/Backup/Choose Folder…");
  EXPECT_EQ(choose->selector(), "chooseRemoteDestination:");
  // Backup is connection 1. A choose row has no destination yet, so neither its identifier nor its
  // map names one.
  EXPECT_EQ(choose->tag(), RemoteMenuTag::tag(RemoteMenuTag::Row::choose(1), snapshot));
  EXPECT_EQ(choose->identifier(), "orvane.remote-choose.aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
  EXPECT_TRUE(
      platform::text::equal(std::get<platform::text::StringMap>(choose->representedObject()),
                            platform::text::StringMap{{"source", "itemsContextMenu"},
                                                      {"connectionID", "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"}}));
  EXPECT_EQ(choose->image()->symbolName(), "folder.badge.questionmark");

  // An undecodable snapshot leaves the row out.
  settings->set(RemoteConnectionStore::menuSnapshotKey, platform::Bytes{'[', '{', '}', ']'});
  // The bytes spell [{}], which is well-formed JSON, but the element has none of a connection's
  // fields, so decoding fails after parsing succeeds.
  EXPECT_FALSE(itemAt(sync->buildMenu(kind::contextualMenuForItems), "Orvane/Upload To"));
}

TEST_F(FinderSyncTest, MenuItemImagesOnlyForKnownSymbols) {
  EXPECT_FALSE(menuItemImage("no.such.symbol", std::nullopt));
  // The second argument becomes the image's accessibility description.
  const auto image = menuItemImage("star", "Favorites");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->accessibilityDescription(), "Favorites");
}

TEST_F(FinderSyncTest, EverySymbolTheMenuNamesExists) {
  // An unknown symbol yields no image instead of an error, so a misspelt name would show up only
  // as a missing icon; this walks the catalogue to catch it.
  for (const auto& item : FinderMenuItemCatalog::actionItems)
    EXPECT_TRUE(platform::Image::hasSystemSymbol(item.symbol)) << item.symbol;
  // The groups are listed by hand, so a new one has to be added here to be checked. The connection
  // kinds below come from allCases and need no such care.
  for (const auto group :
       {FinderMenuGroup::newFile, FinderMenuGroup::openIn, FinderMenuGroup::copy, FinderMenuGroup::finderDisplay,
        FinderMenuGroup::images, FinderMenuGroup::archives, FinderMenuGroup::organize})
    EXPECT_TRUE(platform::Image::hasSystemSymbol(FinderMenuItemCatalog::group(group).symbol));
  for (const auto kind : allCases<RemoteConnectionKind>())
    EXPECT_TRUE(platform::Image::hasSystemSymbol(FinderMenuItemCatalog::symbol(kind)));
  for (const auto name :
       {FinderMenuItemCatalog::symbolName::favoriteDestinations, FinderMenuItemCatalog::symbolName::recentDestinations,
        FinderMenuItemCatalog::symbolName::uploadTo, FinderMenuItemCatalog::symbolName::remoteFolder,
        FinderMenuItemCatalog::symbolName::chooseFolder})
    EXPECT_TRUE(platform::Image::hasSystemSymbol(name)) << name;
}
