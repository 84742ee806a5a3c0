#pragma once
// What every developer page shares: the renderer's limits, and the page frame
// (document head, style sheet, header with badge and title) that wraps each
// page body. The frame carries no script and no Content-Security-Policy.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/HostUI/QuickLook.hpp"

namespace orvane::DeveloperPreviewRenderer {

inline constexpr std::uint64_t maximumDataBytes = platform::maximumPreviewFileBytes;  // largest text or font file rendered
inline constexpr std::size_t maximumCodeLines = 20'000;        // most lines shown by the line pages
inline constexpr std::size_t maximumTableRows = 10'000;        // most rows kept by the table page
inline constexpr std::size_t maximumTableColumns = 200;        // most fields shown per row

// Put at the start of a page body that shows less than its file holds.
inline constexpr std::string_view truncationBanner = "<div class=banner>Preview truncated to stay responsive.</div>";

// The style sheet of every developer page, as one text.
extern const std::string_view styleSheet;

// The whole page: head, header with the escaped badge and title, `body`
// unchanged, closing tags.
std::string page(std::string_view badge, std::string_view title, std::string_view body);

// The same page written in two halves, for builders that append a large
// body straight into the page: openPage gives everything before the body,
// closePage appends everything after it.
std::string openPage(std::string_view badge, std::string_view title, std::size_t bodyCapacity = 0);
void closePage(std::string& page);

}  // namespace orvane::DeveloperPreviewRenderer
