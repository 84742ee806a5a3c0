#pragma once
// Turns a Markdown file's text into one self-contained, script-free HTML page
// for the preview, with the local images the page refers to as "cid:"
// attachments. Pure: reads no file, keeps no state, cannot fail.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/HostUI/QuickLook.hpp"

namespace orvane {

struct MarkdownPreviewAttachment {
  std::string identifier;    // "orvane-image-" + 1-based position
  std::string relativePath;  // the image source exactly as written

  friend bool operator==(const MarkdownPreviewAttachment&, const MarkdownPreviewAttachment&) = default;
};

struct MarkdownPreview {
  std::string html;
  std::vector<MarkdownPreviewAttachment> attachments;

  friend bool operator==(const MarkdownPreview&, const MarkdownPreview&) = default;
};

namespace MarkdownPreviewRenderer {

// The largest file the preview renders (the provider enforces it).
inline constexpr std::int64_t maximumInputBytes = platform::maximumPreviewFileBytes;

MarkdownPreview render(std::string_view source, std::string_view fileName);

}  // namespace MarkdownPreviewRenderer
}  // namespace orvane
