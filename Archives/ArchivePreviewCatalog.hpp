#pragma once
// The table of contents an archive preview lists: its entries in archive
// order, and whether the list is cut short or hidden by encryption.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct ArchivePreviewEntry {
  std::string path;  // the name as listed, cleaned; never empty
  bool isDirectory = false;
  std::optional<std::int64_t> uncompressedSize;
  std::optional<std::int64_t> compressedSize;  // the in-process reader never states it
  std::optional<std::string> modifiedAt;       // ISO 8601 in UTC, e.g. 2024-03-05T14:07:09Z
  std::optional<std::string> method;           // the in-process reader never states it
  bool isEncrypted = false;

  bool operator==(const ArchivePreviewEntry&) const = default;
};

struct ArchivePreviewCatalog {
  std::vector<ArchivePreviewEntry> entries;
  bool isTruncated = false;          // at least one more entry existed but is not listed
  bool hasEncryptedEntries = false;
  bool hasEncryptedHeaders = false;  // the names themselves are encrypted

  bool operator==(const ArchivePreviewCatalog&) const = default;
};

}  // namespace orvane
