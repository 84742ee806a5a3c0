#pragma once
// Wakes the main application after the extension queued a request.
#include "Platform/System/Workspace.hpp"

namespace orvane {

// When no process of the main application runs, opens its wake-up URL and
// logs "Launching main app via URL scheme" to the extension's log.
void wakeMainApp(const platform::Workspace& workspace = platform::Workspace::standard());

}  // namespace orvane
