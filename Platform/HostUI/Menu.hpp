#pragma once
// Menus and menu items as the file manager shows them. An item carries what a
// click needs later: its selector and target, a tag, an identifier text and a
// represented object; the file manager performs the selector on the target
// with the item itself as the sender. Items know the menu that holds them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/Core/Text.hpp"
#include "Platform/HostUI/Image.hpp"

namespace orvane::platform {

class MenuItem;

// Whatever answers a menu item's selector. Returns whether it knew the selector.
class MenuActionTarget {
 public:
  virtual ~MenuActionTarget() = default;
  virtual bool perform(std::string_view selector, const MenuItem* sender) = 0;
};

// None, a text, or a map from text to text.
using RepresentedObject = std::variant<std::monostate, std::string, text::StringMap>;

class Menu : public std::enable_shared_from_this<Menu> {
 public:
  static std::shared_ptr<Menu> make(std::string title);

  const std::string& title() const { return title_; }
  const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
  // Appends `item` and makes this menu its parent.
  void addItem(std::shared_ptr<MenuItem> item);

 private:
  explicit Menu(std::string title) : title_(std::move(title)) {}
  std::string title_;
  std::vector<std::shared_ptr<MenuItem>> items_;
};

class MenuItem {
 public:
  // An item with a title, an optional selector and a key equivalent.
  static std::shared_ptr<MenuItem> make(std::string title, std::optional<std::string> selector = std::nullopt,
                                        std::string keyEquivalent = {});
  static std::shared_ptr<MenuItem> separator();

  const std::string& title() const { return title_; }
  const std::optional<std::string>& selector() const { return selector_; }
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  bool isSeparator() const { return isSeparator_; }

  std::shared_ptr<MenuActionTarget> target() const { return target_.lock(); }
  void setTarget(const std::shared_ptr<MenuActionTarget>& target) { target_ = target; }

  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }

  const std::shared_ptr<Menu>& submenu() const { return submenu_; }
  void setSubmenu(std::shared_ptr<Menu> submenu) { submenu_ = std::move(submenu); }

  const RepresentedObject& representedObject() const { return representedObject_; }
  void setRepresentedObject(RepresentedObject object) { representedObject_ = std::move(object); }

  std::int64_t tag() const { return tag_; }
  void setTag(std::int64_t tag) { tag_ = tag; }

  const std::optional<std::string>& identifier() const { return identifier_; }
  void setIdentifier(std::optional<std::string> identifier) { identifier_ = std::move(identifier); }

  // The menu that holds this item, if it is still alive.
  std::shared_ptr<Menu> menu() const { return menu_.lock(); }

  // What the file manager does on a click: performs the selector on the
  // target with this item as the sender. False when there is no selector or
  // target, or the target does not know the selector.
  bool performAction() const;

 private:
  friend class Menu;
  MenuItem() = default;

  std::string title_;
  std::optional<std::string> selector_;
  std::string keyEquivalent_;
  bool isSeparator_ = false;
  std::weak_ptr<MenuActionTarget> target_;
  std::shared_ptr<Image> image_;
  std::shared_ptr<Menu> submenu_;
  RepresentedObject representedObject_;
  std::int64_t tag_ = 0;
  std::optional<std::string> identifier_;
  std::weak_ptr<Menu> menu_;
};

}  // namespace orvane::platform
