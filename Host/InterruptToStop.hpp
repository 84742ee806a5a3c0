#pragma once
// Turns SIGINT, SIGTERM and SIGHUP (the terminal closed) into a stop request
// for as long as it lives, so that long work ends through its own clean-up
// instead of dying half-way. A signal that was ignored when the command
// started (`cmd &` in a script, nohup) stays ignored. Make it before starting
// any thread: the threads started meanwhile inherit the blocked signals, and
// one thread of its own takes them. The signal taken is kept (received()):
// once the command has cleaned up, main() ends the process by that signal,
// so that the shell sees it was interrupted (128 plus its number).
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
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction current {};
      if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
      sigaddset(&signals_, number);
      if (wake_ == 0) wake_ = number;
    }
    if (wake_ == 0) return;  // every one of them ignored: nothing to wait for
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

  // The signal that stopped a command of this process, or 0.
  static int received() { return received_; }
  ~InterruptToStop() {
    if (wake_ == 0) return;
    finished_ = true;
    pthread_kill(waiter_.native_handle(), wake_);  // wakes the waiter
    waiter_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  InterruptToStop(const InterruptToStop&) = delete;
  InterruptToStop& operator=(const InterruptToStop&) = delete;

 private:
  sigset_t signals_{};
  sigset_t previous_{};
  int wake_ = 0;
  std::atomic<bool> finished_{false};
  std::thread waiter_;
  static inline std::atomic<int> received_{0};
};

}  // namespace orvane::host
