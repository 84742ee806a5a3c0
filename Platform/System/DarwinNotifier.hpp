#pragma once
// The system's named notifications: a per-user broadcast, without payload,
// that any process may post and any process may observe. Names are free
// text; tokens identify registrations and are never 0.
//
// Here each name is a file in "<runtime folder>/orvane-notify" (owner-only):
// posting touches the file, and one thread per process watches the folder
// with inotify and hands each registered handler to its queue. Posts that
// follow each other closely may reach a handler once, as on the platform.
#include <cstdint>
#include <functional>
#include <string_view>

#include "Platform/Process/MainQueue.hpp"

namespace orvane::platform::notify {

using Status = std::uint32_t;
inline constexpr Status statusOK = 0;
inline constexpr Status statusInvalidName = 1;
inline constexpr Status statusInvalidToken = 2;
inline constexpr Status statusFailed = 1000000;

// Posts `name` to every registration of every process of this user.
Status post(std::string_view name);

// Registers `handler` to run on `queue` each time `name` is posted, and
// stores the new token in `*token` (left untouched on failure). The handler
// receives the token; `queue` must outlive the registration.
Status registerDispatch(std::string_view name, std::int32_t* token, DispatchQueue& queue,
                        std::function<void(std::int32_t)> handler);

// Ends a registration; a handler already handed to its queue then does not
// run. 0 and unknown tokens are refused without touching anything.
Status cancel(std::int32_t token);

}  // namespace orvane::platform::notify
