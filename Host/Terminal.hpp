#pragma once
// What a command prints to a person at a terminal.
//
//   - shown(text, fd): a name from a file, an archive or the settings, made
//     safe for the terminal `fd` before it is printed there: control
//     characters and ill-formed UTF-8 are written as escapes (a file named
//     with escape sequences cannot move the cursor or retitle the window).
//     When `fd` is a file or a pipe the text goes out unchanged, so results
//     stay byte-exact for the next program.
//   - ProgressLine: the one way long work shows where it stands. It keeps
//     one line on standard error up to date once the work has taken a
//     second, only when standard error is a terminal, and clears it at the
//     end. Work told in words shows them and the time spent; measured work
//     shows a bar and its percentage, then, once they can be told, the bytes
//     done, the rate and the time left.
//       ProgressLine progress("rendering " + name);
//       ... progress.update("3 of 10 files"); ...
//       ... progress.progress(0.42, totalBytes); ...
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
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
  using Clock = std::chrono::steady_clock;

  // Shows "orvane: ACTIVITY ..." once the work has taken a second.
  explicit ProgressLine(std::string activity);
  // Clears the line.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Where the work stands, in words ("3 of 10 files"); from any thread.
  void update(std::string status);
  // Where measured work stands: `fraction` (0 to 1) done, of `totalBytes`
  // when they are known; from any thread.
  void progress(double fraction, std::optional<std::int64_t> totalBytes = std::nullopt);
  // Takes the line off the terminal until the next update or progress, as
  // before asking the person something.
  void clear();

  // The text of the line for measured work, `running` after it began.
  static std::string measuredText(double fraction, std::optional<std::int64_t> totalBytes, Clock::duration running);

 private:
  void draw(Clock::time_point now);
  void erase();

  std::string activity_;
  std::string status_;
  std::optional<double> fraction_;
  std::optional<std::int64_t> totalBytes_;
  Clock::time_point started_{};  // read only where the line can show
  Clock::time_point measuredSince_{};
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool drawn_ = false;
  bool hidden_ = false;
  std::jthread painter_;
};

}  // namespace orvane::host
