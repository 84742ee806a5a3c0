#pragma once
// Absolute dates as the platform keeps them: seconds since the reference date
// 2001-01-01 00:00:00 UTC, as a double.
#include <compare>

namespace orvane::platform {

struct Date {
  // Seconds between the Unix epoch and the reference date.
  static constexpr double unixEpochOffset = 978307200.0;

  double secondsSinceReferenceDate = 0;

  static Date now();
  static Date fromUnixTime(double seconds) { return Date{seconds - unixEpochOffset}; }
  double unixTime() const { return secondsSinceReferenceDate + unixEpochOffset; }
  Date adding(double seconds) const { return Date{secondsSinceReferenceDate + seconds}; }
  double timeIntervalSince(Date other) const { return secondsSinceReferenceDate - other.secondsSinceReferenceDate; }

  auto operator<=>(const Date&) const = default;
};

// The current time, replaceable in tests.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date now() const = 0;
};

class SystemClock final : public Clock {
 public:
  Date now() const override { return Date::now(); }
};

}  // namespace orvane::platform
