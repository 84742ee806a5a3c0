#pragma once
// The history of file operations carried out for Finder menu actions. The
// centre owns the current snapshot of every operation it created and hands
// each new snapshot to an optional persistence, in the order of the changes.
// It never reads the clock: every change carries the caller's `now`.
//
// Operations run one at a time (a mutex stands in for the actor), and the
// persistence is called inside that turn: it must not call back into the
// centre. A UUID the centre does not hold is never an error: changes do
// nothing, questions answer false or absent. Once finished (succeeded,
// failed, cancelled, interrupted) an operation is frozen except for its undo
// payload, so only the first of finish, fail and cancel takes effect.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OrvaneActionKit/OperationSnapshot.hpp"

namespace orvane {

class OperationSnapshotPersistence {
 public:
  virtual ~OperationSnapshotPersistence() = default;
  // Called once per effective change, after the centre holds the snapshot.
  virtual void persist(const OperationSnapshot& snapshot) = 0;
};

class OperationCenter {
 public:
  // `persistence` may be null; when given it must outlive the centre.
  explicit OperationCenter(OperationSnapshotPersistence* persistence = nullptr) : persistence_(persistence) {}

  // A new operation, running or queued, with progress 0; `itemCount` defaults
  // to the number of input paths.
  platform::Uuid create(FinderAction action, std::string title, std::vector<std::string> inputPaths,
                        std::optional<std::int64_t> itemCount, bool startImmediately, platform::Date now);
  void start(const platform::Uuid& id, platform::Date now);
  // Clamps to 0...1; NaN counts as 0, so the stored value always stays a
  // number that JSON can carry.
  void updateProgress(const platform::Uuid& id, double progress, platform::Date now);
  // True when the request was recorded (the operation exists, unfinished).
  bool requestCancellation(const platform::Uuid& id, platform::Date now);
  bool cancellationWasRequested(const platform::Uuid& id) const;
  // Succeeded with progress 1; an absent payload keeps the stored one.
  void finish(const platform::Uuid& id, std::vector<std::string> outputPaths, std::optional<std::string> undoPayload,
              platform::Date now);
  void fail(const platform::Uuid& id, std::string message, platform::Date now);
  void cancel(const platform::Uuid& id, platform::Date now);
  // Also for finished operations; an absent payload clears the stored one.
  void setUndoPayload(std::optional<std::string> undoPayload, const platform::Uuid& id, platform::Date now);

  std::optional<OperationSnapshot> snapshot(const platform::Uuid& id) const;
  // Oldest `createdAt` first.
  std::vector<OperationSnapshot> snapshots() const;
  std::vector<OperationSnapshot> unfinishedSnapshots() const;
  // Drops finished operations last changed before `date` (not persisted).
  void removeFinished(platform::Date olderThan);

 private:
  enum class Guard { unfinished, none };
  // Looks `id` up, applies the guard, changes it, stamps and stores and
  // persists it; false when the look-up or the guard stopped it.
  template <class Change>
  bool mutate(const platform::Uuid& id, Guard guard, platform::Date now, Change change);
  std::vector<OperationSnapshot> sortedSnapshots(bool unfinishedOnly) const;

  mutable std::mutex mutex_;
  std::map<platform::Uuid, OperationSnapshot> operations_;
  OperationSnapshotPersistence* persistence_;
};

}  // namespace orvane
