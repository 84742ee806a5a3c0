#pragma once
// Serial work queues in the manner of the platform's dispatch queues. The
// main queue runs its work, one item at a time in submission order, on the
// process's initial thread while that thread serves it (run or runPending).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>

namespace orvane::platform {

// Where a caller hands work to be run later; notification handlers, for
// example, are delivered through one.
class DispatchQueue {
 public:
  virtual ~DispatchQueue() = default;
  virtual void async(std::function<void()> work) = 0;
};

class MainQueue final : public DispatchQueue {
 public:
  // The one main queue of the process.
  static MainQueue& shared();

  void async(std::function<void()> work) override;
  // Runs `work` on the main thread and waits for it; runs it inline when
  // called on the main thread. Like the platform's, it waits for as long as
  // the main thread does not serve the queue.
  void sync(const std::function<void()>& work);

  // Whether the caller is the process's initial thread.
  static bool isMainThread();

  // Serves the queue on the calling thread until `stop` is requested.
  void run(std::stop_token stop);
  // Runs the work queued so far, first waiting up to `timeout` for some to
  // arrive; returns how many items ran.
  std::size_t runPending(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

 private:
  MainQueue() = default;
  bool runOne(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable_any available_;
  std::deque<std::function<void()>> work_;
};

}  // namespace orvane::platform
