#pragma once
// The base class of a file-manager sync extension. The file manager calls
// these entry points: a menu for a menu kind, the toolbar item's name, tool
// tip and image, a badge request for an item, and the selector of a chosen
// menu item, performed on the extension with the item as sender.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "Platform/Core/FileURL.hpp"
#include "Platform/HostUI/Image.hpp"
#include "Platform/HostUI/KeyValueObserving.hpp"
#include "Platform/HostUI/Menu.hpp"

namespace orvane::platform {

// The file manager's menu kinds; a larger number is a kind this platform
// version does not know.
namespace finder_menu_kind {
inline constexpr std::int64_t contextualMenuForItems = 0;
inline constexpr std::int64_t contextualMenuForContainer = 1;
inline constexpr std::int64_t contextualMenuForSidebar = 2;
inline constexpr std::int64_t toolbarItemMenu = 3;
}  // namespace finder_menu_kind

class FinderSyncExtension : public MenuActionTarget, public KeyValueObservable {
 public:
  using SelectorEntry = std::function<void(const MenuItem* sender)>;

  virtual std::shared_ptr<Menu> menu(std::int64_t menuKind);
  virtual std::string toolbarItemName() const { return {}; }
  virtual std::string toolbarItemToolTip() const { return {}; }
  virtual std::shared_ptr<Image> toolbarItemImage() const { return nullptr; }
  virtual void requestBadgeIdentifier(const FileURL& url);

  // Runs the entry registered for `selector` with `sender` (which may be
  // null); false when the extension has no such entry.
  bool perform(std::string_view selector, const MenuItem* sender) override;
  bool respondsTo(std::string_view selector) const;

 protected:
  void registerSelector(std::string selector, SelectorEntry entry);

 private:
  std::map<std::string, SelectorEntry, std::less<>> selectors_;
};

}  // namespace orvane::platform
