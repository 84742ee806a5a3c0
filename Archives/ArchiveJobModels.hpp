#pragma once
// The vocabulary the archive service and its engine share: the formats a new
// archive can take, what an inspection found, the requests and results of the
// three jobs (extract, compress, merge a multi-part download) and the phases
// a job reports. Plain values without invariants: the service checks them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvaneActionKit/ArchiveCatalog.hpp"
#include "Platform/Core/FileURL.hpp"
#include "Platform/Core/Json.hpp"
#include "Platform/Core/RawValue.hpp"

namespace orvane {

enum class ArchiveCreationFormat : std::uint8_t { zip, sevenZip };

template <>
struct RawValueTable<ArchiveCreationFormat> {
  static constexpr std::array<std::string_view, 2> names{"zip", "7z"};
};

// "zip" and "7z": the extension a new archive's name gets.
constexpr std::string_view fileExtension(ArchiveCreationFormat format) { return rawValue(format); }
// "ZIP" and "7Z".
constexpr std::string_view displayName(ArchiveCreationFormat format) {
  return format == ArchiveCreationFormat::zip ? "ZIP" : "7Z";
}

// JSON form: the name string; an unknown one fails to decode.
platform::json::Json toJSON(ArchiveCreationFormat format);
ArchiveCreationFormat archiveCreationFormatFromJSON(const platform::json::Json& value);

struct ArchiveInspection {
  std::int64_t entryCount = 0;
  std::int64_t totalUncompressedBytes = 0;  // the sum of the stated entry sizes
  bool needsPassword = false;
  bool operator==(const ArchiveInspection&) const = default;
};

struct ArchiveExtractionRequest {
  platform::FileURL archiveURL;
  platform::FileURL destinationBase;  // the folder the result is published in
  ArchiveCollisionPolicy collisionPolicy;
  bool alwaysWrapInFolder;
  std::optional<std::string> password;
};

struct ArchiveCompressionRequest {
  std::vector<platform::FileURL> itemURLs;
  platform::FileURL destinationDirectory;
  std::string archiveName;
  ArchiveCreationFormat format;
  std::optional<std::string> password;
};

struct ArchiveExtractionResult {
  std::vector<platform::FileURL> publishedURLs;
  bool operator==(const ArchiveExtractionResult&) const = default;
};

struct DriveZIPMergeRequest {
  std::vector<platform::FileURL> archiveURLs;  // the parts
  platform::FileURL destinationDirectory;
  std::string outputFolderName;
  std::optional<std::string> password;
};

struct DriveZIPMergeResult {
  platform::FileURL publishedFolderURL;
  bool operator==(const DriveZIPMergeResult&) const = default;
};

// Where a job stands. Only `running` carries a value, the fraction done
// (0 to 1); two running phases are equal when their fractions are equal as
// doubles, so one with a NaN fraction equals nothing.
struct ArchiveJobPhase {
  enum class Kind : std::uint8_t { preparing, materializing, inspecting, running, publishing };
  Kind kind = Kind::preparing;
  double fraction = 0;  // meaningful for `running` only

  static constexpr ArchiveJobPhase preparing() { return {Kind::preparing}; }
  static constexpr ArchiveJobPhase materializing() { return {Kind::materializing}; }
  static constexpr ArchiveJobPhase inspecting() { return {Kind::inspecting}; }
  static constexpr ArchiveJobPhase running(double fraction) { return {Kind::running, fraction}; }
  static constexpr ArchiveJobPhase publishing() { return {Kind::publishing}; }

  constexpr bool operator==(const ArchiveJobPhase& other) const {
    return kind == other.kind && (kind != Kind::running || fraction == other.fraction);
  }
};

}  // namespace orvane
