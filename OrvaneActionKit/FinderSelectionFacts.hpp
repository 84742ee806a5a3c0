#pragma once
// The facts about a selection that the extension writes into a context's
// options and the menu policy reads back: the option keys, and what counts
// as true. The keys travel in every request, so the main application reads
// the same texts.
#include <string_view>

#include "Platform/Core/Text.hpp"

namespace orvane::FinderSelectionFacts {

inline constexpr std::string_view singleSelectionIsDirectory = "singleSelectionIsDirectory";
inline constexpr std::string_view selectionAllDirectories = "selectionAllDirectories";
inline constexpr std::string_view selectionAllImages = "selectionAllImages";
inline constexpr std::string_view selectionAllPDFs = "selectionAllPDFs";
inline constexpr std::string_view selectionAllPDFsOrImages = "selectionAllPDFsOrImages";
inline constexpr std::string_view selectionAllVideos = "selectionAllVideos";
inline constexpr std::string_view selectionAllJPEG = "selectionAllJPEG";
inline constexpr std::string_view selectionAllHEIC = "selectionAllHEIC";
inline constexpr std::string_view selectionAllWebP = "selectionAllWebP";
inline constexpr std::string_view selectionAllArchives = "selectionAllArchives";
inline constexpr std::string_view selectionAllZIPs = "selectionAllZIPs";
inline constexpr std::string_view selectionAllSecureContainers = "selectionAllSecureContainers";
inline constexpr std::string_view selectionContainsSecureContainers = "selectionContainsSecureContainers";

inline constexpr std::string_view trueText = "true";
inline constexpr std::string_view falseText = "false";

inline std::string_view text(bool fact) { return fact ? trueText : falseText; }

// Whether `options` holds `key` with exactly the text "true"; "TRUE", "1",
// any other value or a missing key is false.
inline bool holds(const platform::text::StringMap& options, std::string_view key) {
  const auto it = options.find(key);
  return it != options.end() && it->second == trueText;
}

}  // namespace orvane::FinderSelectionFacts
