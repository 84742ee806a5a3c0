#pragma once
// The developer preview's provider: renders the requested file and answers
// with one HTML page, or fails with the renderer's error.
#include "Platform/HostUI/QuickLook.hpp"

namespace orvane {

class DeveloperPreviewProvider final : public platform::QLPreviewProvider {
 public:
  static constexpr platform::PreviewContentSize contentSize{940, 740};

  platform::QLPreviewReply providePreview(const platform::QLFilePreviewRequest& request) override;
};

}  // namespace orvane
