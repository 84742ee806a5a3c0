#pragma once
// A thin wrapper over the system's named notifications. Failures are silent:
// a registration that failed keeps token 0, and cancelling 0 does nothing.
#include <cstdint>
#include <functional>
#include <string_view>

#include "Platform/Process/MainQueue.hpp"

namespace orvane::DarwinNotifier {

void post(std::string_view name);

// Runs `handler` on `queue` each time `name` is posted, until cancelled.
std::int32_t observe(std::string_view name, platform::DispatchQueue& queue, std::function<void()> handler);

void cancel(std::int32_t token);

}  // namespace orvane::DarwinNotifier
