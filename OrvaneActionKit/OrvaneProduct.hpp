#pragma once
// The product's identity, for every library that names it: the main
// application's bundle identifier, which the app group, the notifications,
// the extension and the log subsystem are all named after.
#include <string_view>

namespace orvane::OrvaneProduct {

inline constexpr std::string_view bundleIdentifier = "com.kelvara.orvane";

// The log subsystem of the previews and the archive engine.
inline constexpr std::string_view logSubsystem = bundleIdentifier;

}  // namespace orvane::OrvaneProduct
