#pragma once
// How much of an archive a preview lists: entries, bytes of names, seconds.
#include <cstdint>

namespace orvane {

struct ArchivePreviewLimits {
  static constexpr std::int64_t entryFloor = 1;
  static constexpr std::int64_t outputByteFloor = 1024;
  static constexpr std::int64_t secondFloor = 1;

  // Values below a floor are raised to it; larger values stay.
  ArchivePreviewLimits(std::int64_t maximumEntries, std::int64_t maximumOutputBytes, std::int64_t timeoutSeconds);

  // The limits of a Quick Look preview: 5,000 entries, 16 MiB of names, 5 seconds.
  static ArchivePreviewLimits quickLook();

  std::int64_t maximumEntries;      // the most entries listed
  std::int64_t maximumOutputBytes;  // the most bytes of names listed, one extra per entry
  std::int64_t timeoutSeconds;      // the time allowed for walking the headers

  bool operator==(const ArchivePreviewLimits&) const = default;
};

}  // namespace orvane
