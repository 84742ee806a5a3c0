/*
 * Fixes the text of a preview failure when the error is built: a factory picks the kind, and the
 * private constructor hands the description to the base class and keeps kind and detail for
 * comparison.
 */
#include "Archives/ArchivePreviewError.hpp"

namespace orvane {
namespace {

constexpr const char* unreadableText = "Orvane could not read this archive.";
constexpr const char* toolUnavailableText = "Orvane's archive preview engine is missing. Reinstall Orvane and try again.";
constexpr const char* timedOutText = "This archive took too long to inspect safely.";

std::string describe(ArchivePreviewError::Kind kind, const std::string& detail) {
  switch (kind) {
    // Only this kind lets the detail through; an empty one gives way to the fixed sentence, so the
    // message is not blank.
    case ArchivePreviewError::Kind::unreadableArchive: return detail.empty() ? unreadableText : detail;
    case ArchivePreviewError::Kind::archiveToolUnavailable: return toolUnavailableText;
    case ArchivePreviewError::Kind::timedOut: return timedOutText;
  }
  return unreadableText;
}

}  // namespace

// The base is initialized before the members, so the description reads the detail before it is
// moved from.
ArchivePreviewError::ArchivePreviewError(Kind kind, std::string detail)
    : Error(describe(kind, detail)), kind_(kind), detail_(std::move(detail)) {}

ArchivePreviewError ArchivePreviewError::unreadableArchive(std::string message) {
  return {Kind::unreadableArchive, std::move(message)};
}
ArchivePreviewError ArchivePreviewError::archiveToolUnavailable() { return {Kind::archiveToolUnavailable, {}}; }
ArchivePreviewError ArchivePreviewError::timedOut() { return {Kind::timedOut, {}}; }

}  // namespace orvane
