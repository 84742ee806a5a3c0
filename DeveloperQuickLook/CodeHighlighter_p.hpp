#pragma once
// Light highlighting of one line of code: strings, a fixed set of keywords
// and numbers, in one pass with no backtracking. Everything else is escaped.
#include <string>
#include <string_view>

namespace orvane::DeveloperPreviewRenderer {

// Appends the highlighted HTML of `line` (UTF-8, no line end) to `out`.
void appendHighlightedLine(std::string& out, std::string_view line);

}  // namespace orvane::DeveloperPreviewRenderer
