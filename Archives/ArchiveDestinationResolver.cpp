/*
 * Picks the folder an extraction is published in and, separately, finds an unused name beside a
 * proposed path. The name search numbers candidates built from the proposed stem and extension,
 * testing each against the caller's set of keys and then against the disk. The set carries state
 * from one call to the next. Nothing is created here, so a name found free can still be taken
 * before it is used.
 */
#include "Archives/ArchiveDestinationResolver.hpp"

#include "Platform/Core/Path.hpp"
#include "Platform/Core/Text.hpp"

namespace orvane::ArchiveDestinationResolver {

namespace path = platform::path;
using platform::FileURL;

std::optional<FileURL> extractionBase(ArchiveDestinationPreset preset, const FileURL& archiveURL,
                                      const std::optional<std::string>& customPath,
                                      const platform::FileOperations& fileManager) {
  switch (preset) {
    case ArchiveDestinationPreset::sameFolder:
    case ArchiveDestinationPreset::newFolderNextToArchive:
      return FileURL::fileURL(path::deletingLastComponent(archiveURL.path), true);
    case ArchiveDestinationPreset::downloads:
      if (auto downloads = fileManager.downloadsDirectory()) return FileURL::fileURL(*downloads, true);
      return std::nullopt;
    case ArchiveDestinationPreset::custom:
      // A custom folder that is absent, empty or not on disk gives no result instead of falling
      // back to another folder, so the caller has to handle the absence.
      if (!customPath || customPath->empty() || !fileManager.directoryExists(*customPath)) return std::nullopt;
      return FileURL::fileURL(*customPath, true);
  }
  return std::nullopt;
}

// Composition comes first, then case, so an accented letter stored as one character or as a letter
// plus accent ends in one key.
std::string reservationKey(std::string_view name) { return platform::text::lowercased(platform::text::nfc(name)); }

FileURL availableURL(const FileURL& proposed, std::set<std::string>& reserved,
                     const platform::FileOperations& fileManager) {
  const std::string folder = path::deletingLastComponent(proposed.path);
  const std::string_view name = path::lastComponent(proposed.path);
  const std::string extension(path::extension(name));
  const std::string stem = path::deletingExtension(name);
  // For "report.pdf" the candidates are "report.pdf", "report 2.pdf", "report 3.pdf"; the loop has
  // no upper bound and ends only at a free name.
  for (std::uint64_t n = 1;; ++n) {
    std::string candidate = n == 1 ? stem : stem + " " + std::to_string(n);
    if (!extension.empty()) candidate += "." + extension;
    std::string key = reservationKey(candidate);
    const std::string candidatePath = path::appendingComponent(folder, candidate);
    if (reserved.count(key) == 0 && !fileManager.itemExists(candidatePath)) {
      reserved.insert(std::move(key));
      return FileURL::fileURL(candidatePath, proposed.isDirectory);
    }
  }
}

}  // namespace orvane::ArchiveDestinationResolver
