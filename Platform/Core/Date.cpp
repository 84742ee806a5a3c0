/*
 * Reads the system clock as fractional Unix seconds and shifts them to the reference date.
 */
#include "Platform/Core/Date.hpp"

#include <chrono>

namespace orvane::platform {

Date Date::now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return fromUnixTime(std::chrono::duration<double>(since).count());
}

}  // namespace orvane::platform
