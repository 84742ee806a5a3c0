#pragma once
// The file manager's controller for its sync extension: the extension tells
// it which folders to watch and asks it for the selection and the folder a
// menu was opened in. Whoever plays the file manager (a host, a test) sets
// the selection and the target before asking for a menu or clicking.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Core/FileURL.hpp"

namespace orvane::platform {

class FinderSyncController {
 public:
  FinderSyncController() = default;
  // The controller the file manager gives every extension of this process.
  static FinderSyncController& defaultController();

  std::set<FileURL> directoryURLs() const;
  void setDirectoryURLs(std::set<FileURL> urls);
  // How many times the set was given; lets tests see every refresh.
  int directoryURLsAssignments() const;

  // The selected items in the file manager's order, folders marked as
  // directories; absent when the file manager gives no answer.
  std::optional<std::vector<FileURL>> selectedItemURLs() const;
  // The folder the menu refers to; absent when there is none.
  std::optional<FileURL> targetedURL() const;

  // Badges show only inside watched folders, and the empty identifier means
  // no badge: setting it removes the item's entry, and giving a new set of
  // watched folders drops the entries of items outside them. So an extension
  // that answers every item with "" keeps nothing.
  void setBadgeIdentifier(std::string identifier, const FileURL& url);
  // The badge shown on the item; absent when it has none.
  std::optional<std::string> badgeIdentifier(const FileURL& url) const;
  std::size_t badgeCount() const;

  // The file manager's side.
  void setSelectedItemURLs(std::optional<std::vector<FileURL>> urls);
  void setTargetedURL(std::optional<FileURL> url);

 private:
  mutable std::mutex mutex_;
  std::set<FileURL> directoryURLs_;
  int assignments_ = 0;
  std::optional<std::vector<FileURL>> selected_;
  std::optional<FileURL> target_;
  std::map<FileURL, std::string> badges_;
};

}  // namespace orvane::platform
