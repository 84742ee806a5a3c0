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
#include <iostream>
#include <optional>

#include "Host/HostCommand.hpp"
#include "OrvaneSync/FinderSync.hpp"
#include "Platform/Json.hpp"
#include "Platform/ModifierFlags.hpp"
#include "Platform/Path.hpp"

namespace orvane::host {
namespace {

using platform::FileURL;
using platform::Menu;
using platform::MenuItem;
// Keys stay in the order they are written.
using Json = nlohmann::ordered_json;

constexpr const char* usage =
    "usage: orvane finder menu --kind items|container|sidebar|toolbar [--target DIR] [--select PATH]... [--json]\n"
    "       orvane finder click [--kind KIND] [--target DIR] [--select PATH]...\n"
    "                           (--item TITLE/PATH | --selector SELECTOR) [--modifiers command,option,shift,control]\n"
    "       orvane finder toolbar [--png FILE] [--size PIXELS]";

struct Options {
  std::int64_t kind = platform::finder_menu_kind::contextualMenuForItems;
  std::optional<std::string> target;
  std::vector<std::string> selection;
  bool json = false;
  std::optional<std::string> item;
  std::optional<std::string> selector;
  std::uint64_t modifiers = 0;
  std::optional<std::string> png;
  int size = 128;
};

class UsageError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::int64_t menuKind(std::string_view name) {
  namespace kind = platform::finder_menu_kind;
  if (name == "items") return kind::contextualMenuForItems;
  if (name == "container") return kind::contextualMenuForContainer;
  if (name == "sidebar") return kind::contextualMenuForSidebar;
  if (name == "toolbar") return kind::toolbarItemMenu;
  throw UsageError("unknown menu kind \"" + std::string(name) + "\"");
}

std::uint64_t modifierFlags(std::string_view list) {
  std::uint64_t flags = 0;
  while (!list.empty()) {
    const auto comma = list.find(',');
    const auto name = list.substr(0, comma);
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

Options parse(std::span<const std::string> arguments) {
  Options o;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw UsageError(a + " needs a value");
      return arguments[++i];
    };
    if (a == "--kind")
      o.kind = menuKind(value());
    else if (a == "--target")
      o.target = value();
    else if (a == "--select")
      o.selection.push_back(value());
    else if (a == "--json")
      o.json = true;
    else if (a == "--item")
      o.item = value();
    else if (a == "--selector")
      o.selector = value();
    else if (a == "--modifiers")
      o.modifiers = modifierFlags(value());
    else if (a == "--png")
      o.png = value();
    else if (a == "--size") {
      const std::string& text = value();
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), o.size);
      if (error != std::errc{} || end != text.data() + text.size() || o.size < 1 || o.size > 4096)
        throw UsageError("--size takes a number of pixels from 1 to 4096");
    } else
      throw UsageError("unknown option \"" + a + "\"");
  }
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
  const bool folder = (!path.empty() && path.back() == '/') || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  return absoluteURL(path, folder);
}

void showSelection(platform::FinderSyncController& controller, const Options& o) {
  std::vector<FileURL> selected;
  for (const auto& p : o.selection) selected.push_back(itemURL(p));
  controller.setSelectedItemURLs(std::move(selected));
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
  Json items = Json::array();
  for (const auto& item : menu.items()) {
    if (item->isSeparator()) {
      items.push_back(Json{{"separator", true}});
      continue;
    }
    Json entry = Json::object();
    entry["title"] = item->title();
    entry["selector"] = item->selector() ? Json(*item->selector()) : Json(nullptr);
    entry["tag"] = item->tag();
    entry["identifier"] = item->identifier() ? Json(*item->identifier()) : Json(nullptr);
    entry["representedObject"] = representedJSON(item->representedObject());
    entry["image"] = item->image() && item->image()->symbolName() ? Json(*item->image()->symbolName()) : Json(nullptr);
    if (item->submenu()) entry["submenu"] = menuJSON(*item->submenu());
    items.push_back(std::move(entry));
  }
  return items;
}

void printMenu(const Menu& menu, int depth) {
  for (const auto& item : menu.items()) {
    std::cout << std::string(static_cast<std::size_t>(depth) * 2, ' ');
    if (item->isSeparator()) {
      std::cout << "----\n";
      continue;
    }
    std::cout << item->title();
    if (item->selector()) std::cout << "  (" << *item->selector() << ")";
    std::cout << '\n';
    if (item->submenu()) printMenu(*item->submenu(), depth + 1);
  }
}

std::shared_ptr<MenuItem> findByTitles(const std::shared_ptr<Menu>& menu, std::string_view path) {
  auto current = menu;
  std::shared_ptr<MenuItem> found;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto title = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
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

std::shared_ptr<MenuItem> findBySelector(const Menu& menu, std::string_view selector) {
  for (const auto& item : menu.items()) {
    if (item->selector() == selector) return item;
    if (item->submenu())
      if (auto found = findBySelector(*item->submenu(), selector)) return found;
  }
  return nullptr;
}

int menuCommand(const Options& o) {
  auto environment = FinderSync::Environment::standard();
  showSelection(*environment.controller, o);
  const auto sync = FinderSync::make(environment);
  const auto menu = sync->menu(o.kind);
  if (o.json) {
    std::cout << menuJSON(*menu).dump(2) << '\n';
  } else {
    std::cout << menu->title() << '\n';
    printMenu(*menu, 1);
  }
  return 0;
}

int clickCommand(const Options& o) {
  if (o.item.has_value() == o.selector.has_value()) throw UsageError("name the item with --item or --selector");
  auto environment = FinderSync::Environment::standard();
  std::optional<IPCRequest> sent;
  environment.send = [send = environment.send, &sent](const IPCRequest& request) {
    send(request);
    sent = request;
  };
  showSelection(*environment.controller, o);
  const auto sync = FinderSync::make(environment);
  const auto menu = sync->menu(o.kind);
  const auto item = o.item ? findByTitles(menu, *o.item) : findBySelector(*menu, *o.selector);
  if (!item || !item->selector()) {
    std::cerr << "orvane finder: the menu has no item " << (o.item ? *o.item : *o.selector) << "\n";
    return 1;
  }
  platform::ModifierFlags::setCurrent(o.modifiers);
  item->performAction();
  platform::ModifierFlags::setCurrent(0);
  if (!sent) {
    std::cerr << "orvane finder: no request was sent\n";
    return 1;
  }
  std::cout << sent->encoded() << '\n';
  return 0;
}

int toolbarCommand(const Options& o) {
  const auto sync = FinderSync::make();
  const auto image = sync->toolbarItemImage();
  std::cout << "name: " << sync->toolbarItemName() << '\n'
            << "toolTip: " << sync->toolbarItemToolTip() << '\n'
            << "image: " << image->size().width << "x" << image->size().height << " points, "
            << (image->isTemplate() ? "template" : "coloured") << '\n';
  if (o.png) {
    image->writePNG(*o.png, o.size / image->size().width);
    std::cout << "png: " << *o.png << " (" << o.size << "x" << o.size << " pixels)\n";
  }
  return 0;
}

int run(std::span<const std::string> arguments) {
  if (arguments.empty()) {
    std::cerr << usage << '\n';
    return 2;
  }
  try {
    const Options o = parse(arguments.subspan(1));
    if (arguments[0] == "menu") return menuCommand(o);
    if (arguments[0] == "click") return clickCommand(o);
    if (arguments[0] == "toolbar") return toolbarCommand(o);
    throw UsageError("unknown subcommand \"" + arguments[0] + "\"");
  } catch (const UsageError& error) {
    std::cerr << "orvane finder: " << error.what() << '\n' << usage << '\n';
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "orvane finder: " << error.what() << '\n';
    return 1;
  }
}

const HostCommand::Registration registration({
    .name = "finder",
    .summary = "play the file manager: the extension's menus, clicks and toolbar item",
    .usage = std::string(usage) +
             "\n\nStarts the Finder extension as the file manager would, with the app group's settings.\n"
             "menu prints the menu for the selection (--json: the items as JSON); click performs the\n"
             "item named by its title path (\"Orvane/Copy/Copy Path\") or selector and prints the request\n"
             "it sent; toolbar prints the toolbar item and can write its image as a PNG. A --select\n"
             "path ending in \"/\" or naming a folder on disk is reported as a folder; relative paths\n"
             "are taken from the working folder, as the file manager hands absolute ones.",
    .run = run,
});

}  // namespace
}  // namespace orvane::host
