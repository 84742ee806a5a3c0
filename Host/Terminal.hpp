#pragma once
// What a command prints to a person at a terminal.
//
//   - shown(text, fd): a name from a file, an archive or the settings, made
//     safe for the terminal `fd` before it is printed there: control
//     characters and ill-formed UTF-8 are written as escapes (a file named
//     with escape sequences cannot move the cursor or retitle the window).
//     When `fd` is a file or a pipe the text goes out unchanged, so results
//     stay byte-exact for the next program.
//   - ProgressLine: work that may take more than a second keeps one line on
//     standard error up to date, only when standard error is a terminal.
//       ProgressLine progress("rendering " + name);
//       ... progress.update("3 of 10 files"); ...
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace orvane::host {

bool isTerminal(int fd);

// `text` for `fd`: escaped (platform::text::escapingControlCharacters) when
// `fd` is a terminal, unchanged otherwise.
std::string shown(std::string_view text, int fd = STDOUT_FILENO);

class ProgressLine {
 public:
  // Shows "orvane: ACTIVITY (N s)" once the work has taken a second.
  explicit ProgressLine(std::string activity);
  // Clears the line.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Adds where the work stands ("42%", "3 of 10 files"); from any thread.
  void update(std::string status);

 private:
  void draw(std::chrono::steady_clock::duration elapsed);

  std::string activity_;
  std::string status_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool drawn_ = false;
  std::jthread painter_;
};

}  // namespace orvane::host
