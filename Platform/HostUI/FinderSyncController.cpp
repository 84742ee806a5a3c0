/*
 * Keeps a set of folder URLs, the badges of items, a selection and a target for the whole process,
 * all under one mutex. Badges depend on the folders: assigning a new set drops those that lie in
 * none of its folders, and an empty identifier removes a single one, which keeps the map from
 * growing without end. Getters hand out copies made under the lock.
 */
#include "Platform/HostUI/FinderSyncController.hpp"

#include <algorithm>

namespace orvane::platform {

FinderSyncController& FinderSyncController::defaultController() {
  static FinderSyncController controller;
  return controller;
}

std::set<FileURL> FinderSyncController::directoryURLs() const {
  std::lock_guard lock(mutex_);
  return directoryURLs_;
}

namespace {

// Whether `item` is `folder` or lies beneath it (paths are standardized by
// whoever makes the URLs; "/" holds everything).
bool isInside(const FileURL& item, const FileURL& folder) {
  // The general rule below would fail for "/": after that prefix, "/home" goes on with "h", not
  // with a slash.
  if (folder.path == "/") return true;
  // The slash check keeps siblings apart: "/a/b" holds "/a/b/c" but not "/a/bc".
  return item.path.starts_with(folder.path) &&
         (item.path.size() == folder.path.size() || item.path[folder.path.size()] == '/');
}

}  // namespace

void FinderSyncController::setDirectoryURLs(std::set<FileURL> urls) {
  std::lock_guard lock(mutex_);
  directoryURLs_ = std::move(urls);
  ++assignments_;
  // Runs after the assignment because it reads the new set. With an empty set none_of is true for
  // every badge, so all are dropped.
  std::erase_if(badges_, [&](const auto& badge) {
    return std::ranges::none_of(directoryURLs_, [&](const FileURL& folder) { return isInside(badge.first, folder); });
  });
}

int FinderSyncController::directoryURLsAssignments() const {
  std::lock_guard lock(mutex_);
  return assignments_;
}

std::optional<std::vector<FileURL>> FinderSyncController::selectedItemURLs() const {
  std::lock_guard lock(mutex_);
  return selected_;
}

std::optional<FileURL> FinderSyncController::targetedURL() const {
  std::lock_guard lock(mutex_);
  return target_;
}

void FinderSyncController::setBadgeIdentifier(std::string identifier, const FileURL& url) {
  std::lock_guard lock(mutex_);
  // The folders are not consulted here: a badge outside them stays until the next
  // setDirectoryURLs.
  if (identifier.empty())
    badges_.erase(url);
  else
    badges_.insert_or_assign(url, std::move(identifier));
}

std::size_t FinderSyncController::badgeCount() const {
  std::lock_guard lock(mutex_);
  return badges_.size();
}

std::optional<std::string> FinderSyncController::badgeIdentifier(const FileURL& url) const {
  std::lock_guard lock(mutex_);
  const auto it = badges_.find(url);
  if (it == badges_.end()) return std::nullopt;
  return it->second;
}

void FinderSyncController::setSelectedItemURLs(std::optional<std::vector<FileURL>> urls) {
  std::lock_guard lock(mutex_);
  selected_ = std::move(urls);
}

void FinderSyncController::setTargetedURL(std::optional<FileURL> url) {
  std::lock_guard lock(mutex_);
  target_ = std::move(url);
}

}  // namespace orvane::platform
