#pragma once
// Where the action kit's resources are installed: the bundle
// "OrvaneKit_OrvaneActionKit.bundle" that ships with each program linking
// the kit. Public: the command checks for it before drawing the glyph.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/HostUI/Bundle.hpp"

namespace orvane::OrvaneActionKitResources {

inline constexpr std::string_view bundleName = "OrvaneKit_OrvaneActionKit.bundle";
// The product glyph's artwork inside the bundle: "OrvaneMenuIcon.svg".
inline constexpr std::string_view glyphName = "OrvaneMenuIcon";
inline constexpr std::string_view glyphType = "svg";

// Where the bundle is looked for, in order, each folder once: the main
// bundle's resource folder (wherever an installed tree keeps it), the folder
// of the file that holds the kit's code, the main bundle's own folder.
std::vector<std::string> searchedFolders();

// The bundle of that name in the first of searchedFolders() that holds one;
// absent when none does.
std::optional<platform::Bundle> bundle();

}  // namespace orvane::OrvaneActionKitResources
