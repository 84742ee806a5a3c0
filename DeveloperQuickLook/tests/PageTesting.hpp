#pragma once
// Small helpers shared by the developer-page tests.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "DeveloperQuickLook/RenderError.hpp"

namespace orvane::pagetest {

// The page body: what the frame wraps between its header and closing tags.
inline std::string bodyOf(std::string_view page) {
  constexpr std::string_view headerEnd = "</h1></header>";
  constexpr std::string_view documentEnd = "</body></html>";
  const auto start = page.find(headerEnd);
  EXPECT_NE(start, std::string_view::npos);
  EXPECT_TRUE(page.ends_with(documentEnd));
  if (start == std::string_view::npos || !page.ends_with(documentEnd)) return {};
  const auto from = start + headerEnd.size();
  return std::string(page.substr(from, page.size() - documentEnd.size() - from));
}

// The badge and title as the header shows them.
inline std::string headerOf(std::string_view page) {
  const auto start = page.find("<header>");
  const auto end = page.find("</header>");
  if (start == std::string_view::npos || end == std::string_view::npos) return {};
  return std::string(page.substr(start, end + 9 - start));
}

// How many times `fragment` occurs in `text`, overlaps included.
inline std::size_t count(std::string_view text, std::string_view fragment) {
  std::size_t n = 0;
  for (auto at = text.find(fragment); at != std::string_view::npos; at = text.find(fragment, at + 1)) ++n;
  return n;
}

// The kind of RenderError `f` throws; fails the test when it throws none.
template <class F>
DeveloperPreviewRenderer::RenderError::Kind renderErrorOf(F&& f) {
  try {
    f();
  } catch (const DeveloperPreviewRenderer::RenderError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "no RenderError thrown";
  return DeveloperPreviewRenderer::RenderError::Kind::tooLarge;
}

}  // namespace orvane::pagetest
