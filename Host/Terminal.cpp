#include "Host/Terminal.hpp"

#include <cstdio>

#include "Platform/Text.hpp"

namespace orvane::host {
namespace {

constexpr auto firstDelay = std::chrono::seconds(1);
constexpr auto redrawInterval = std::chrono::milliseconds(250);

}  // namespace

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

std::string shown(std::string_view text, int fd) {
  return isTerminal(fd) ? platform::text::escapingControlCharacters(text) : std::string(text);
}

ProgressLine::ProgressLine(std::string activity) : activity_(shown(activity, STDERR_FILENO)) {
  if (!isTerminal(STDERR_FILENO)) return;
  painter_ = std::jthread([this](std::stop_token stop) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, stop, firstDelay, [] { return false; });
    while (!stop.stop_requested()) {
      draw(std::chrono::steady_clock::now() - start);
      changed_.wait_for(lock, stop, redrawInterval, [] { return false; });
    }
  });
}

ProgressLine::~ProgressLine() {
  if (!painter_.joinable()) return;
  painter_.request_stop();
  painter_.join();
  if (drawn_) std::fputs("\r\033[K", stderr);
}

void ProgressLine::update(std::string status) {
  std::lock_guard lock(mutex_);
  status_ = shown(status, STDERR_FILENO);
}

void ProgressLine::draw(std::chrono::steady_clock::duration elapsed) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  std::string line = "\rorvane: " + activity_;
  if (!status_.empty()) line += ", " + status_;
  line += " (" + std::to_string(seconds) + " s)\033[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace orvane::host
