#pragma once
// Turns the images a Markdown page refers to into reply attachments, after
// checking each one's place (inside the document's folder, also through
// symbolic links and against a file swapped after the check), kind (a regular
// file of an image type, readable as an image) and size.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "MarkdownQuickLook/MarkdownPreviewRenderer.hpp"
#include "Platform/HostUI/QuickLook.hpp"

namespace orvane {

struct MarkdownAttachmentLimits {
  std::size_t maximumExamined = 40;
  std::int64_t maximumFileBytes = 20'971'520;
  std::int64_t totalBudgetBytes = 100'663'296;
  std::int64_t maximumPixels = 50'000'000;
};

// The delivered attachments by identifier; `markdownPath` is the document's path.
std::map<std::string, platform::QLPreviewReplyAttachment> resolveMarkdownAttachments(
    const std::vector<MarkdownPreviewAttachment>& attachments, const std::string& markdownPath,
    const MarkdownAttachmentLimits& limits = {});

}  // namespace orvane
