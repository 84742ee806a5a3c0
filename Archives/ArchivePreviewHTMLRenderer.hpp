#pragma once
// The archive page: one self-contained HTML document (no scripts, images or
// outside resources, and a Content-Security-Policy that forbids them) with
// the file name, a format badge, a summary, the archive and expanded sizes,
// and the entry table or an explanatory empty or encrypted state. Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Archives/ArchivePreviewCatalog.hpp"

namespace orvane::ArchivePreviewHTMLRenderer {

// The whole page for `catalog`. `fileName` is shown as given; an absent
// `archiveByteCount` shows as "—".
std::string render(const ArchivePreviewCatalog& catalog, std::string_view fileName,
                   std::optional<std::int64_t> archiveByteCount);

// Replaces &, <, >, " and ' by their character references (& first).
std::string escapeHTML(std::string_view text);

}  // namespace orvane::ArchivePreviewHTMLRenderer
