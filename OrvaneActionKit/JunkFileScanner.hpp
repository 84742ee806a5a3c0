#pragma once
// Finds the metadata clutter that file managers, archive tools and Windows
// leave behind (".DS_Store", "._" AppleDouble files and ".AppleDouble"
// folders, "__MACOSX" folders, Windows thumbnail and folder-settings files)
// and reports each with its kind and the disk space it takes. It deletes
// nothing.
//
// The walk never follows a symbolic link, never enters a protected folder
// (the trash, search-index and revision stores), a package (an application
// bundle and the like) or a junk folder, and counts what it cannot read
// instead of failing: only cancellation fails a scan.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/FileURL.hpp"
#include "Platform/Core/RawValue.hpp"

namespace orvane {

enum class JunkFileKind : std::uint8_t { finderMetadata, appleDouble, archiveMetadata, windowsMetadata };

template <>
struct RawValueTable<JunkFileKind> {
  static constexpr std::array<std::string_view, 4> names{"finderMetadata", "appleDouble", "archiveMetadata",
                                                         "windowsMetadata"};
};

struct JunkFileCandidate {
  platform::FileURL url;
  JunkFileKind kind = JunkFileKind::finderMetadata;
  std::int64_t byteCount = 0;  // disk space; for a folder, of everything in it
  bool isDirectory = false;

  // The path of the standardized URL.
  std::string id() const { return url.standardized().path; }
  bool operator==(const JunkFileCandidate&) const = default;
};

// A root that was not walked, and why, in words: the system's reason
// ("No such file or directory", "Permission denied"), or "not a folder",
// "a symbolic link (links are not followed)", "a package (packages are not
// entered)".
struct JunkFileSkippedRoot {
  platform::FileURL url;
  std::string reason;
  bool operator==(const JunkFileSkippedRoot&) const = default;
};

struct JunkFileScanReport {
  std::vector<JunkFileCandidate> candidates;  // in Finder's order of their paths
  std::int64_t inaccessibleItemCount = 0;     // items met but not readable
  std::int64_t skippedRootCount = 0;          // roots that were not walked
  std::vector<JunkFileSkippedRoot> skippedRoots;  // those roots, in the order tried
  bool operator==(const JunkFileScanReport&) const = default;
};

// How far a scan has got; reported once per folder walked.
struct JunkFileScanProgress {
  std::int64_t foldersVisited = 0;
  std::int64_t candidateCount = 0;
  std::int64_t byteCount = 0;
};

namespace JunkFileScanner {

// The kind in words for a person ("Finder metadata"); rawValue() is the
// identifier that JSON carries.
std::string_view kindDescription(JunkFileKind kind);

// ".DS_Store" exactly; any "._" name; "thumbs.db", "ehthumbs.db",
// "desktop.ini" in any case. Otherwise absent.
std::optional<JunkFileKind> kindForFileName(std::string_view name);
// ".AppleDouble" and "__MACOSX", exactly.
std::optional<JunkFileKind> kindForDirectoryName(std::string_view name);

// Walks the folders `roots` (nested and repeated roots are walked once; a root
// that is missing, unreadable, not a folder, a symbolic link or a package is
// counted as skipped, and listed with the reason). Throws platform::CancellationError, with no partial
// report, once `stop` is requested.
JunkFileScanReport scan(const std::vector<platform::FileURL>& roots, std::stop_token stop = {},
                        const std::function<void(const JunkFileScanProgress&)>& onProgress = {});

}  // namespace JunkFileScanner

}  // namespace orvane

template <>
struct std::hash<orvane::JunkFileCandidate> {
  std::size_t operator()(const orvane::JunkFileCandidate& c) const noexcept;
};
