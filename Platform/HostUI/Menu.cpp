/*
 * Builds menus and items through factories and passes an item's click to its target. A menu shares
 * ownership of its items, while an item refers back to its menu and target weakly.
 */
#include "Platform/HostUI/Menu.hpp"

namespace orvane::platform {

std::shared_ptr<Menu> Menu::make(std::string title) { return std::shared_ptr<Menu>(new Menu(std::move(title))); }

void Menu::addItem(std::shared_ptr<MenuItem> item) {
  // Works because make, the only way in, puts the menu in a shared_ptr.
  item->menu_ = weak_from_this();
  items_.push_back(std::move(item));
}

std::shared_ptr<MenuItem> MenuItem::make(std::string title, std::optional<std::string> selector,
                                         std::string keyEquivalent) {
  auto item = std::shared_ptr<MenuItem>(new MenuItem());
  item->title_ = std::move(title);
  item->selector_ = std::move(selector);
  item->keyEquivalent_ = std::move(keyEquivalent);
  return item;
}

std::shared_ptr<MenuItem> MenuItem::separator() {
  auto item = std::shared_ptr<MenuItem>(new MenuItem());
  item->isSeparator_ = true;
  return item;
}

bool MenuItem::performAction() const {
  if (!selector_) return false;
  // Holding the locked pointer keeps the target alive throughout perform.
  const auto target = target_.lock();
  return target && target->perform(*selector_, this);
}

}  // namespace orvane::platform
