// Menu construction: the request context, the menu settings and the menu
// policy give the tree; this turns it into menu items with localized titles,
// symbol images and the selectors that clicks come back through.
#include "OrvaneActionKit/FinderActionPreferenceKey.hpp"
#include "OrvaneActionKit/FinderMenuPolicy.hpp"
#include "OrvaneActionKit/FinderSelectionFacts.hpp"
#include "OrvaneActionKit/OrvaneBrandGlyph.hpp"
#include "OrvaneSync/FinderMenuItemCatalog_p.hpp"
#include "OrvaneSync/FinderSync.hpp"
#include "Platform/Core/Text.hpp"
#include "RemoteConnections/RemoteConnectionStore.hpp"
#include "RemoteConnections/RemoteMenuSelectionResolver.hpp"
#include "RemoteConnections/RemoteMenuTag.hpp"

namespace orvane {

using platform::Menu;
using platform::MenuItem;
using platform::PropertyDictionary;
using platform::PropertyValue;
using Source = FinderActionContext::Source;
namespace title = FinderMenuItemCatalog::title;
namespace symbolName = FinderMenuItemCatalog::symbolName;
namespace itemKey = FinderMenuItemCatalog::itemKey;

namespace {

// The keys of one stored destination.
constexpr std::string_view destinationName = "name";
constexpr std::string_view destinationPathKey = "path";
constexpr double menuImageSize = 16;
constexpr double wrapperImageSize = 16;

// A format text with its one "%@" filled.
std::string filled(std::string format, std::string_view value) {
  const auto at = format.find("%@");
  if (at != std::string::npos) format.replace(at, 2, value);
  return format;
}

// The result steers two things: makeContext reads no selection for the container and sidebar
// kinds, and the name of the source is written on the rows so that a click can report where it
// came from.
Source sourceOfKind(std::int64_t kind) {
  switch (kind) {
    case platform::finder_menu_kind::contextualMenuForItems: return Source::itemsContextMenu;
    case platform::finder_menu_kind::contextualMenuForContainer: return Source::containerContextMenu;
    case platform::finder_menu_kind::contextualMenuForSidebar: return Source::sidebarContextMenu;
    case platform::finder_menu_kind::toolbarItemMenu: return Source::toolbar;
    default: return Source::unknown;
  }
}

// A dictionary whose values are all texts, as a text map; absent otherwise.
std::optional<platform::text::StringMap> textMap(const PropertyValue& value) {
  // All or nothing: a single value that is not a text makes the whole dictionary absent, so
  // callers never see a partly converted map.
  const auto* dictionary = value.get<PropertyDictionary>();
  if (!dictionary) return std::nullopt;
  platform::text::StringMap map;
  for (const auto& [k, v] : *dictionary) {
    const auto* s = v.get<std::string>();
    if (!s) return std::nullopt;
    map.insert_or_assign(k, *s);
  }
  return map;
}

// A list whose elements are all text maps; absent otherwise.
std::optional<std::vector<platform::text::StringMap>> textMapList(const platform::SettingsSuite& settings,
                                                                  std::string_view key) {
  const auto array = settings.array(key);
  if (!array) return std::nullopt;
  std::vector<platform::text::StringMap> maps;
  for (const auto& element : *array) {
    auto map = textMap(element);
    // One element of the wrong shape discards the whole list, not just that element. An absent
    // setting also gives nullopt, while a stored empty list gives an empty vector.
    if (!map) return std::nullopt;
    maps.push_back(std::move(*map));
  }
  return maps;
}

// The item gets no selector, so it merely opens its submenu. The submenu is created here, which is
// why callers can use item->submenu() without a check.
std::shared_ptr<MenuItem> submenuItem(const std::string& title, std::shared_ptr<platform::Image> image) {
  auto item = MenuItem::make(title);
  item->setImage(std::move(image));
  item->setSubmenu(Menu::make(title));
  return item;
}

}  // namespace

// Returns null when the system has no symbol of that name, and the row then appears without an
// image. If the palette colors can't be applied, the plain symbol is used in place of the
// configured one.
std::shared_ptr<platform::Image> menuItemImage(std::string_view name, std::optional<std::string> description) {
  auto symbol = platform::Image::systemSymbol(name, std::move(description));
  if (!symbol) return nullptr;
  auto configured = symbol->withPaletteColors({platform::Color::labelColor()});
  auto image = configured ? configured : symbol;
  // A template image is recolored by the system when drawn, which would override the palette color
  // chosen above.
  image->setTemplate(false);
  image->setSize({menuImageSize, menuImageSize});
  return image;
}

// Missing values and values of another type count as true, so a menu entry is hidden only by a
// stored false. A fresh installation with no settings shows everything these flags control.
bool FinderSync::boolSetting(std::string_view key) const {
  const auto value = sharedDefaults_->object(key);
  if (!value) return true;
  const auto* b = value->get<bool>();
  return b ? *b : true;
}

// Read again for each menu that is built, so a changed setting shows up the next time the menu
// opens. Stored names that match no enum value fall back to the defaults given here, as absent
// ones do.
FinderMenuConfiguration FinderSync::menuConfiguration() const {
  namespace k = FinderActionPreferenceKey;
  FinderMenuConfiguration c;
  const auto style = sharedDefaults_->string(k::menuStyle);
  // Only the exact name "compact" chooses the compact menu.
  c.style = (style ? fromRawValue<FinderMenuStyle>(*style) : std::nullopt).value_or(FinderMenuStyle::full);
  // Each table row pairs a setting key with a pointer to the matching member, so a flag added to
  // the table is read here without another line.
  for (const auto& flag : finderMenuShowFlags) c.*flag.field = boolSetting(flag.settingKey);
  // This supplies a value only when none is stored; whether that terminal is installed is a
  // separate matter, which is why menuTitle passes the installed list along when it resolves the
  // name.
  c.defaultTerminalBundleIdentifier =
      sharedDefaults_->string(k::defaultTerminalBundleIdentifier)
          .value_or(std::string(TerminalCatalog::appleTerminalBundleIdentifier));
  const auto preset = sharedDefaults_->string(k::archiveDestinationPreset);
  c.archiveExtractPreset = (preset ? fromRawValue<ArchiveDestinationPreset>(*preset) : std::nullopt)
                               .value_or(ArchiveDestinationPreset::newFolderNextToArchive);
  return c;
}

// Titles that depend on the selection, the settings or the installed terminals are worked out
// here; the others come straight from the catalog through the default case. The options must come
// from the same context as the selection, or the wording won't fit the items.
std::string FinderSync::menuTitle(FinderAction action, const std::vector<std::string>& selection,
                                  const platform::text::StringMap& options,
                                  const FinderMenuConfiguration& configuration, bool inGroup) const {
  const auto count = selection.size();
  switch (action) {
    case FinderAction::openInDefaultTerminal: {
      // Inside a group the title for the default terminal is used, outside it the "open here in"
      // form. The resolver may give no terminal, and the fallback name then fills the format.
      const auto* terminal = FinderMenuPolicy::resolvedDefaultTerminal(configuration, installedTerminals_);
      return filled(localized(inGroup ? title::defaultTerminal : title::openHereIn),
                    terminal ? std::string_view(terminal->name) : title::fallbackTerminal);
    }
    case FinderAction::openInAppleTerminal:
    case FinderAction::openInITerm:
    case FinderAction::openInAlacritty:
    case FinderAction::openInKitty:
    case FinderAction::openInWarp:
    case FinderAction::openInWezTerm:
    case FinderAction::openInGhostty:
    case FinderAction::openInTabby: {
      const auto* terminal = TerminalCatalog::terminal(action);
      return std::string(terminal ? std::string_view(terminal->name) : title::fallbackTerminal);
    }
    // Anything below two is singular, so an empty selection also reads "path" and not "paths". The
    // unlock title further down tests for exactly one instead and is plural for zero.
    case FinderAction::copyPaths: return localized(count < 2 ? title::copyPath : title::copyPaths);
    case FinderAction::copyFileNames: return localized(count < 2 ? title::copyFileName : title::copyFileNames);
    case FinderAction::copyShellEscapedPaths:
      return localized(count < 2 ? title::copyShellEscapedPath : title::copyShellEscapedPaths);
    case FinderAction::extractToPreset: {
      const auto presetTitle = sharedDefaults_->string(FinderActionPreferenceKey::archiveExtractPresetTitle);
      return filled(localized(title::extractToPreset), presetTitle ? *presetTitle : localized(title::downloads));
    }
    // The labels map a path to its size text, and only the first selected path is looked up, by
    // exact match. With nothing selected, no usable labels or no entry for that path, the row
    // offers the analysis instead of a size.
    case FinderAction::inspectFolderSize: {
      if (!selection.empty()) {
        if (const auto labels = sharedDefaults_->object(FinderActionPreferenceKey::folderSizeLabels)) {
          if (const auto map = textMap(*labels)) {
            if (const auto it = map->find(selection.front()); it != map->end())
              return filled(localized(title::folderSize), it->second);
          }
        }
      }
      return localized(title::analyzeStorage);
    }
    case FinderAction::secureLockItems: {
      // The fact is present only when something is selected, and packages don't count as
      // directories, so a selection with an application in it gets the general lock title.
      if (FinderSelectionFacts::holds(options, FinderSelectionFacts::selectionAllDirectories))
        return localized(count == 1 ? title::lockFolder : title::lockFolders);
      return localized(title::secureLock);
    }
    case FinderAction::openSecureItems: return localized(count == 1 ? title::unlockFolder : title::unlockFolders);
    default: return localized(FinderMenuItemCatalog::item(action).title);
  }
}

// Title and action are passed separately because the click is routed by the action's selector,
// never by the text. shared_from_this requires that this object is already owned by a shared_ptr;
// calling it otherwise throws.
std::shared_ptr<MenuItem> FinderSync::actionItem(std::string itemTitle, FinderAction action) {
  auto item = MenuItem::make(std::move(itemTitle), std::string(FinderMenuItemCatalog::item(action).selector));
  item->setTarget(shared_from_this());
  return item;
}

std::shared_ptr<Menu> FinderSync::buildMenu(std::int64_t menuKind) {
  const Source source = sourceOfKind(menuKind);
  // Modifiers are left out because those held while the menu opens say nothing about the later
  // click. One context serves the policy and the titles, so both see the same selection even if it
  // changes meanwhile.
  const FinderActionContext context = makeContext(source, false);
  const FinderMenuConfiguration configuration = menuConfiguration();
  const auto entries = FinderMenuPolicy::entries(context, configuration, installedTerminals_);

  auto menu = Menu::make(std::string(title::product));
  appendMenuEntries(entries, *menu, source, context, configuration, false);
  // Uploading needs items, so the menus of a container or the sidebar, whose selection is always
  // empty, get no upload submenu.
  if (!context.selection.empty()) appendUploadMenu(*menu, source);
  // The toolbar menu belongs to the extension alone and is returned as it is. A context menu is
  // shared with other entries, so there all rows go under one item, giving paths such as
  // "Orvane/Copy/Copy Path".
  if (menuKind == platform::finder_menu_kind::toolbarItemMenu) return menu;

  auto wrapper = Menu::make(std::string(title::product));
  auto item = MenuItem::make(localized(title::product));
  item->setImage(OrvaneBrandGlyph::make(wrapperImageSize, platform::Color::labelColor()));
  item->setSubmenu(menu);
  wrapper->addItem(item);
  return wrapper;
}

// Walks the policy's entries in order and calls itself for a group's children. Order and
// separators are taken over unchanged, so the layout is decided by the policy; only the
// destination and upload menus are added outside it.
void FinderSync::appendMenuEntries(const std::vector<FinderMenuEntry>& entries, Menu& menu, Source source,
                                   const FinderActionContext& context, const FinderMenuConfiguration& configuration,
                                   bool inGroup) {
  for (const auto& entry : entries) {
    if (const auto* a = entry.asAction()) {
      auto item =
          actionItem(menuTitle(a->action, context.selection, context.options, configuration, inGroup), a->action);
      // The bare name is enough for these rows, as they carry nothing but their source. sourceOf
      // turns it back into the enum at the click.
      item->setRepresentedObject(std::string(rawValue(source)));
      item->setImage(menuItemImage(FinderMenuItemCatalog::item(a->action).symbol, std::nullopt));
      menu.addItem(item);
    } else if (entry.isSeparator()) {
      menu.addItem(MenuItem::separator());
    } else if (const auto* g = entry.asGroup()) {
      const auto& info = FinderMenuItemCatalog::group(g->group);
      const std::string groupTitle = localized(info.title);
      auto item = submenuItem(groupTitle, menuItemImage(info.symbol, groupTitle));
      // The policy's tree is at most one group deep; nested groups would
      // follow the same rules.
      appendMenuEntries(g->children, *item->submenu(), source, context, configuration, true);
      // The lists come after the group's own children, and they appear only when the policy has
      // produced this group.
      if (g->group == FinderMenuGroup::organize) appendDestinationMenus(*item->submenu(), source);
      menu.addItem(item);
    }
  }
}

// Adds up to two submenus, favorites before recents, each with one submenu per stored folder
// holding a copy and a move row. A list that is absent, malformed or empty adds nothing.
void FinderSync::appendDestinationMenus(Menu& menu, Source source) {
  const std::pair<std::string_view, std::pair<std::string_view, std::string_view>> lists[] = {
      {FinderActionPreferenceKey::favoriteDestinations,
       {title::favoriteDestinations, symbolName::favoriteDestinations}},
      {FinderActionPreferenceKey::recentDestinations, {title::recentDestinations, symbolName::recentDestinations}},
  };
  for (const auto& [key, look] : lists) {
    const auto destinations = textMapList(*sharedDefaults_, key);
    if (!destinations || destinations->empty()) continue;
    const std::string listTitle = localized(look.first);
    auto listItem = submenuItem(listTitle, menuItemImage(look.second, listTitle));
    for (const auto& destination : *destinations) {
      const auto name = destination.find(destinationName);
      const auto path = destination.find(destinationPathKey);
      // An entry without a name or a path is skipped alone, unlike a value of the wrong type,
      // which makes textMapList reject the whole list.
      if (name == destination.end() || path == destination.end()) continue;
      auto destinationItem = submenuItem(name->second, nullptr);
      // These rows need a folder as well as a source, so they use the map shape. For a folder
      // "/in", dispatchAction copies "/in" into the request's options and takes the source from
      // the other key.
      const platform::text::StringMap represented{{std::string(itemKey::source), std::string(rawValue(source))},
                                                  {std::string(itemKey::destinationPath), path->second}};
      for (const auto& [itemTitle, action] : {std::pair{title::copyHere, FinderAction::copyToDestination},
                                              std::pair{title::moveHere, FinderAction::moveToDestination}}) {
        auto item = actionItem(localized(itemTitle), action);
        item->setRepresentedObject(represented);
        destinationItem->submenu()->addItem(item);
      }
      listItem->submenu()->addItem(destinationItem);
    }
    menu.addItem(listItem);
  }
}

// Builds one submenu per connection with a row for each destination and a choose row at the end.
// The snapshot is read once, so the positions used for tags and identifiers all refer to the same
// list.
void FinderSync::appendUploadMenu(Menu& menu, Source source) {
  const auto snapshot = RemoteConnectionStore::loadMenuSnapshot(*sharedDefaults_);
  if (snapshot.empty()) return;
  const std::string uploadTitle = localized(title::uploadTo);
  auto upload = submenuItem(uploadTitle, menuItemImage(symbolName::uploadTo, uploadTitle));
  const std::string sourceName(rawValue(source));
  for (std::size_t i = 0; i < snapshot.size(); ++i) {
    const auto& connection = snapshot[i];
    const std::string connectionID = connection.connectionID.lowercaseString();
    auto connectionItem =
        submenuItem(connection.name, menuItemImage(FinderMenuItemCatalog::symbol(connection.kind), connection.name));
    for (std::size_t j = 0; j < connection.destinations.size(); ++j) {
      const auto& entry = connection.destinations[j];
      auto item = actionItem(entry.label, FinderAction::uploadToRemote);
      const auto row = RemoteMenuTag::Row::upload(static_cast<std::int64_t>(i), static_cast<std::int64_t>(j));
      // The row names its destination in three ways: this tag made from the positions i and j, an
      // identifier made from the connection ID and j, and the map with both IDs. dispatchAction
      // can fall back on the identifier when a click brings no map and the tag no longer resolves.
      item->setTag(RemoteMenuTag::tag(row, snapshot));
      item->setIdentifier(
          RemoteMenuSelectionResolver::identifier(connection.connectionID, static_cast<std::int64_t>(j)));
      item->setRepresentedObject(platform::text::StringMap{{std::string(itemKey::source), sourceName},
                                                           {std::string(itemKey::connectionID), connectionID},
                                                           {std::string(itemKey::destinationID), entry.id}});
      item->setImage(menuItemImage(symbolName::remoteFolder, entry.label));
      connectionItem->submenu()->addItem(item);
    }
    // Added for every connection, so one without stored destinations still has a row to click. Its
    // map has no destination ID, because the folder is yet to be chosen.
    const std::string chooseTitle = localized(title::chooseFolder);
    auto choose = actionItem(chooseTitle, FinderAction::chooseRemoteDestination);
    choose->setTag(RemoteMenuTag::tag(RemoteMenuTag::Row::choose(static_cast<std::int64_t>(i)), snapshot));
    choose->setIdentifier(RemoteMenuSelectionResolver::chooseIdentifier(connection.connectionID));
    // The connection ID is in lower case here as it is in dispatchAction, so the same connection
    // has one spelling in requests however it was found.
    choose->setRepresentedObject(platform::text::StringMap{{std::string(itemKey::source), sourceName},
                                                           {std::string(itemKey::connectionID), connectionID}});
    choose->setImage(menuItemImage(symbolName::chooseFolder, chooseTitle));
    connectionItem->submenu()->addItem(choose);
    upload->submenu()->addItem(connectionItem);
  }
  menu.addItem(upload);
}

}  // namespace orvane
