/*
 * Turns a requested stop into an exception carrying one fixed text, and lends callers a single
 * steady clock shared by the whole process.
 */
#include "Platform/Process/Task.hpp"

namespace orvane::platform {
namespace {

constexpr const char* cancelledText = "The operation was cancelled.";

class SteadyClock final : public MonotonicClock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

CancellationError::CancellationError() : Error(cancelledText) {}

void checkCancellation(const std::stop_token& token) {
  if (token.stop_requested()) throw CancellationError();
}

const MonotonicClock& steadyClock() {
  // Built on the first call; the language makes that safe when threads race.
  static const SteadyClock clock;
  return clock;
}

}  // namespace orvane::platform
