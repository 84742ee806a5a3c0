/*
 * Raises each preview limit to its floor on construction, so zero or negative input still leaves
 * one entry, 1024 bytes and one second.
 */
#include "Archives/ArchivePreviewLimits.hpp"

#include <algorithm>

namespace orvane {

ArchivePreviewLimits::ArchivePreviewLimits(std::int64_t entries, std::int64_t outputBytes, std::int64_t seconds)
    : maximumEntries(std::max(entries, entryFloor)),
      maximumOutputBytes(std::max(outputBytes, outputByteFloor)),
      timeoutSeconds(std::max(seconds, secondFloor)) {}

ArchivePreviewLimits ArchivePreviewLimits::quickLook() { return {5000, 16 * 1024 * 1024, 5}; }

}  // namespace orvane
