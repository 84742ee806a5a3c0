#pragma once
// Small helpers shared by the developer-page tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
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

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-dev-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  std::string write(std::string_view name, std::string_view data) const {
    const std::string target = file(name);
    std::ofstream(target, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    return target;
  }

 private:
  std::string path_;
};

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
