#include "OrvaneActionKit/ArchiveCatalog.hpp"

#include <algorithm>

#include "Platform/Core/Path.hpp"
#include "Platform/Core/Text.hpp"

namespace orvane {

namespace json = platform::json;

namespace {

constexpr bool isLowerCaseExtension(std::string_view extension) {
  if (extension.empty()) return false;
  for (char c : extension)
    if (c == '.' || (c >= 'A' && c <= 'Z')) return false;
  return true;
}

// A lookup lower-cases the name's extension and takes the first row that
// lists it: an upper-case or repeated extension would never be found.
constexpr bool extensionsAreDistinctAndLowerCase() {
  const auto& all = ArchiveCatalog::extractableExtensions;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!isLowerCaseExtension(all[i])) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (all[j] == all[i]) return false;
  }
  for (const ArchiveFormatRow& row : ArchiveCatalog::formats)
    if (row.extensions[0].empty()) return false;
  return true;
}

// A tar shorthand unpacks in two passes, the first of them a stream's; the
// badge of a compressed tar named ".tar." and an extension belongs to a bare
// stream, the only rows such a name is looked up in.
constexpr bool streamColumnsAgree() {
  for (const ArchiveFormatRow& row : ArchiveCatalog::formats) {
    if (row.tarShorthand && row.stream == ArchiveStream::none) return false;
    if (!row.tarBadge.empty() && (row.stream == ArchiveStream::none || row.tarShorthand)) return false;
  }
  return true;
}

static_assert(rowsFollowCases(ArchiveCatalog::formats, &ArchiveFormatRow::format,
                              static_cast<std::size_t>(ArchiveFormat::diskImage) + 1),
              "one row per format, in format order");
static_assert(extensionsAreDistinctAndLowerCase(), "an extension is lower-case, without a dot, in one row only");
static_assert(streamColumnsAgree(), "a tar shorthand is a stream; a tar badge is a bare stream's");

constexpr std::string_view tarInfix = ".tar.";

}  // namespace

const ArchiveFormatRow* ArchiveCatalog::formatOf(std::string_view path) {
  const std::string extension = platform::text::lowercased(platform::path::extension(path));
  if (extension.empty()) return nullptr;
  for (const ArchiveFormatRow& row : formats)
    if (std::ranges::find(row.extensions, extension) != row.extensions.end()) return &row;
  return nullptr;
}

bool ArchiveCatalog::hasFormat(std::string_view path, ArchiveFormat format) {
  const ArchiveFormatRow* row = formatOf(path);
  return row != nullptr && row->format == format;
}

bool ArchiveCatalog::isArchivePath(std::string_view path) { return formatOf(path) != nullptr; }

std::optional<ArchiveCatalog::CompressedTarName> ArchiveCatalog::compressedTarName(std::string_view fileName) {
  // The suffixes are ASCII, so they are cut from the name's end in whatever
  // letter case the name spells them.
  for (const ArchiveFormatRow& row : formats) {
    if (row.stream == ArchiveStream::none || row.tarShorthand) continue;
    for (std::string_view extension : row.extensions) {
      const std::size_t suffixSize = tarInfix.size() + extension.size();
      if (extension.empty() || fileName.size() < suffixSize) continue;
      const std::string suffix = platform::text::lowercased(fileName.substr(fileName.size() - suffixSize));
      if (suffix.starts_with(tarInfix) && suffix.ends_with(extension))
        return CompressedTarName{&row, fileName.substr(0, fileName.size() - suffixSize)};
    }
  }
  return std::nullopt;
}

std::string ArchiveCatalog::archiveStem(std::string_view fileName) {
  if (const auto compressedTar = compressedTarName(fileName)) return std::string(compressedTar->stem);
  std::string stripped = platform::path::deletingExtension(fileName);
  if (!stripped.empty()) return stripped;
  return std::string(fileName);
}

json::Json toJSON(ArchiveDestinationPreset preset) { return std::string(rawValue(preset)); }
json::Json toJSON(ArchiveCollisionPolicy policy) { return std::string(rawValue(policy)); }

ArchiveDestinationPreset archiveDestinationPresetFromJSON(const json::Json& value) {
  return json::named(value, fromRawValue<ArchiveDestinationPreset>, "ArchiveDestinationPreset");
}

ArchiveCollisionPolicy archiveCollisionPolicyFromJSON(const json::Json& value) {
  return json::named(value, fromRawValue<ArchiveCollisionPolicy>, "ArchiveCollisionPolicy");
}

}  // namespace orvane
