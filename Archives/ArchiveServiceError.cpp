/*
 * Builds the errors of the archive jobs together with the text each one shows. Each static
 * function packs its details into the same constructor arguments, filling the text, the optional
 * message and the two numbers as its kind needs and leaving the rest empty or 0. The constructor
 * has describe() turn them into the message once, so the wording is fixed when the error is
 * created.
 */
#include "Archives/ArchiveServiceError.hpp"

#include "Platform/Core/ByteCountText.hpp"
#include "Platform/Core/FormattedText.hpp"
#include "Platform/HostUI/Bundle.hpp"

namespace orvane {
namespace {

using Kind = ArchiveServiceError::Kind;

// The running application's strings, keyed by the English text, formatted
// with the payload.
std::string localized(std::string_view english, const std::vector<std::string>& arguments = {}) {
  // The lookup has to come before the formatting: the key is the English text with its
  // placeholders still unfilled, and a filled-in text would match no entry.
  return platform::text::formatted(platform::Bundle::main().localizedString(english), arguments);
}

std::string bytes(std::int64_t count) { return platform::bytecount::fileStyle(count); }

// The meaning of `first` depends on the kind: a byte count, an entry count or an exit status. Only
// the byte counts go through bytes(); the others are printed as plain numbers.
std::string describe(Kind kind, const std::string& text, const std::optional<std::string>& engineMessage,
                     std::int64_t first, std::int64_t second) {
  using E = ArchiveServiceError;
  switch (kind) {
    case Kind::sourceStillDownloading: return localized(E::sourceStillDownloadingFormat, {text});
    case Kind::invalidArchiveName: return localized(E::invalidArchiveNameFormat, {text});
    case Kind::insufficientDiskSpace: return localized(E::insufficientDiskSpaceFormat, {bytes(first), bytes(second)});
    case Kind::unsafeArchiveContent: return localized(E::unsafeArchiveContentFormat, {text});
    case Kind::tooManyEntries: return localized(E::tooManyEntriesFormat, {std::to_string(first)});
    case Kind::extractedDataTooLarge: return localized(E::extractedDataTooLargeFormat, {bytes(first)});
    case Kind::engineFailure:
      // An empty message counts as absent, so engineFailure(2, "") reads "The archive tool failed
      // (exit code 2)." in English instead of showing nothing.
      if (engineMessage && !engineMessage->empty()) return *engineMessage;
      return localized(E::engineFailureFormat, {std::to_string(first)});
    case Kind::destinationUnwritable: return localized(E::destinationUnwritableFormat, {text});
    case Kind::archiveToolUnavailable: return localized(E::archiveToolUnavailableText);
    case Kind::sourcesNotInSameFolder: return localized(E::sourcesNotInSameFolderText);
    case Kind::passwordRequired: return localized(E::passwordRequiredText);
    case Kind::wrongPassword: return localized(E::wrongPasswordText);
    case Kind::archiveMetadataTooLarge: return localized(E::archiveMetadataTooLargeText);
    case Kind::nothingExtracted: return localized(E::nothingExtractedText);
    case Kind::cancelled: return localized(E::cancelledText);
  }
  // Reached only by a value outside the enumerators, since each of them returns inside the switch.
  return localized(E::engineFailureFormat, {std::to_string(first)});
}

}  // namespace

// The base class is initialized before the members, so describe() reads `text` and `engineMessage`
// while they are still whole; the moves into the members come after it.
ArchiveServiceError::ArchiveServiceError(Kind kind, std::string text, std::optional<std::string> engineMessage,
                                         std::int64_t first, std::int64_t second)
    : Error(describe(kind, text, engineMessage, first, second)),
      kind_(kind),
      text_(std::move(text)),
      engineMessage_(std::move(engineMessage)),
      first_(first),
      second_(second) {}

ArchiveServiceError ArchiveServiceError::sourceStillDownloading(std::string name) {
  return {Kind::sourceStillDownloading, std::move(name), std::nullopt, 0, 0};
}
ArchiveServiceError ArchiveServiceError::invalidArchiveName(std::string name) {
  return {Kind::invalidArchiveName, std::move(name), std::nullopt, 0, 0};
}
// The needed amount goes first and the available one second, matching both the order of the
// placeholders in the format and the accessors that read them back.
ArchiveServiceError ArchiveServiceError::insufficientDiskSpace(std::int64_t neededBytes, std::int64_t availableBytes) {
  return {Kind::insufficientDiskSpace, {}, std::nullopt, neededBytes, availableBytes};
}
ArchiveServiceError ArchiveServiceError::unsafeArchiveContent(std::string detail) {
  return {Kind::unsafeArchiveContent, std::move(detail), std::nullopt, 0, 0};
}
ArchiveServiceError ArchiveServiceError::tooManyEntries(std::int64_t count) {
  return {Kind::tooManyEntries, {}, std::nullopt, count, 0};
}
ArchiveServiceError ArchiveServiceError::extractedDataTooLarge(std::int64_t limitBytes) {
  return {Kind::extractedDataTooLarge, {}, std::nullopt, limitBytes, 0};
}
// The status is widened into the first number, and exitStatus() narrows it back without loss. It
// is kept even when a message takes its place in the text.
ArchiveServiceError ArchiveServiceError::engineFailure(std::int32_t status, std::optional<std::string> message) {
  return {Kind::engineFailure, {}, std::move(message), status, 0};
}
ArchiveServiceError ArchiveServiceError::destinationUnwritable(std::string path) {
  return {Kind::destinationUnwritable, std::move(path), std::nullopt, 0, 0};
}
ArchiveServiceError ArchiveServiceError::archiveToolUnavailable() { return {Kind::archiveToolUnavailable, {}, {}, 0, 0}; }
ArchiveServiceError ArchiveServiceError::sourcesNotInSameFolder() { return {Kind::sourcesNotInSameFolder, {}, {}, 0, 0}; }
ArchiveServiceError ArchiveServiceError::passwordRequired() { return {Kind::passwordRequired, {}, {}, 0, 0}; }
ArchiveServiceError ArchiveServiceError::wrongPassword() { return {Kind::wrongPassword, {}, {}, 0, 0}; }
ArchiveServiceError ArchiveServiceError::archiveMetadataTooLarge() {
  return {Kind::archiveMetadataTooLarge, {}, {}, 0, 0};
}
ArchiveServiceError ArchiveServiceError::nothingExtracted() { return {Kind::nothingExtracted, {}, {}, 0, 0}; }
ArchiveServiceError ArchiveServiceError::cancelled() { return {Kind::cancelled, {}, {}, 0, 0}; }

}  // namespace orvane
