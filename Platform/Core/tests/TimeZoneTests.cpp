#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/Core/TimeZone.hpp"
#include "TestSupport/ScopedVariable.hpp"

namespace tz = orvane::platform::timezone;

TEST(TimeZone, NamesTheLocalZoneOnlyWhenTheEnvironmentHasNone) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {nullptr, ":/etc/localtime"},
      {"JST-9", "JST-9"},
      {"", ""},  // set but empty is a choice (universal time), not a gap to fill
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before ? c.before : "(unset)");
    const orvane::testing::ScopedVariable zone("TZ", c.before);
    tz::nameLocalZone();
    const char* now = std::getenv("TZ");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(std::string(now), c.after);
  }
}
