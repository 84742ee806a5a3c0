/*
 * Forwards posting, observing and cancelling of named notifications to the platform layer, handing
 * the caller an integer token for each registration.
 */
#include "RequestMailbox/DarwinNotifier.hpp"

#include "Platform/System/DarwinNotifier.hpp"

namespace orvane::DarwinNotifier {

void post(std::string_view name) { platform::notify::post(name); }

std::int32_t observe(std::string_view name, platform::DispatchQueue& queue, std::function<void()> handler) {
  std::int32_t token = 0;
  // The lambda drops the token argument, as `handler` takes none.
  platform::notify::registerDispatch(name, &token, queue,
                                     [handler = std::move(handler)](std::int32_t) { handler(); });
  return token;
}

void cancel(std::int32_t token) { platform::notify::cancel(token); }

}  // namespace orvane::DarwinNotifier
