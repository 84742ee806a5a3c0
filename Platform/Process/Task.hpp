#pragma once
// Cancellable work. A task runs on its own thread with a std::stop_token;
// cancelling it requests a stop, and the work notices at its own checks
// (checkCancellation) and fails with CancellationError. Deadlines are read
// from a monotonic clock that wall-clock changes do not move; tests replace
// the clock through MonotonicClock.
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <stop_token>
#include <thread>
#include <utility>

#include "Platform/Core/Error.hpp"

namespace orvane::platform {

// What a task fails with once its caller asked it to stop.
class CancellationError : public Error {
 public:
  CancellationError();
};

// Throws CancellationError when a stop has been requested on `token`.
void checkCancellation(const std::stop_token& token);

class MonotonicClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~MonotonicClock() = default;
  virtual TimePoint now() const = 0;
};

// The production clock: std::chrono::steady_clock.
const MonotonicClock& steadyClock();

// A point on a monotonic clock, a whole number of seconds after it was made;
// an allowance too large for the clock means no deadline at all.
class Deadline {
 public:
  Deadline(const MonotonicClock& clock, std::chrono::seconds allowed) : clock_(&clock), end_(endAfter(clock.now(), allowed)) {}
  // True once the clock no longer reads earlier than the deadline.
  bool hasPassed() const { return !(clock_->now() < end_); }

 private:
  static MonotonicClock::TimePoint endAfter(MonotonicClock::TimePoint start, std::chrono::seconds allowed) {
    using Duration = MonotonicClock::TimePoint::duration;
    const auto room = std::chrono::duration_cast<std::chrono::seconds>(MonotonicClock::TimePoint::max() - start);
    if (allowed >= room) return MonotonicClock::TimePoint::max();
    return start + std::chrono::duration_cast<Duration>(allowed);
  }

  const MonotonicClock* clock_;
  MonotonicClock::TimePoint end_;
};

// Work of type T(std::stop_token) running on its own thread. Destroying a
// task that is still running cancels it and waits for it to stop.
template <class T>
class Task {
 public:
  explicit Task(std::function<T(std::stop_token)> work) {
    std::packaged_task<T(std::stop_token)> job(std::move(work));
    result_ = job.get_future();
    thread_ = std::jthread(std::move(job));
  }
  Task(Task&&) noexcept = default;
  Task& operator=(Task&&) noexcept = default;
  ~Task() = default;  // std::jthread requests a stop and joins

  void cancel() { thread_.request_stop(); }

  // Waits at most `timeout` for the work to end; true when it has.
  template <class Rep, class Period>
  bool waitFor(std::chrono::duration<Rep, Period> timeout) const {
    return result_.wait_for(timeout) == std::future_status::ready;
  }

  // Waits for the work and returns its value or rethrows its error.
  T get() { return result_.get(); }

 private:
  std::future<T> result_;
  std::jthread thread_;
};

}  // namespace orvane::platform
