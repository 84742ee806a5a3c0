#pragma once
// A stand-in for the system's unified log: a logger names a subsystem and a
// category. Like the system's log, it stays off the terminal: a message
// becomes a line on standard error only when asked for, by setLogEcho(true)
// (orvane --verbose) or the environment variable "ORVANE_VERBOSE" set to
// anything but "" or "0". Tests install a capturing sink to read what was
// logged.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

enum class LogLevel { debug, info, defaultLevel, error, fault };

struct LogRecord {
  std::string subsystem;
  std::string category;
  LogLevel level;
  std::string message;
};

class Logger {
 public:
  Logger(std::string subsystem, std::string category);

  void debug(std::string_view message) const { log(LogLevel::debug, message); }
  void info(std::string_view message) const { log(LogLevel::info, message); }
  void notice(std::string_view message) const { log(LogLevel::defaultLevel, message); }
  void error(std::string_view message) const { log(LogLevel::error, message); }
  void fault(std::string_view message) const { log(LogLevel::fault, message); }
  void log(LogLevel level, std::string_view message) const;

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

 private:
  std::string subsystem_;
  std::string category_;
};

// Whether log lines go to standard error from now on, whatever the environment says.
void setLogEcho(bool on);

// Captures every record logged while it lives (in any thread), instead of
// writing to standard error. One capture at a time.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogRecord> records() const;
  // Whether any captured message contains `fragment`.
  bool contains(std::string_view fragment) const;
};

}  // namespace orvane::platform
