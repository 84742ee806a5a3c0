#pragma once
// Recognising the parts of a multi-part Google Drive ZIP download by name.
#include <string>
#include <vector>

#include "Platform/Core/FileURL.hpp"

namespace orvane::DriveZIPGroupDetector {

inline constexpr std::string_view fallbackFolderName = "Google Drive Download";

// Whether the URL names a file (not a folder by its form) ending in ".zip"
// in any letter case. The file system is not consulted.
bool isZIP(const platform::FileURL& url);

// The name the parts share once their part numbers are dropped:
// "Photos-20240101T000000Z-001.zip" and "...-002.zip" give
// "Photos-20240101T000000Z". "Google Drive Download" when nothing of more
// than two characters is shared.
std::string suggestedFolderName(const std::vector<platform::FileURL>& urls);

}  // namespace orvane::DriveZIPGroupDetector
