/*
 * Turns a requested name into one file name component: the archive rule refuses an unusable name
 * by returning nothing, while the folder rule repairs it and always returns a name.
 */
#include "Archives/ArchiveServiceNaming_p.hpp"

#include "Platform/Core/Characters.hpp"
#include "Platform/Core/TextScanning.hpp"

namespace orvane::archivenaming {

std::optional<std::string> archiveFileName(std::string_view archiveName, std::string_view extension) {
  if (archiveName.empty() || archiveName == "." || archiveName == "..") return std::nullopt;
  if (archiveName.find('/') != std::string_view::npos || archiveName.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::string fileName = std::string(archiveName) + "." + std::string(extension);
  // The limit counts the dot and extension too: with "zip", a 251-byte name makes 255 bytes and
  // passes, one of 252 is refused.
  if (fileName.size() >= 256) return std::nullopt;
  return fileName;
}

std::string sanitizedOutputFolderName(std::string_view requested) {
  std::string name(platform::text::trimmed(requested));
  for (char& c : name)
    if (c == '/' || c == ':' || c == '\0') c = '-';
  // Tested after the replacement, so a lone "/" has become "-" and is kept.
  if (name.empty() || name == "." || name == "..") return std::string(fallbackMergedFolderName);
  // Whole characters only, as many as both limits allow.
  std::size_t length = 0;
  std::size_t characters = 0;
  for (std::size_t end : platform::text::characterEnds(name)) {
    // Each end is a byte offset, so 100 three-byte characters stop at 80: the next would end at
    // 243.
    if (characters == maximumMergedFolderNameCharacters || end > maximumMergedFolderNameBytes) break;
    length = end;
    ++characters;
  }
  // Only a single character longer than the byte limit leaves nothing.
  if (length == 0) return std::string(fallbackMergedFolderName);
  name.resize(length);
  return name;
}

}  // namespace orvane::archivenaming
