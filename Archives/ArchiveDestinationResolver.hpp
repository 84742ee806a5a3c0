#pragma once
// Where an extraction goes, and the first free name for a new item. Free
// names are compared without regard to letter case or to composed versus
// decomposed accents, as a case-insensitive file system compares them.
#include <optional>
#include <set>
#include <string>

#include "OrvaneActionKit/ArchiveCatalog.hpp"
#include "Platform/Core/FileURL.hpp"
#include "Platform/Files/FileOperations.hpp"

namespace orvane::ArchiveDestinationResolver {

// The folder an extraction is published in: the archive's folder for the
// same-folder and next-to-archive presets, the user's Downloads folder, or
// `customPath` exactly as given when it names an existing folder (links
// followed). Absent when there is no such folder.
std::optional<platform::FileURL> extractionBase(ArchiveDestinationPreset preset, const platform::FileURL& archiveURL,
                                                const std::optional<std::string>& customPath,
                                                const platform::FileOperations& fileManager);

// The proposed URL, or the first of "stem 2.ext", "stem 3.ext", ... beside it
// whose name is neither in `reserved` nor taken on disk. The taken name's key
// (NFC, lower-cased) is added to `reserved`, so one job can hand out several
// names before any exists. Not for sharing between concurrent calls.
platform::FileURL availableURL(const platform::FileURL& proposed, std::set<std::string>& reserved,
                               const platform::FileOperations& fileManager);

// The key under which `name` is reserved.
std::string reservationKey(std::string_view name);

}  // namespace orvane::ArchiveDestinationResolver
