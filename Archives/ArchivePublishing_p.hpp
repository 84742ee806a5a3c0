#pragma once
// Putting checked, staged items into the destination. Nothing there is ever
// replaced or deleted: every move fails rather than land on an existing name
// (a dangling link counts as one), a taken name gives way to the first free
// numbered one ("photos 2"), and a merge of folder into folder is journaled
// and rolled back when it fails. A name lost to a concurrent writer between
// choosing and moving is chosen again.
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "Archives/ArchiveJobModels.hpp"
#include "OrvaneActionKit/ArchiveCatalog.hpp"
#include "Platform/FileAccessCoordinator.hpp"
#include "Platform/FileURL.hpp"

namespace orvane::publishing {

// Asked for the policy when the published name is taken; may throw.
using CollisionCallback = std::function<ArchiveCollisionPolicy(const std::string& collidingName)>;
using MergeJournal = std::vector<std::pair<platform::FileURL, platform::FileURL>>;

// Whether the result is wrapped in a folder named after the archive.
bool publishesWrapped(const std::vector<platform::FileURL>& topLevelItems, const ArchiveExtractionRequest& request);

// The name the result is published under before any numbering: the wrapping
// folder's or the single item's.
std::string publishedName(const std::vector<platform::FileURL>& topLevelItems, const ArchiveExtractionRequest& request);

// The published name when something already stands under it in the
// destination base, else absent.
std::optional<std::string> collidingPublishedName(const std::vector<platform::FileURL>& topLevelItems,
                                                  const ArchiveExtractionRequest& request);

// The policy to publish with: keepBoth and merge as given; ask asks
// `onCollision` once when the name is taken (merge stays merge, anything else
// keeps both) and otherwise publishes like keepBoth.
ArchiveCollisionPolicy resolveCollisionPolicy(ArchiveCollisionPolicy policy,
                                              const std::vector<platform::FileURL>& topLevelItems,
                                              const ArchiveExtractionRequest& request,
                                              const CollisionCallback& onCollision);

// Publishes the work folder (wrapped) or its single item; returns the one
// published URL. Fails with destinationUnwritable, the system's error of a
// failed move, or engineFailure when a failed merge could not be undone.
std::vector<platform::FileURL> publishStagedItems(const platform::FileAccessCoordinator& coordinator,
                                                  const platform::FileURL& workFolder,
                                                  const std::vector<platform::FileURL>& topLevelItems,
                                                  const ArchiveExtractionRequest& request,
                                                  ArchiveCollisionPolicy effectivePolicy, std::stop_token stop = {});

// Moves the entries of `source` into `destination`, descending where both
// sides hold a folder of the same name; every move is appended to `journal`.
void mergeDirectoryTree(const platform::FileAccessCoordinator& coordinator, const platform::FileURL& source,
                        const platform::FileURL& destination, MergeJournal& journal, std::stop_token stop = {});

// mergeDirectoryTree, undoing every move when it fails.
void mergeWithRollback(const platform::FileAccessCoordinator& coordinator, const platform::FileURL& source,
                       const platform::FileURL& destination, std::stop_token stop = {});

// Moves `item` to the first free name at or after `proposed`, under
// coordinated writing of that name; returns where it went.
platform::FileURL moveToFreeName(const platform::FileAccessCoordinator& coordinator, const platform::FileURL& item,
                                 const platform::FileURL& proposed, std::set<std::string>& reserved);

}  // namespace orvane::publishing
