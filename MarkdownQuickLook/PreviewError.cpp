#include "MarkdownQuickLook/PreviewError.hpp"

#include <string>

namespace orvane {
namespace {

constexpr std::int64_t kBytesPerMegabyte = 1'048'576;
constexpr const char* kTooLargeStart = "This Markdown file is larger than the ";
constexpr const char* kTooLargeEnd = " MB preview limit.";
constexpr const char* kUnsupportedEncoding = "Orvane could not read the text encoding of this Markdown file.";

}  // namespace

PreviewError PreviewError::fileTooLarge(std::int64_t limit) {
  return PreviewError(Kind::fileTooLarge, limit,
                      kTooLargeStart + std::to_string(limit / kBytesPerMegabyte) + kTooLargeEnd);
}

PreviewError PreviewError::unsupportedEncoding() { return PreviewError(Kind::unsupportedEncoding, 0, kUnsupportedEncoding); }

}  // namespace orvane
