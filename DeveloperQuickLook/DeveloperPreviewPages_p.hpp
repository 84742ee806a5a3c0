#pragma once
// The page builders the dispatch chooses between, beside the two public ones
// of DeveloperPreviewRenderer.hpp. Internal to the developer preview.
#include <cstddef>
#include <string>
#include <string_view>

#include "DeveloperQuickLook/DeveloperPreviewRenderer.hpp"

namespace orvane::DeveloperPreviewRenderer {

// Largest JSON page: a 12 MiB document of ordinary values makes a page of
// about 100 MB and is shown whole; one of tiny values would make several
// hundred MB and is cut.
inline constexpr std::size_t maximumJSONPageBytes = 128u << 20;
// Deepest JSON nesting accepted; deeper documents count as malformed.
inline constexpr std::size_t maximumJSONDepth = 512;

// The page title of a file: its last path component, repaired to valid UTF-8
// as every other text is.
std::string pageTitle(std::string_view fileURL);

// renderJSON for a text it takes over: the text is released once its tree is
// read, before the page (several times its size) is written.
DeveloperPreviewDocument renderJSONTakingOver(std::string&& text, std::string_view title);

// CSV with ',' or TSV with '\t'. Never fails.
DeveloperPreviewDocument renderTable(std::string_view text, char delimiter, std::string_view title);

// Lines tinted by their most severe level word. Never fails.
DeveloperPreviewDocument renderLog(std::string_view text, std::string_view title);

// YAML (':') or TOML ('=') lines with the key set off. Never fails.
DeveloperPreviewDocument renderKeyValue(std::string_view text, char separator, std::string_view title);

// Schema and sample rows, read-only. Throws RenderError (tooLarge, invalidDatabase).
DeveloperPreviewDocument renderSQLite(const std::string& fileURL);

// Specimen of an otf, ttf or ttc file. Throws RenderError (unsupportedEncoding,
// tooLarge) or FileError.
DeveloperPreviewDocument renderFont(const std::string& fileURL);

}  // namespace orvane::DeveloperPreviewRenderer
