#include "OrvaneActionKit/ArchiveCatalog.hpp"

#include <algorithm>

#include "Platform/Path.hpp"
#include "Platform/Text.hpp"

namespace orvane {

namespace json = platform::json;

namespace {
// Tried in this order; the first that matches wins.
constexpr std::array<std::string_view, 7> compoundSuffixes{".tar.gz",   ".tar.bz2",  ".tar.xz", ".tar.zst",
                                                           ".tar.lz4", ".tar.lzma", ".tar.br"};
}  // namespace

bool ArchiveCatalog::isArchivePath(std::string_view path) {
  const std::string extension = platform::text::lowercased(platform::path::extension(path));
  return std::ranges::find(extractableExtensions, extension) != extractableExtensions.end();
}

std::string ArchiveCatalog::archiveStem(std::string_view fileName) {
  // The suffixes are ASCII, so they are cut from the name's end in whatever
  // letter case the name spells them.
  for (std::string_view suffix : compoundSuffixes) {
    if (fileName.size() >= suffix.size() &&
        platform::text::lowercased(fileName.substr(fileName.size() - suffix.size())) == suffix)
      return std::string(fileName.substr(0, fileName.size() - suffix.size()));
  }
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
