/*
 * Renders the whole page before replying, then hands the HTML over through the reply's callback.
 * An error thrown by the renderer leaves providePreview before any reply exists.
 */
#include "DeveloperQuickLook/DeveloperPreviewProvider.hpp"

#include <memory>

#include "DeveloperQuickLook/DeveloperPreviewRenderer.hpp"
#include "Platform/Files/SecurityScope.hpp"

namespace orvane {

platform::QLPreviewReply DeveloperPreviewProvider::providePreview(const platform::QLFilePreviewRequest& request) {
  DeveloperPreviewDocument document;
  {
    // Held only while the file is read; the document is declared outside so that it outlives this
    // scope.
    platform::SecurityScopedAccess access(request.fileURL);
    document = DeveloperPreviewRenderer::render(request.fileURL);
  }
  auto page = std::make_shared<std::string>(std::move(document.html));
  platform::QLPreviewReply reply(std::string(platform::htmlContentType), contentSize,
                                 [page](platform::QLPreviewReply& self) {
                                   self.stringEncoding = platform::StringEncoding::utf8;
                                   // Moves the text out, so the callback yields the page once.
                                   return std::move(*page);
                                 });
  reply.title = std::move(document.title);
  return reply;
}

}  // namespace orvane
