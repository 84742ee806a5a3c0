/*
 * Hands work from other threads to the one that serves the queue. async appends under the mutex
 * and wakes a waiter; run and runPending take items off the front through runOne. Off the main
 * thread, sync queues through async and blocks until its item has run.
 */
#include "Platform/Process/MainQueue.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <future>

namespace orvane::platform {

MainQueue& MainQueue::shared() {
  // Never destroyed: other threads may still hand it work while the process exits.
  static MainQueue* queue = new MainQueue;
  return *queue;
}

bool MainQueue::isMainThread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

void MainQueue::async(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  available_.notify_one();
}

void MainQueue::sync(const std::function<void()>& work) {
  if (isMainThread()) {
    work();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  // The references stay valid because finished.get() holds this frame until the item has run; it
  // also rethrows here what work threw.
  async([&] {
    try {
      work();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  finished.get();
}

bool MainQueue::runOne(std::unique_lock<std::mutex>& lock) {
  if (work_.empty()) return false;
  auto work = std::move(work_.front());
  work_.pop_front();
  // Unlocked while the item runs, so that it can call async itself; locked again afterwards, as
  // the callers' loops expect.
  lock.unlock();
  work();
  lock.lock();
  return true;
}

void MainQueue::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (!available_.wait(lock, stop, [this] { return !work_.empty(); })) break;
    runOne(lock);
  }
}

std::size_t MainQueue::runPending(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  available_.wait_for(lock, timeout, [this] { return !work_.empty(); });
  // Only what is queued now: work that queues more work does not keep us here.
  std::size_t count = work_.size(), ran = 0;
  while (ran < count && runOne(lock)) ++ran;
  return ran;
}

}  // namespace orvane::platform
