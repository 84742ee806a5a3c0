/*
 * Keeps a set of folder URLs, a badge identifier per URL, a selection and a target for the whole
 * process, with one mutex over them all. Getters return copies made under the lock, so a caller
 * can go on using a result while another thread replaces the value. Setters store and return; they
 * call nobody back.
 */
#include "Platform/FinderSyncController.hpp"

namespace orvane::platform {

FinderSyncController& FinderSyncController::defaultController() {
  static FinderSyncController controller;
  return controller;
}

std::set<FileURL> FinderSyncController::directoryURLs() const {
  std::lock_guard lock(mutex_);
  return directoryURLs_;
}

void FinderSyncController::setDirectoryURLs(std::set<FileURL> urls) {
  std::lock_guard lock(mutex_);
  directoryURLs_ = std::move(urls);
  // Counts assignments, not changes: setting an equal set again still adds one.
  ++assignments_;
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
  // A later badge for the same URL replaces the earlier one. An empty identifier is stored like
  // any other.
  badges_.insert_or_assign(url, std::move(identifier));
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
