#pragma once
// Turns SIGINT and SIGTERM into a stop request for as long as it lives, so
// that long work ends through its own clean-up instead of dying half-way.
// Make it before starting any thread: the threads started meanwhile inherit
// the blocked interrupts, and one thread of its own takes them. The signal
// taken is kept (received()): once the command has cleaned up, main() ends
// the process by that signal, so that the shell sees it was interrupted.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <stop_token>
#include <thread>

namespace orvane::host {

class InterruptToStop {
 public:
  explicit InterruptToStop(std::stop_source stop) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    waiter_ = std::thread([this, stop]() mutable {
      int signal = 0;
      sigwait(&signals_, &signal);
      if (!finished_) {
        received_ = signal;
        stop.request_stop();
      }
    });
  }

  // The interrupt that stopped a command of this process, or 0.
  static int received() { return received_; }
  ~InterruptToStop() {
    finished_ = true;
    pthread_kill(waiter_.native_handle(), SIGTERM);  // wakes the waiter
    waiter_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  InterruptToStop(const InterruptToStop&) = delete;
  InterruptToStop& operator=(const InterruptToStop&) = delete;

 private:
  sigset_t signals_{};
  sigset_t previous_{};
  std::atomic<bool> finished_{false};
  std::thread waiter_;
  static inline std::atomic<int> received_{0};
};

}  // namespace orvane::host
