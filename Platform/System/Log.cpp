/*
 * Puts log messages in a list while a capture is active, and otherwise prints them to standard
 * error if echo is on. Loggers hold only their two names; both flags and the captured records sit
 * in one process-wide sink guarded by its mutex. A LogCapture empties the list when it starts and
 * when it ends, so records must be read before it is destroyed.
 */
#include "Platform/System/Log.hpp"

#include <cstdio>
#include <cstdlib>

#include "Platform/Core/Text.hpp"

namespace orvane::platform {
namespace {

bool verboseEnvironment() {
  const char* value = std::getenv("ORVANE_VERBOSE");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

struct Sink {
  std::mutex mutex;
  bool capturing = false;
  // Read once, when the sink is first used; after that only setLogEcho changes it.
  bool echo = verboseEnvironment();
  std::vector<LogRecord> captured;
};

Sink& sink() {
  static Sink s;
  return s;
}

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::defaultLevel: return "default";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
  }
  return "default";
}

}  // namespace

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::log(LogLevel level, std::string_view message) const {
  auto& s = sink();
  std::lock_guard lock(s.mutex);
  // Tested before echo and level, so a capture also gets debug messages, which are never printed.
  if (s.capturing) {
    s.captured.push_back({subsystem_, category_, level, std::string(message)});
    return;
  }
  if (!s.echo || level == LogLevel::debug) return;
  // Messages carry file and folder names: escaped, a name cannot steer the
  // terminal or split one record into two lines.
  const std::string shown = text::escapingControlCharacters(message);
  std::fprintf(stderr, "[%s:%s] %s: %.*s\n", subsystem_.c_str(), category_.c_str(), levelName(level),
               static_cast<int>(shown.size()), shown.data());
}

void setLogEcho(bool on) {
  auto& s = sink();
  std::lock_guard lock(s.mutex);
  s.echo = on;
}

LogCapture::LogCapture() {
  auto& s = sink();
  std::lock_guard lock(s.mutex);
  s.capturing = true;
  s.captured.clear();
}

LogCapture::~LogCapture() {
  auto& s = sink();
  std::lock_guard lock(s.mutex);
  s.capturing = false;
  s.captured.clear();
}

std::vector<LogRecord> LogCapture::records() const {
  auto& s = sink();
  std::lock_guard lock(s.mutex);
  return s.captured;
}

// records() takes the mutex itself and returns a copy, so the search runs unlocked. An empty
// fragment matches as soon as one record exists.
bool LogCapture::contains(std::string_view fragment) const {
  for (const auto& r : records())
    if (r.message.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace orvane::platform
