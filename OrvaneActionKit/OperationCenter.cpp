/*
 * Holds the operations in a map keyed by UUID, with one mutex around each access. Changes to an
 * operation already in the map go through mutate(), which looks up, checks, changes, stamps,
 * stores and persists in a single locked turn. Cancelling takes two steps: requestCancellation()
 * only raises a flag, which the code doing the work has to poll with cancellationWasRequested()
 * before it reports the end through cancel().
 */
#include "OrvaneActionKit/OperationCenter.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {

template <class Change>
bool OperationCenter::mutate(const platform::Uuid& id, Guard guard, platform::Date now, Change change) {
  std::lock_guard lock(mutex_);
  const auto found = operations_.find(id);
  if (found == operations_.end()) return false;
  // Tested under the same lock as the store, so when finish() and cancel() race, the second one
  // sees a finished state and changes nothing.
  if (guard == Guard::unfinished && isFinished(found->second.state)) return false;
  // The change works on a copy, so an exception thrown by it leaves the stored snapshot as it was.
  OperationSnapshot updated = found->second;
  change(updated);
  updated.updatedAt = now;
  found->second = updated;
  // Still under the lock, which keeps the persisted order equal to the order of changes. A call
  // back into the centre from here would lock the same non-recursive mutex again. If persisting
  // throws, the change stays in the map.
  if (persistence_) persistence_->persist(found->second);
  return true;
}

platform::Uuid OperationCenter::create(FinderAction action, std::string title, std::vector<std::string> inputPaths,
                                       std::optional<std::int64_t> itemCount, bool startImmediately,
                                       platform::Date now) {
  OperationSnapshot snapshot{
      .id = platform::Uuid::random(),
      .action = action,
      .title = std::move(title),
      .createdAt = now,
      .updatedAt = now,
      .state = startImmediately ? OperationState::running : OperationState::queued,
      .progress = 0,
      .cancellationRequested = false,
      .itemCount = itemCount.value_or(static_cast<std::int64_t>(inputPaths.size())),
  };
  // Moved only after the initialiser has read size(). Inside it, inputPaths comes before itemCount
  // and would be emptied first, giving a count of 0.
  snapshot.inputPaths = std::move(inputPaths);
  std::lock_guard lock(mutex_);
  const auto& stored = operations_.insert_or_assign(snapshot.id, std::move(snapshot)).first->second;
  if (persistence_) persistence_->persist(stored);
  return stored.id;
}

void OperationCenter::start(const platform::Uuid& id, platform::Date now) {
  // The guard asks only for an unfinished state, so starting a running operation again just stamps
  // and persists it.
  mutate(id, Guard::unfinished, now, [](OperationSnapshot& s) { s.state = OperationState::running; });
}

void OperationCenter::updateProgress(const platform::Uuid& id, double progress, platform::Date now) {
  mutate(id, Guard::unfinished, now, [progress](OperationSnapshot& s) {
    // NaN is tested by name because it fails both comparisons and would otherwise be stored. So
    // -0.2 gives 0, 1.7 gives 1 and 0.4 stays; a value lower than the last one is accepted.
    s.progress = std::isnan(progress) || progress <= 0 ? 0.0 : progress > 1 ? 1.0 : progress;
  });
}

bool OperationCenter::requestCancellation(const platform::Uuid& id, platform::Date now) {
  return mutate(id, Guard::unfinished, now, [](OperationSnapshot& s) { s.cancellationRequested = true; });
}

bool OperationCenter::cancellationWasRequested(const platform::Uuid& id) const {
  std::lock_guard lock(mutex_);
  const auto found = operations_.find(id);
  return found != operations_.end() && found->second.cancellationRequested;
}

void OperationCenter::finish(const platform::Uuid& id, std::vector<std::string> outputPaths,
                             std::optional<std::string> undoPayload, platform::Date now) {
  // Capturing by reference works because mutate() runs the change before it returns; the arguments
  // are moved from only if the guard lets it run.
  mutate(id, Guard::unfinished, now, [&](OperationSnapshot& s) {
    s.state = OperationState::succeeded;
    s.progress = 1.0;
    s.outputPaths = std::move(outputPaths);
    if (undoPayload) s.undoPayload = std::move(undoPayload);
  });
}

void OperationCenter::fail(const platform::Uuid& id, std::string message, platform::Date now) {
  // Progress stays at the last reported value, showing how far the operation got.
  mutate(id, Guard::unfinished, now, [&](OperationSnapshot& s) {
    s.state = OperationState::failed;
    s.failureMessage = std::move(message);
  });
}

void OperationCenter::cancel(const platform::Uuid& id, platform::Date now) {
  mutate(id, Guard::unfinished, now, [](OperationSnapshot& s) { s.state = OperationState::cancelled; });
}

void OperationCenter::setUndoPayload(std::optional<std::string> undoPayload, const platform::Uuid& id,
                                     platform::Date now) {
  // This also renews updatedAt, so a finished operation whose payload changes is kept longer by
  // removeFinished().
  mutate(id, Guard::none, now, [&](OperationSnapshot& s) { s.undoPayload = std::move(undoPayload); });
}

std::optional<OperationSnapshot> OperationCenter::snapshot(const platform::Uuid& id) const {
  std::lock_guard lock(mutex_);
  const auto found = operations_.find(id);
  if (found == operations_.end()) return std::nullopt;
  return found->second;
}

std::vector<OperationSnapshot> OperationCenter::sortedSnapshots(bool unfinishedOnly) const {
  std::vector<OperationSnapshot> list;
  {
    // Only the copying needs the lock; sorting happens after its release and does not hold up
    // other callers.
    std::lock_guard lock(mutex_);
    for (const auto& [id, snapshot] : operations_)
      if (!unfinishedOnly || !isFinished(snapshot.state)) list.push_back(snapshot);
  }
  // Equal creation times keep the map's UUID order, so repeated calls list such operations alike.
  std::stable_sort(list.begin(), list.end(),
                   [](const OperationSnapshot& a, const OperationSnapshot& b) { return a.createdAt < b.createdAt; });
  return list;
}

std::vector<OperationSnapshot> OperationCenter::snapshots() const { return sortedSnapshots(false); }

std::vector<OperationSnapshot> OperationCenter::unfinishedSnapshots() const { return sortedSnapshots(true); }

void OperationCenter::removeFinished(platform::Date olderThan) {
  std::lock_guard lock(mutex_);
  std::erase_if(operations_, [olderThan](const auto& entry) {
    // The comparison is strict: an operation last changed exactly at olderThan stays, and an
    // unfinished one stays whatever its age.
    return isFinished(entry.second.state) && entry.second.updatedAt < olderThan;
  });
}

}  // namespace orvane
