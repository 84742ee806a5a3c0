/*
 * Escapes text bound for a terminal and keeps a progress line on standard error. Callers of
 * ProgressLine only store the latest state under the mutex; a painter thread wakes on a timer,
 * reads that state and draws it, so frequent updates cost no terminal writes. Drawing happens only
 * on the painter thread, while clear() and the destructor erase from the caller's. When standard
 * error is no terminal, no thread starts and nothing is written.
 */
#include "Host/Terminal.hpp"

#include <cmath>
#include <cstdio>

#include "Platform/Core/ByteCountText.hpp"
#include "Platform/Core/Text.hpp"

namespace orvane::host {
namespace {

constexpr auto firstDelay = std::chrono::seconds(1);
constexpr auto redrawInterval = std::chrono::milliseconds(250);
constexpr int barWidth = 20;
// A rate needs a second of work behind it, a time left two and a percent:
// earlier figures jump about more than they tell.
constexpr auto rateAfter = std::chrono::seconds(1);
constexpr auto timeLeftAfter = std::chrono::seconds(2);
constexpr double timeLeftFrom = 0.01;

// Rounds up at each step so that the time left is not understated: 59.2 seconds become 60 and read
// "1 min", 61 read "2 min", and 3601 give 61 minutes, "1 h 1 min". Zero reads "1 s".
std::string durationText(double seconds) {
  const auto whole = static_cast<std::int64_t>(std::ceil(seconds));
  if (whole < 60) return std::to_string(std::max<std::int64_t>(whole, 1)) + " s";
  const std::int64_t minutes = (whole + 59) / 60;
  if (minutes < 60) return std::to_string(minutes) + " min";
  return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

}  // namespace

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

std::string shown(std::string_view text, int fd) {
  return isTerminal(fd) ? platform::text::escapingControlCharacters(text) : std::string(text);
}

ProgressLine::ProgressLine(std::string activity) : activity_(shown(activity, STDERR_FILENO)) {
  if (!isTerminal(STDERR_FILENO)) return;
  started_ = Clock::now();
  painter_ = std::jthread([this](std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // The predicate is always false, so the wait ends only by timeout or stop request, and work
    // that ends within the first delay draws nothing. Waiting releases the mutex, which lets
    // update() and progress() in.
    changed_.wait_for(lock, stop, firstDelay, [] { return false; });
    while (!stop.stop_requested()) {
      if (!hidden_) draw(Clock::now());
      changed_.wait_for(lock, stop, redrawInterval, [] { return false; });
    }
  });
}

ProgressLine::~ProgressLine() {
  if (!painter_.joinable()) return;
  painter_.request_stop();
  // Joining comes before erasing: a painter still running could draw the line again, and erase()
  // takes no lock here.
  painter_.join();
  erase();
}

void ProgressLine::update(std::string status) {
  std::lock_guard lock(mutex_);
  status_ = shown(status, STDERR_FILENO);
  fraction_.reset();
  hidden_ = false;
}

void ProgressLine::progress(double fraction, std::optional<std::int64_t> totalBytes) {
  std::lock_guard lock(mutex_);
  // The measuring clock starts at the first fraction, not with the activity, so earlier unmeasured
  // work does not lower the rate. update() resets the fraction, and the next progress() then
  // starts the clock afresh.
  if (!fraction_) measuredSince_ = Clock::now();
  fraction_ = fraction;
  totalBytes_ = totalBytes;
  hidden_ = false;
}

void ProgressLine::clear() {
  std::lock_guard lock(mutex_);
  hidden_ = true;
  erase();
}

std::string ProgressLine::measuredText(double fraction, std::optional<std::int64_t> totalBytes,
                                       Clock::duration running) {
  // NaN fails both comparisons and becomes 0, which keeps the integer conversions below defined.
  // Both round down: 0.375 fills 7 of 20 cells and reads 37%.
  const double done = fraction >= 0 && fraction <= 1 ? fraction : (fraction > 1 ? 1 : 0);
  const int filled = static_cast<int>(done * barWidth);
  std::string text = '[' + std::string(filled, '#') + std::string(barWidth - filled, '.') + "] " +
                     std::to_string(static_cast<int>(done * 100)) + "%";
  const double seconds = std::chrono::duration<double>(running).count();
  if (totalBytes && *totalBytes > 0) {
    // Nothing is said of bytes before any are done: "Zero KB of" tells nothing.
    const auto bytesDone = static_cast<std::int64_t>(done * static_cast<double>(*totalBytes));
    if (bytesDone > 0) {
      text += ", " + platform::bytecount::fileStyle(bytesDone) + " of " + platform::bytecount::fileStyle(*totalBytes);
      if (running >= rateAfter) {
        const auto rate = static_cast<std::int64_t>(static_cast<double>(bytesDone) / seconds);
        if (rate > 0) text += ", " + platform::bytecount::fileStyle(rate) + "/s";
      }
    }
  }
  // Assumes the rest goes at the average pace so far: a quarter done in 10 seconds leaves 10 *
  // 0.75 / 0.25 = 30. The lower bound on done also keeps the divisor above zero.
  if (done >= timeLeftFrom && done < 1 && running >= timeLeftAfter)
    text += ", about " + durationText(seconds * (1 - done) / done) + " left";
  return text;
}

void ProgressLine::draw(Clock::time_point now) {
  std::string line = "\rorvane: " + activity_;
  if (fraction_) {
    line += ' ';
    line += measuredText(*fraction_, totalBytes_, now - measuredSince_);
  } else {
    if (!status_.empty()) line += ", " + status_;
    line += " (";
    line += std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - started_).count());
    line += " s)";
  }
  // Clears what a longer previous line left to the right of the new text.
  line += "\033[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressLine::erase() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace orvane::host
