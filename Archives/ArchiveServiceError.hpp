#pragma once
// The one error of the archive service and its engine. Each case carries the
// details its text needs; the fixed texts are looked up in the running
// application's strings with the English text as the key, then formatted
// (byte counts in the file style). An engine failure with a message of its
// own shows that message as it is.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Core/Error.hpp"

namespace orvane {

class ArchiveServiceError : public Error {
 public:
  enum class Kind : std::uint8_t {
    sourceStillDownloading,
    invalidArchiveName,
    insufficientDiskSpace,
    unsafeArchiveContent,
    tooManyEntries,
    extractedDataTooLarge,
    engineFailure,
    destinationUnwritable,
    archiveToolUnavailable,
    sourcesNotInSameFolder,
    passwordRequired,
    wrongPassword,
    archiveMetadataTooLarge,
    nothingExtracted,
    cancelled,
  };

  static constexpr std::string_view sourceStillDownloadingFormat =
      "%@ has not finished downloading from iCloud. Check your network connection and try again.";
  static constexpr std::string_view invalidArchiveNameFormat = "\u201C%@\u201D is not a valid archive name.";
  static constexpr std::string_view insufficientDiskSpaceFormat =
      "Not enough free disk space: about %@ is needed but only %@ is available.";
  static constexpr std::string_view unsafeArchiveContentFormat =
      "The archive contains unsafe content and was not extracted (%@).";
  static constexpr std::string_view tooManyEntriesFormat =
      "The archive contains too many items to extract safely (%d).";
  static constexpr std::string_view extractedDataTooLargeFormat =
      "Extraction stopped because the archive expanded beyond the safety limit (%@).";
  static constexpr std::string_view engineFailureFormat = "The archive tool failed (exit code %d).";
  static constexpr std::string_view destinationUnwritableFormat = "The destination folder is not writable (%@).";
  static constexpr std::string_view archiveToolUnavailableText =
      "Orvane's built-in archive engine is missing or cannot be executed. Reinstall Orvane and try again.";
  static constexpr std::string_view sourcesNotInSameFolderText =
      "All selected items must be in the same folder to compress them together.";
  static constexpr std::string_view passwordRequiredText =
      "This archive is password-protected. Enter the password to extract it.";
  static constexpr std::string_view wrongPasswordText = "The password is incorrect.";
  static constexpr std::string_view archiveMetadataTooLargeText = "The archive metadata is too large to inspect safely.";
  static constexpr std::string_view nothingExtractedText = "The archive produced no files. It may be empty or corrupted.";
  static constexpr std::string_view cancelledText = "The operation was cancelled.";

  static ArchiveServiceError sourceStillDownloading(std::string name);
  static ArchiveServiceError invalidArchiveName(std::string name);
  static ArchiveServiceError insufficientDiskSpace(std::int64_t neededBytes, std::int64_t availableBytes);
  static ArchiveServiceError unsafeArchiveContent(std::string detail);
  static ArchiveServiceError tooManyEntries(std::int64_t count);
  static ArchiveServiceError extractedDataTooLarge(std::int64_t limitBytes);
  static ArchiveServiceError engineFailure(std::int32_t status, std::optional<std::string> message);
  static ArchiveServiceError destinationUnwritable(std::string path);
  static ArchiveServiceError archiveToolUnavailable();
  static ArchiveServiceError sourcesNotInSameFolder();
  static ArchiveServiceError passwordRequired();
  static ArchiveServiceError wrongPassword();
  static ArchiveServiceError archiveMetadataTooLarge();
  static ArchiveServiceError nothingExtracted();
  static ArchiveServiceError cancelled();

  Kind kind() const noexcept { return kind_; }
  // The name, detail or path of the cases that carry a text; empty otherwise.
  const std::string& text() const noexcept { return text_; }
  // The message of `engineFailure`, possibly absent.
  const std::optional<std::string>& engineMessage() const noexcept { return engineMessage_; }
  // The numbers of the cases that carry one; 0 for the others.
  std::int64_t neededBytes() const noexcept { return first_; }
  std::int64_t availableBytes() const noexcept { return second_; }
  std::int64_t count() const noexcept { return first_; }
  std::int64_t limitBytes() const noexcept { return first_; }
  std::int32_t exitStatus() const noexcept { return static_cast<std::int32_t>(first_); }

  // The user-facing text; never empty for a fixed case. Same as what().
  const std::string& errorDescription() const noexcept { return message(); }

  // Same case and payload; the engine message compared as an optional text.
  bool operator==(const ArchiveServiceError& other) const {
    return kind_ == other.kind_ && text_ == other.text_ && engineMessage_ == other.engineMessage_ &&
           first_ == other.first_ && second_ == other.second_;
  }

 private:
  ArchiveServiceError(Kind kind, std::string text, std::optional<std::string> engineMessage, std::int64_t first,
                      std::int64_t second);
  Kind kind_;
  std::string text_;
  std::optional<std::string> engineMessage_;
  std::int64_t first_;
  std::int64_t second_;
};

}  // namespace orvane
