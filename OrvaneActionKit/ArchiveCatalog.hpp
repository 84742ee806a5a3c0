#pragma once
// The archive formats the product knows, one row each, and what follows
// from a file's name: whether it is an archive the product can extract, what
// it is called without its archive suffix; with the extraction presets and
// collision policies the menu and the archive engine share.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Core/Json.hpp"
#include "Platform/Core/RawValue.hpp"

namespace orvane {

// Every format an extension names; `ArchiveCatalog::formats` has its row.
enum class ArchiveFormat : std::uint8_t {
  zip, sevenZip, rar, tar, gzip, tarGzip, bzip2, tarBzip2, xz, tarXz, zstd, tarZstd, lz4, lzma, brotli,
  jar, comicBookZip, comicBookRar, comicBookSevenZip, diskImage,
};

// The compressor of a format that is one compressed stream, which unpacks to
// one file (for a compressed tar, the tar).
enum class ArchiveStream : std::uint8_t { none, gzip, bzip2, xz, zstd, lz4, lzma, brotli };

struct ArchiveFormatRow {
  ArchiveFormat format;  // the row's own format: the build checks the order
  // Lower-case, without the dot; the second only where the format has two.
  std::array<std::string_view, 2> extensions;
  // The preview page's format badge; empty: the extension upper-cased.
  std::string_view badge;
  // The badge of a compressed tar named ".tar." and the extension (only on
  // a bare stream's row); empty: `badge`.
  std::string_view tarBadge;
  ArchiveStream stream;
  // The extension alone names a compressed tar, so unpacking takes two passes.
  bool tarShorthand;
  // Listed by the in-process preview reader, which the Markdown and archive
  // preview routes these to.
  bool previewedInProcess;
};

namespace ArchiveCatalog {

// In format order; the extensions, read row by row, are the extractable ones.
// A compressed tar is also known by ".tar." and the extension of its bare
// stream ("x.tar.gz"), which these suffixes are tried as, in row order.
inline constexpr std::array<ArchiveFormatRow, 20> formats = [] {
  using F = ArchiveFormat;
  using S = ArchiveStream;
  return std::array<ArchiveFormatRow, 20>{{
      // format             extensions       badge     tarBadge  stream     tar    preview
      {F::zip,               {"zip"},         "",       "",       S::none,   false, true},
      {F::sevenZip,          {"7z"},          "",       "",       S::none,   false, true},
      {F::rar,               {"rar"},         "",       "",       S::none,   false, true},
      {F::tar,               {"tar"},         "",       "",       S::none,   false, false},
      {F::gzip,              {"gz"},          "GZIP",   "TAR.GZ", S::gzip,   false, true},
      {F::tarGzip,           {"tgz"},         "TAR.GZ", "",       S::gzip,   true,  true},
      {F::bzip2,             {"bz2"},         "",       "",       S::bzip2,  false, false},
      {F::tarBzip2,          {"tbz", "tbz2"}, "",       "",       S::bzip2,  true,  false},
      {F::xz,                {"xz"},          "",       "",       S::xz,     false, false},
      {F::tarXz,             {"txz"},         "",       "",       S::xz,     true,  false},
      {F::zstd,              {"zst"},         "",       "",       S::zstd,   false, false},
      {F::tarZstd,           {"tzst"},        "",       "",       S::zstd,   true,  false},
      {F::lz4,               {"lz4"},         "",       "",       S::lz4,    false, false},
      {F::lzma,              {"lzma"},        "",       "",       S::lzma,   false, false},
      {F::brotli,            {"br"},          "",       "",       S::brotli, false, false},
      {F::jar,               {"jar"},         "",       "",       S::none,   false, false},
      {F::comicBookZip,      {"cbz"},         "",       "",       S::none,   false, false},
      {F::comicBookRar,      {"cbr"},         "",       "",       S::none,   false, false},
      {F::comicBookSevenZip, {"cb7"},         "",       "",       S::none,   false, false},
      {F::diskImage,         {"iso"},         "",       "",       S::none,   false, false},
  }};
}();

// The rows' extensions are read by reference here: GCC 12 takes a copy of one
// in a constant expression for a change to the table.
constexpr std::size_t extensionCount() {
  std::size_t count = 0;
  for (const ArchiveFormatRow& row : formats)
    for (const std::string_view& extension : row.extensions) count += extension.empty() ? 0 : 1;
  return count;
}

// The lower-case extensions (without the dot) of extractable archives: every
// row's, in row order.
inline constexpr auto extractableExtensions = [] {
  std::array<std::string_view, extensionCount()> all{};
  std::size_t at = 0;
  for (const ArchiveFormatRow& row : formats)
    for (const std::string_view& extension : row.extensions)
      if (!extension.empty()) all[at++] = extension;
  return all;
}();

// The row of the path's last extension, lower-cased; null when that names no
// format ("a/B.ZIP" is zip, "x.tar.gz" gzip; "README" and "a.tar.gz.part"
// none).
const ArchiveFormatRow* formatOf(std::string_view path);

// Whether the path's last extension, lower-cased, is that of `format`.
bool hasFormat(std::string_view path, ArchiveFormat format);

// A name that ends in ".tar." and the extension of a bare stream (a stream
// that is not a tar shorthand), in any letter case: that stream's row and the
// name before the suffix ("Backup.TAR.GZ": gzip and "Backup"; ".tar.gz":
// gzip and ""). Rows are tried in order.
struct CompressedTarName {
  const ArchiveFormatRow* stream;
  std::string_view stem;
};
std::optional<CompressedTarName> compressedTarName(std::string_view fileName);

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
