/*
 * Gives extensions a default of no menu and no badges, and keeps the table of callbacks that
 * registerSelector fills and perform looks up by name.
 */
#include "Platform/HostUI/FinderSyncExtension.hpp"

namespace orvane::platform {

std::shared_ptr<Menu> FinderSyncExtension::menu(std::int64_t) { return nullptr; }

void FinderSyncExtension::requestBadgeIdentifier(const FileURL&) {}

bool FinderSyncExtension::perform(std::string_view selector, const MenuItem* sender) {
  const auto it = selectors_.find(selector);
  if (it == selectors_.end()) return false;
  it->second(sender);
  return true;
}

bool FinderSyncExtension::respondsTo(std::string_view selector) const { return selectors_.contains(selector); }

// Registering a selector a second time replaces its earlier entry.
void FinderSyncExtension::registerSelector(std::string selector, SelectorEntry entry) {
  selectors_.insert_or_assign(std::move(selector), std::move(entry));
}

}  // namespace orvane::platform
