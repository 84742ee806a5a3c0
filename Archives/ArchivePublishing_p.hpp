#pragma once
// Putting checked, staged items into the destination. Nothing there is ever
// replaced or deleted: every move fails rather than land on an existing name
// (a dangling link counts as one), a taken name gives way to the first free
// numbered one ("photos 2"), and a merge of folder into folder is journaled
// and rolled back when it fails. A name lost to a concurrent writer between
// choosing and moving is chosen again.
//
// Publishing never passes through a symbolic link: the staged items and the
// destination are reached through folders held open, each step opened
// beneath them with no link on the way. A merge descends only into real
// folders; a staged folder that meets a link of the same name, whoever made
// that link and wherever it points, arrives beside it under a numbered name.
// Every link a merge moves into the destination is checked where it lands,
// against the destination's root: one that leads out of it there fails the
// merge, which is then rolled back.
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Archives/ArchiveJobModels.hpp"
#include "Archives/ArchiveStaging_p.hpp"
#include "OrvaneActionKit/ArchiveCatalog.hpp"
#include "Platform/Core/FileURL.hpp"
#include "Platform/Files/FileAccessCoordinator.hpp"

namespace orvane::publishing {

// Asked for the policy when the published name is taken; may throw.
using CollisionCallback = std::function<ArchiveCollisionPolicy(const std::string& collidingName)>;

// One move of a merge: where the item was (below the source folder) and
// where it went (below the destination's root), and both as paths.
struct MergeMove {
  std::string fromBelow;
  std::string toBelow;
  platform::FileURL from;
  platform::FileURL to;
};
using MergeJournal = std::vector<MergeMove>;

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

// Publishes the folder `workFolderName` of the staging folder (wrapped) or
// its single item into `destination` (the request's destination base, held
// open); returns the one published URL. Fails with destinationUnwritable, the system's error of a failed
// move, unsafeArchiveContent for a merged link that would lead out of the
// destination, or engineFailure when a failed merge could not be undone.
std::vector<platform::FileURL> publishStagedItems(const platform::FileAccessCoordinator& coordinator,
                                                  const staging::HeldFolder& stagingFolder,
                                                  std::string_view workFolderName,
                                                  const std::vector<platform::FileURL>& topLevelItems,
                                                  const staging::HeldFolder& destination,
                                                  const ArchiveExtractionRequest& request,
                                                  ArchiveCollisionPolicy effectivePolicy, std::stop_token stop = {});

// Moves the entries of `source` into the folder `below` of `root` ("" for
// the root itself), descending where both sides hold a real folder of the
// same name; every move is appended to `journal`. Links that land are
// checked against `root`.
void mergeDirectoryTree(const platform::FileAccessCoordinator& coordinator, const staging::HeldFolder& source,
                        const staging::HeldFolder& root, const std::string& below, MergeJournal& journal,
                        std::stop_token stop = {});

// mergeDirectoryTree, undoing every move when it fails.
void mergeWithRollback(const platform::FileAccessCoordinator& coordinator, const staging::HeldFolder& source,
                       const staging::HeldFolder& root, const std::string& below, std::stop_token stop = {});

// Moves `name` from the folder `from` to the first free name at or after
// `proposedName` in the folder `to`, under coordinated writing of that name;
// returns where it went.
platform::FileURL moveToFreeName(const platform::FileAccessCoordinator& coordinator, const staging::HeldFolder& from,
                                 const std::string& name, bool isDirectory, const staging::HeldFolder& to,
                                 const std::string& proposedName, std::set<std::string>& reserved);

}  // namespace orvane::publishing
