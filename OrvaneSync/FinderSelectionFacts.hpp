/*
 * Gives the selection facts and their two possible values one shared spelling, so that code
 * writing a fact and code reading it use the same text.
 */
#pragma once
// The option keys of the selection facts the extension writes into a
// context; their values are "true" or "false".
#include <string_view>

namespace orvane::FinderSelectionFacts {

// Each constant's text is the same as its own name. Changing a text changes the key itself, so
// writer and reader must be built with the same one.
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

// Facts are text, not Booleans: "false" is a non-empty string, so compare the value with trueText
// instead of testing whether the key is present.
inline constexpr std::string_view trueText = "true";
inline constexpr std::string_view falseText = "false";

}  // namespace orvane::FinderSelectionFacts
