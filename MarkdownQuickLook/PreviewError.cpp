/*
 * Builds the preview's two errors, each pairing a kind and a limit with finished user-facing text.
 */
#include "MarkdownQuickLook/PreviewError.hpp"

#include <string>

namespace orvane {
namespace {

constexpr std::int64_t bytesPerMegabyte = 1'048'576;
constexpr const char* tooLargeStart = "This Markdown file is larger than the ";
constexpr const char* tooLargeEnd = " MB preview limit.";
constexpr const char* unsupportedEncodingMessage = "Orvane could not read the text encoding of this Markdown file.";

}  // namespace

// The limit is kept in bytes but shown in whole megabytes, rounded down: 12,582,912 bytes reads as
// "12 MB".
PreviewError PreviewError::fileTooLarge(std::int64_t limit) {
  return PreviewError(Kind::fileTooLarge, limit,
                      tooLargeStart + std::to_string(limit / bytesPerMegabyte) + tooLargeEnd);
}

PreviewError PreviewError::unsupportedEncoding() {
  return PreviewError(Kind::unsupportedEncoding, 0, unsupportedEncodingMessage);
}

}  // namespace orvane
