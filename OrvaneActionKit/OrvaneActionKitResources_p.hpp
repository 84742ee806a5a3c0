#pragma once
// Where the action kit's resources are installed: the bundle
// "OrvaneKit_OrvaneActionKit.bundle" that ships beside each program linking
// the kit.
#include <optional>
#include <string_view>

#include "Platform/Bundle.hpp"

namespace orvane::OrvaneActionKitResources {

inline constexpr std::string_view bundleName = "OrvaneKit_OrvaneActionKit.bundle";

// The first of these that holds a bundle of that name: the main bundle's
// resource folder, the resource folder of the file that holds the kit's
// code, the main bundle's own folder. Absent when none does.
std::optional<platform::Bundle> bundle();

}  // namespace orvane::OrvaneActionKitResources
