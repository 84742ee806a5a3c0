/*
 * Stores what the jobs run on: the shared engine, the file coordinator and the two numbers that
 * bound an extraction. The job methods are const and only read them.
 */
#include "Archives/ArchiveService.hpp"

#include <algorithm>
#include <utility>

namespace orvane {

ArchiveService::ArchiveService(std::shared_ptr<const ArchiveEngine> engine, platform::FileAccessCoordinator coordinator)
    : ArchiveService(std::move(engine), coordinator, defaultExtractionBudgetFloor, defaultExtractionBudgetSlack) {}

// The engine must not be null, since engine() and the jobs dereference it.
ArchiveService::ArchiveService(std::shared_ptr<const ArchiveEngine> engine, platform::FileAccessCoordinator coordinator,
                               std::int64_t extractionBudgetFloor, std::int64_t extractionBudgetSlack)
    : engine_(std::move(engine)),
      coordinator_(coordinator),
      extractionBudgetFloor_(std::max<std::int64_t>(extractionBudgetFloor, 1)),
      extractionBudgetSlack_(std::max<std::int64_t>(extractionBudgetSlack, 0)) {}

}  // namespace orvane
