// orvane writes its standard output and error itself, not through the C++
// library's streams: the same bytes those wrote, in the same order when both
// go to one place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <sstream>
#include <string>

#include "Host/StandardOutput.hpp"
#include "Platform/Files/FileDescriptor.hpp"
#include "TestSupport/StreamRedirection.hpp"

namespace {

using orvane::host::err;
using orvane::host::flush;
using orvane::host::out;

// What `write` sent to standard output and standard error, both one pipe.
template <class Write>
std::string bothWritten(Write write) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  orvane::platform::FileDescriptor reading(ends[0]);
  {
    orvane::platform::FileDescriptor writing(ends[1]);
    const orvane::testing::StreamRedirection output(STDOUT_FILENO, writing.get());
    const orvane::testing::StreamRedirection error(STDERR_FILENO, writing.get());
    write();
    out().flush();
  }
  std::string text;
  char block[4096];
  for (ssize_t got; (got = ::read(reading.get(), block, sizeof block)) > 0;)
    text.append(block, static_cast<std::size_t>(got));
  return text;
}

TEST(StandardOutput, NumbersAreWrittenAsAStreamWritesThem) {
  std::ostringstream expected;
  const std::string written = bothWritten([&] {
    const auto both = [&](auto value) {
      out() << value << ' ';
      expected << value << ' ';
    };
    both(0);
    both(-42);
    both(INT_MIN);
    both(SIZE_MAX);
    both(std::int64_t{-9'000'000'000});
    both(static_cast<unsigned short>(65535));
    both(0.0);
    both(0.5);
    both(800.0);
    both(1.0 / 3);
    both(1e6);
    both(123456789.0);
    both(-2.5e-7);
    both('x');
    both("text");
    both(std::string("string"));
  });
  EXPECT_EQ(written, expected.str());
}

// Standard output is held until flushed; standard error goes at once, after
// what standard output held, as std::cerr (tied to std::cout) does.
TEST(StandardOutput, StandardErrorFollowsWhatStandardOutputHeld) {
  const std::string written = bothWritten([] {
    out() << "result 1\n";
    err() << "warning\n";
    out() << "result 2\n";
    out() << "prompt? " << flush;
    err() << "error\n";
  });
  EXPECT_EQ(written, "result 1\nwarning\nresult 2\nprompt? error\n");
}

}  // namespace
