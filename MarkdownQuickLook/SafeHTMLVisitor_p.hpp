#pragma once
// Renders a Markdown document tree into safe HTML: raw HTML shown as code,
// links only to fragments and web or mail addresses, images only as "cid:"
// references to files beside the document. Private to the Markdown kit.
#include <map>
#include <string>
#include <vector>

#include "MarkdownQuickLook/MarkdownPreviewRenderer.hpp"
#include "MarkdownQuickLook/MarkdownDocument_p.hpp"

namespace orvane {

struct SafeHTMLVisitor {
  std::vector<MarkdownPreviewAttachment> attachments;
  std::map<std::string, long> headingCounts;

  // Appends the HTML of `node` and its subtree to `out`.
  void render(const MarkdownDocument& document, MarkdownDocument::NodeID node, std::string& out);
};

// The rules the visitor applies, exposed for tests.
namespace SafeHTMLRules {
bool isAllowedLinkDestination(std::string_view destination);
bool passesRelativeSourceTest(std::string_view source);
// " class=\"language-...\"" or empty.
std::string languageAttribute(std::string_view info);
// The heading's base identifier before counting.
std::string headingSlug(std::string_view plainText);
}  // namespace SafeHTMLRules

}  // namespace orvane
