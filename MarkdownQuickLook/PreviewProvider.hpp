#pragma once
// The Markdown and archive preview: a file whose extension the archive
// reader supports is listed as an archive; any other file is read as
// Markdown (at most 12 MiB), rendered as a safe page, and answered with the
// local images it refers to as attachments.
#include "Platform/HostUI/QuickLook.hpp"

namespace orvane {

class PreviewProvider : public platform::QLPreviewProvider {
 public:
  PreviewProvider() = default;

  platform::QLPreviewReply providePreview(const platform::QLFilePreviewRequest& request) override;

  static constexpr std::int64_t maximumMarkdownBytes = platform::maximumPreviewFileBytes;
  static constexpr platform::PreviewContentSize contentSize{900, 720};
};

}  // namespace orvane
