// orvane finder menu|click|toolbar: plays the file manager for the Finder
// extension. The extension starts as the file manager would start it (the app
// group's settings, the installed terminals, the watched folders); the host
// sets the selection and the target, then asks for a menu, clicks an item of
// it (the same menu and item objects the file manager would use) or asks for
// the toolbar item.
#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <functional>
#include <optional>

#include "Host/CommandLine.hpp"
#include "Host/HostCommand.hpp"
#include "Host/Resources.hpp"
#include "Host/StandardOutput.hpp"
#include "Host/Terminal.hpp"
#include "OrvaneSync/FinderSync.hpp"
#include "Platform/Core/Json.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/HostUI/ModifierFlags.hpp"

namespace orvane::host {
namespace {

using platform::FileURL;
using platform::Menu;
using platform::MenuItem;
// Keys stay in the order they are written.
using Json = nlohmann::ordered_json;

// One option parser serves three subcommands. run hands the words after the subcommand to parse,
// calls requireResources, and passes the filled Options on. menu and click both put the selection
// and target into an environment's controller, build the extension from that environment and ask
// it for a menu. menu then prints the tree as indented text or JSON, while click finds one item,
// performs its action and prints the request caught on its way out. toolbar needs no selection and
// only describes or writes the extension's image.
constexpr const char* usage =
    "orvane finder menu --kind items|container|sidebar|toolbar [--target DIR] [--select PATH]... [--json]\n"
    "orvane finder click [--kind KIND] [--target DIR] [--select PATH]... (--item TITLE/PATH | --selector SELECTOR [--index N]) [--modifiers LIST]\n"
    "orvane finder toolbar [--png FILE] [--size PIXELS]";

// One set for all three subcommands: an option that the chosen subcommand does not read is
// accepted and has no effect. An empty optional means the option was not given.
struct Options {
  std::optional<std::int64_t> kind;
  std::optional<std::string> target;
  std::vector<std::string> selection;
  bool json = false;
  std::optional<std::string> item;
  std::optional<std::string> selector;
  // Counts from 1. The default doubles as "not given", so clickCommand treats an explicit --index
  // 1 like none at all.
  std::int64_t index = 1;
  std::uint64_t modifiers = 0;
  std::optional<std::string> png;
  int size = 128;
};

std::int64_t menuKind(std::string_view name) {
  namespace kind = platform::finder_menu_kind;
  if (name == "items") return kind::contextualMenuForItems;
  if (name == "container") return kind::contextualMenuForContainer;
  if (name == "sidebar") return kind::contextualMenuForSidebar;
  if (name == "toolbar") return kind::toolbarItemMenu;
  throw UsageError("unknown menu kind \"" + std::string(name) + "\"");
}

// Turns "command,shift" into both flags joined by OR, so order and repeats do not matter. Empty
// names are skipped, which lets ",command," pass, but blanks are not trimmed: "command, shift"
// fails on " shift".
std::uint64_t modifierFlags(std::string_view list) {
  std::uint64_t flags = 0;
  while (!list.empty()) {
    const auto comma = list.find(',');
    const auto name = list.substr(0, comma);
    // The npos case ends the loop. Without it npos + 1 would wrap to 0, and the same list would be
    // read again forever.
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    if (name == "command")
      flags |= platform::ModifierFlags::command;
    else if (name == "option")
      flags |= platform::ModifierFlags::option;
    else if (name == "shift")
      flags |= platform::ModifierFlags::shift;
    else if (name == "control")
      flags |= platform::ModifierFlags::control;
    else if (!name.empty())
      throw UsageError("unknown modifier \"" + std::string(name) + "\"");
  }
  return flags;
}

// A repeated option overwrites its earlier value, except --select, which adds up in the order
// written. Kind and modifier names are checked here, so a misspelt one fails before the extension
// is started.
Options parse(std::span<const std::string> words) {
  Options o;
  Arguments arguments(words);
  while (const auto option = arguments.nextOption()) {
    const std::string& a = *option;
    if (a == "--kind")
      o.kind = menuKind(arguments.value());
    else if (a == "--target")
      o.target = arguments.value();
    else if (a == "--select")
      o.selection.push_back(arguments.value());
    else if (a == "--json")
      o.json = true;
    else if (a == "--item")
      o.item = arguments.value();
    else if (a == "--selector")
      o.selector = arguments.value();
    else if (a == "--index")
      o.index = arguments.integerValue(1, 1'000'000);
    else if (a == "--modifiers")
      o.modifiers = modifierFlags(arguments.value());
    else if (a == "--png")
      o.png = arguments.value();
    else if (a == "--size")
      o.size = static_cast<int>(arguments.integerValue(1, 4096));
    else
      arguments.unknownOption();
  }
  arguments.operands(0, "");
  return o;
}

// The file manager hands absolute paths, so a relative argument is taken
// from the working folder ("." is the working folder itself); an absolute
// one stays as it was written.
FileURL absoluteURL(const std::string& path, bool folder) {
  if (path.starts_with('/')) return FileURL::fileURL(path, folder);
  const auto working = std::filesystem::current_path().string();
  return FileURL::fileURL(platform::path::appendingComponent(working, path), folder).standardized();
}

// A folder is a directory URL, as the file manager reports it: marked by a
// trailing slash, or found to be a folder on disk.
FileURL itemURL(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a folder counts as a folder. A path that does not exist is no
  // error: it is reported as a plain file unless it ends in a slash.
  const bool folder = (!path.empty() && path.back() == '/') || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  return absoluteURL(path, folder);
}

// Both callers run this before FinderSync::make, so the extension starts with the selection in
// place. It sets both values outright: without --select the selection is empty, and without
// --target there is no target.
void showSelection(platform::FinderSyncController& controller, const Options& o) {
  std::vector<FileURL> selected;
  for (const auto& p : o.selection) selected.push_back(itemURL(p));
  controller.setSelectedItemURLs(std::move(selected));
  // The target is marked as a folder without looking at the disk, unlike the selected items.
  controller.setTargetedURL(o.target ? std::optional(absoluteURL(*o.target, true)) : std::nullopt);
}

Json representedJSON(const platform::RepresentedObject& object) {
  if (const auto* text = std::get_if<std::string>(&object)) return *text;
  if (const auto* map = std::get_if<platform::text::StringMap>(&object)) {
    Json out = Json::object();
    for (const auto& [k, v] : *map) out[k] = v;
    return out;
  }
  return nullptr;
}

// The menu tree is the extension's own and a few levels deep.
Json menuJSON(const Menu& menu) {
  // Starts as an array so that an empty menu prints [] and not null.
  Json items = Json::array();
  for (const auto& item : menu.items()) {
    if (item->isSeparator()) {
      items.push_back(Json{{"separator", true}});
      continue;
    }
    Json entry = Json::object();
    entry["title"] = item->title();
    // Both branches are Json because a conditional needs one common type. The key is written even
    // without a selector, as null, so readers can count on it; only "submenu" is left out when
    // there is none.
    entry["selector"] = item->selector() ? Json(*item->selector()) : Json(nullptr);
    entry["tag"] = item->tag();
    entry["identifier"] = item->identifier() ? Json(*item->identifier()) : Json(nullptr);
    entry["representedObject"] = representedJSON(item->representedObject());
    // Null covers two cases: no image, and an image that has no symbol name.
    entry["image"] = item->image() && item->image()->symbolName() ? Json(*item->image()->symbolName()) : Json(nullptr);
    if (item->submenu()) entry["submenu"] = menuJSON(*item->submenu());
    items.push_back(std::move(entry));
  }
  return items;
}

// Two spaces per level. menuCommand starts at depth 1 under the menu's title, so top items are
// indented by 2 and those of their submenus by 4.
void printMenu(const Menu& menu, int depth) {
  for (const auto& item : menu.items()) {
    out() << std::string(static_cast<std::size_t>(depth) * 2, ' ');
    if (item->isSeparator()) {
      out() << "----\n";
      continue;
    }
    out() << shown(item->title());
    if (item->selector()) out() << "  (" << *item->selector() << ")";
    out() << '\n';
    if (item->submenu()) printMenu(*item->submenu(), depth + 1);
  }
}

// The titles of a path "Orvane/Copy/Copy Path"; "\\/" is a "/" inside a
// title ("Show \\/ Hide Hidden Files") and "\\\\" a backslash.
std::vector<std::string> titlePath(std::string_view path) {
  // Begins with one empty title so that back() is valid from the first character on. "" therefore
  // gives one empty title, and "A/" gives "A" and "".
  std::vector<std::string> titles(1);
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Only a slash or a backslash can be escaped. A backslash before another character, or at the
    // very end, stays in the title as it is.
    if (path[i] == '\\' && i + 1 < path.size() && (path[i + 1] == '/' || path[i + 1] == '\\'))
      titles.back() += path[++i];
    else if (path[i] == '/')
      titles.emplace_back();
    else
      titles.back() += path[i];
  }
  return titles;
}

// Goes down one menu per title and takes the first item that matches at each level. It does not go
// back to try a later item of the same title when the first one's submenu lacks the rest of the
// path.
std::shared_ptr<MenuItem> findByTitles(const std::shared_ptr<Menu>& menu, std::string_view path) {
  auto current = menu;
  std::shared_ptr<MenuItem> found;
  for (const auto& title : titlePath(path)) {
    // The path goes on, but the item found last has no submenu.
    if (!current) return nullptr;
    found = nullptr;
    for (const auto& item : current->items())
      if (!item->isSeparator() && platform::text::equal(item->title(), title)) {
        found = item;
        break;
      }
    if (!found) return nullptr;
    current = found->submenu();
  }
  return found;
}

// The `index`-th item (from 1) with `selector`, in menu order, submenus
// walked where they stand; the menu is a few levels deep.
std::shared_ptr<MenuItem> findBySelector(const Menu& menu, std::string_view selector, std::int64_t& index) {
  for (const auto& item : menu.items()) {
    // The count is shared by reference through the recursion, so matches inside submenus use it up
    // too. With index 2 the first match lowers it to 1 and the walk goes on; the second reaches 0
    // and is returned. The selector is compared first, so other items leave the count alone.
    if (item->selector() == selector && --index == 0) return item;
    if (item->submenu())
      if (auto found = findBySelector(*item->submenu(), selector, index)) return found;
  }
  return nullptr;
}

int menuCommand(const Options& o) {
  auto environment = FinderSync::Environment::standard();
  showSelection(*environment.controller, o);
  const auto sync = FinderSync::make(environment);
  if (!o.kind) throw UsageError("menu needs --kind items, container, sidebar or toolbar");
  const auto menu = sync->menu(*o.kind);
  if (o.json) {
    // By default dump throws on text that is not valid UTF-8; replace puts U+FFFD there, so an odd
    // title cannot stop the output.
    out() << shown(menuJSON(*menu).dump(2, ' ', false, Json::error_handler_t::replace)) << '\n';
  } else {
    out() << shown(menu->title()) << '\n';
    printMenu(*menu, 1);
  }
  return 0;
}

int clickCommand(const Options& o) {
  // Equal means both or neither was given; exactly one is needed.
  if (o.item.has_value() == o.selector.has_value()) throw UsageError("name the item with --item or --selector");
  refuseTogether("--item", o.item.has_value(), "--index", o.index != 1);
  auto environment = FinderSync::Environment::standard();
  std::optional<IPCRequest> sent;
  // The extension only logs why a request could not go; the person who
  // clicked is told.
  std::optional<std::string> refusal;
  // Wraps the environment's own send, copied into the lambda before the member is overwritten.
  // This has to happen before FinderSync::make, so the extension is built with the wrapper. The
  // lambda holds references to sent and refusal, which are declared ahead of the extension and so
  // outlive it. The rethrow leaves the extension to handle the failure as it would without the
  // wrapper.
  environment.send = [send = environment.send, &sent, &refusal](const IPCRequest& request) {
    try {
      send(request);
    } catch (const std::exception& error) {
      refusal = error.what();
      throw;
    }
    // Reached only when send returned without throwing. If an action sends several requests, the
    // last is the one printed.
    sent = request;
  };
  showSelection(*environment.controller, o);
  const auto sync = FinderSync::make(environment);
  const auto menu = sync->menu(o.kind.value_or(platform::finder_menu_kind::contextualMenuForItems));
  // A copy, because findBySelector counts it down while the error message below needs the number
  // asked for.
  std::int64_t index = o.index;
  const auto item = o.item ? findByTitles(menu, *o.item) : findBySelector(*menu, *o.selector, index);
  // An item without a selector, such as one that only opens a submenu, has no action to perform
  // and is refused like a missing one.
  if (!item || !item->selector())
    throw std::runtime_error("the menu has no item " + (o.item ? *o.item : *o.selector + " #" + std::to_string(o.index)));
  // Set right before the action and cleared right after, so the keys count as held only while the
  // action runs.
  platform::ModifierFlags::setCurrent(o.modifiers);
  item->performAction();
  platform::ModifierFlags::setCurrent(0);
  // The request must have gone out by the time performAction returns. If not, the error is the
  // text caught from send, or the general one when the action never called it.
  if (!sent) throw std::runtime_error(refusal.value_or("no request was sent"));
  out() << sent->encoded() << '\n';
  return 0;
}

int toolbarCommand(const Options& o) {
  if (o.png == "-") throw UsageError("--png takes a file name; the image is not written to standard output");
  const auto sync = FinderSync::make();
  const auto image = sync->toolbarItemImage();
  out() << "name: " << sync->toolbarItemName() << '\n'
        << "toolTip: " << sync->toolbarItemToolTip() << '\n'
        << "image: " << image->size().width << "x" << image->size().height << " points, "
        << (image->isTemplate() ? "template" : "coloured") << '\n';
  if (o.png) {
    // writePNG takes a scale, not a pixel count: 128 pixels for an image 16 points wide gives 8.
    image->writePNG(*o.png, o.size / image->size().width);
    out() << "png: " << shown(*o.png) << " (" << o.size << "x" << o.size << " pixels)\n";
  }
  return 0;
}

int run(std::span<const std::string> arguments) {
  if (arguments.empty()) throw UsageError("missing menu, click or toolbar");
  // subspan(1) relies on the empty check above. Options are parsed before the subcommand's name is
  // looked at, so with both wrong the option is the one reported.
  const Options o = parse(arguments.subspan(1));
  requireResources();
  if (arguments[0] == "menu") return menuCommand(o);
  if (arguments[0] == "click") return clickCommand(o);
  if (arguments[0] == "toolbar") return toolbarCommand(o);
  throw UsageError("unknown subcommand \"" + arguments[0] + "\" (menu, click or toolbar)");
}

// Built during static initialisation, which is what puts the command in the registry. The fields
// are string views, so the texts must be literals or live as long as the program.
const HostCommand::Registration registration({
    .name = "finder",
    .summary = "play the file manager: the extension's menus, clicks and toolbar item",
    .usage = usage,
    .run = run,
    .details =
        "Starts the Finder extension as the file manager would, with the app group's settings.\n"
        "menu prints the menu for the selection; click performs one item and prints the request\n"
        "it sent; toolbar prints the toolbar item and can write its image as a PNG.\n\n"
        "Options:\n"
        "  --kind KIND        the menu asked for: items, container, sidebar or toolbar\n"
        "                     (menu: required; click: items when not given)\n"
        "  --target DIR       the folder the window shows\n"
        "  --select PATH      a selected item (repeatable); a path ending in \"/\" or naming a\n"
        "                     folder on disk is reported as a folder; relative paths are\n"
        "                     taken from the working folder\n"
        "  --json             print the menu's items as JSON\n"
        "  --item TITLES      the item by its titles, \"Orvane/Copy/Copy Path\"; write \"\\/\" for a\n"
        "                     \"/\" inside a title and \"\\\\\" for a backslash\n"
        "  --selector NAME    the item by its action selector; --index N takes the Nth such item\n"
        "  --modifiers LIST   keys held during the click: command,option,shift,control\n"
        "  --png FILE         write the toolbar image to FILE, --size PIXELS wide (default 128)",
});

}  // namespace
}  // namespace orvane::host
