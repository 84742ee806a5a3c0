#pragma once
// The archive service the main application calls. Extraction refuses what it
// can before writing anything (a missing password, too many entries, too
// little room, an unwritable destination), unpacks into a hidden staging
// folder inside the destination under an expansion budget, checks what came
// out, and only then moves the result into place by the collision policy. A
// job that fails or is cancelled leaves the destination as it was: no
// staging folder, no partial item. No job writes outside its destination:
// not through a link an archive, an earlier job or the user left there, and
// not when another user renames the staging folder while the job runs.
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "Archives/ArchiveEngine.hpp"
#include "Archives/ArchiveJobModels.hpp"
#include "OrvaneActionKit/ArchiveCatalog.hpp"
#include "Platform/Files/FileAccessCoordinator.hpp"

namespace orvane {

class ArchiveService {
 public:
  // Receives each phase of a job, from any thread.
  using PhaseCallback = std::function<void(const ArchiveJobPhase&)>;
  // Asked, with the bare name, what to do when the published name is taken;
  // may block (to ask the user) and may throw to end the job.
  using CollisionCallback = std::function<ArchiveCollisionPolicy(const std::string& collidingName)>;

  static constexpr std::int64_t defaultExtractionBudgetFloor = 536'870'912;  // 512 MiB
  static constexpr std::int64_t defaultExtractionBudgetSlack = 67'108'864;   // 64 MiB
  static constexpr std::int64_t maximumEntryCount = 500'000;

  ArchiveService(std::shared_ptr<const ArchiveEngine> engine, platform::FileAccessCoordinator coordinator);
  // A floor below 1 becomes 1, a negative slack 0.
  ArchiveService(std::shared_ptr<const ArchiveEngine> engine, platform::FileAccessCoordinator coordinator,
                 std::int64_t extractionBudgetFloor, std::int64_t extractionBudgetSlack);

  const ArchiveEngine& engine() const { return *engine_; }
  const platform::FileAccessCoordinator& coordinator() const { return coordinator_; }
  std::int64_t extractionBudgetFloor() const { return extractionBudgetFloor_; }
  std::int64_t extractionBudgetSlack() const { return extractionBudgetSlack_; }

  // Extracts the request's archive into its destination base and returns the
  // one published item. Phases arrive in the order preparing, possibly
  // materializing, inspecting, running(fraction) any number of times,
  // publishing. Fails with ArchiveServiceError, the engine's or the system's
  // error, the callback's error, or CancellationError.
  ArchiveExtractionResult extract(const ArchiveExtractionRequest& request, const CollisionCallback& onCollision,
                                  const PhaseCallback& onPhase, std::stop_token stop = {}) const;

  // Packs the request's items, which must share one folder, into a new
  // archive in the destination and returns it. The archive is written in a
  // staging folder there, checked (not empty, at least one entry) and only
  // then moved in under a free name; its own staging folder never ends up
  // inside it, and nothing else of the items is left out. Phases: preparing,
  // materializing for each download started, running(fraction) from 0,
  // inspecting, publishing.
  platform::FileURL compress(const ArchiveCompressionRequest& request, const PhaseCallback& onPhase,
                             std::stop_token stop = {}) const;

  // Turns the parts of a multi-part ZIP download (at least two ZIP files, in
  // merge order) into one new folder in the destination. Every part is
  // inspected before anything is written; each is unpacked under its own
  // budget and merged into one tree in which nothing is overwritten (an entry
  // found in two parts keeps both copies, the later one under a numbered
  // name). Phases: preparing and inspecting per part, running(fraction)
  // rising across all parts, publishing.
  DriveZIPMergeResult mergeGoogleDriveZIPs(const DriveZIPMergeRequest& request, const PhaseCallback& onPhase,
                                           std::stop_token stop = {}) const;

 private:
  std::shared_ptr<const ArchiveEngine> engine_;
  platform::FileAccessCoordinator coordinator_;
  std::int64_t extractionBudgetFloor_;
  std::int64_t extractionBudgetSlack_;
};

}  // namespace orvane
