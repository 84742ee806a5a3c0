#pragma once
// What the archive tool's listing says of a ZIP (how many entries, their
// stated sizes added up, whether one is encrypted), read in this process from
// the central directory and every local header, so that an extraction need
// not start the tool twice.
//
// The tool's listing stays the rule: this answers only for a ZIP whose
// listing it is certain to reproduce, and leaves every other file to the tool
// (absent). It answers for a ZIP that begins with its first entry, whose
// entries follow one another in the directory's order without gap or overlap
// up to the directory, whose local headers (and data descriptors) repeat the
// directory's facts, which ends with its one end record (none other in the
// last 64 KiB), whose Zip64 values can be matched to their fields only one
// way, and whose listing stays within `maximumListingBytes` by a bound of
// every entry's widest listing; whose names and comments hold no control
// character (the tool passes some through, and they read as lines of their
// own) and no Unicode name or comment field (which the tool lists instead).
// Its reads are bounded: a directory of at most 64 MiB, read in pieces, and one
// local header per entry. A stop requested on `stop` fails with
// ArchiveServiceError::cancelled.
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "Archives/ArchiveJobModels.hpp"

namespace orvane::zipdirectory {

std::optional<ArchiveInspection> inspect(const std::string& path, std::int64_t maximumListingBytes,
                                         std::stop_token stop = {});
// The same for the file `relative` below the held folder `folder`, reached
// without following a link on the way (a link is left to the tool).
std::optional<ArchiveInspection> inspect(int folder, const std::string& relative, std::int64_t maximumListingBytes,
                                         std::stop_token stop = {});

}  // namespace orvane::zipdirectory
