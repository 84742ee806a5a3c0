#pragma once
// Which file names are archives the product can extract, what an archive is
// called without its archive suffix, and the extraction presets and
// collision policies the menu and the archive engine share.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/Json.hpp"
#include "Platform/RawValue.hpp"

namespace orvane {

namespace ArchiveCatalog {

// The 21 lower-case extensions (without the dot) of extractable archives.
inline constexpr std::array<std::string_view, 21> extractableExtensions{
    "zip", "7z",  "rar",  "tar", "gz",  "tgz", "bz2",  "tbz", "tbz2", "xz",  "txz",
    "zst", "tzst", "lz4", "lzma", "br", "jar", "cbz", "cbr", "cb7",  "iso",
};

// Whether the path's extension, lower-cased, is extractable: "a/B.ZIP" and
// "x.tar.gz" are archives; "README" and "a.tar.gz.part" are not.
bool isArchivePath(std::string_view path);

// The name without its archive suffix: a compound suffix such as ".tar.gz"
// (matched without regard to case), else the last extension; a name that
// would become empty is returned unchanged, but a name that is only a
// compound suffix yields "".
std::string archiveStem(std::string_view fileName);

}  // namespace ArchiveCatalog

enum class ArchiveDestinationPreset : std::uint8_t { sameFolder, newFolderNextToArchive, downloads, custom };

template <>
struct RawValueTable<ArchiveDestinationPreset> {
  static constexpr std::array<std::string_view, 4> names{"sameFolder", "newFolderNextToArchive", "downloads", "custom"};
};

// Only the downloads and custom presets get their own extraction menu row.
constexpr bool providesMenuRow(ArchiveDestinationPreset preset) {
  return preset == ArchiveDestinationPreset::downloads || preset == ArchiveDestinationPreset::custom;
}

enum class ArchiveCollisionPolicy : std::uint8_t { ask, keepBoth, merge };

template <>
struct RawValueTable<ArchiveCollisionPolicy> {
  static constexpr std::array<std::string_view, 3> names{"ask", "keepBoth", "merge"};
};

// JSON form of both: the name string.
platform::json::Json toJSON(ArchiveDestinationPreset preset);
platform::json::Json toJSON(ArchiveCollisionPolicy policy);
ArchiveDestinationPreset archiveDestinationPresetFromJSON(const platform::json::Json& value);
ArchiveCollisionPolicy archiveCollisionPolicyFromJSON(const platform::json::Json& value);

}  // namespace orvane
