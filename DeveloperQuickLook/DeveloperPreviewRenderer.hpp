#pragma once
// The developer-file pages: JSON trees, CSV and TSV tables, logs, YAML and
// TOML listings, numbered code, SQLite schemas with sample rows, and font
// specimens. Pure operations apart from reading the one file they are given.
#include <string>
#include <string_view>

#include "DeveloperQuickLook/DeveloperPageFrame.hpp"
#include "DeveloperQuickLook/DeveloperPreviewDocument.hpp"
#include "DeveloperQuickLook/RenderError.hpp"

namespace orvane::DeveloperPreviewRenderer {

// Chooses the page by the file's extension. Throws RenderError, or the
// platform's FileError when the file cannot be looked up or read.
DeveloperPreviewDocument render(const std::string& fileURL);

// The JSON tree page. Throws RenderError (malformedJSON).
DeveloperPreviewDocument renderJSON(std::string_view text, std::string_view title);

// The numbered, lightly highlighted code page; `language` is the badge
// ("TEXT" when empty). Never fails.
DeveloperPreviewDocument renderCode(std::string_view text, std::string_view language, std::string_view title);

}  // namespace orvane::DeveloperPreviewRenderer
