// What `orvane` writes for a person, and where: the progress line on a
// terminal's standard error, and the log lines that only --verbose or
// ORVANE_VERBOSE bring to standard error. Results alone go to standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Host/Terminal.hpp"
#include "Platform/Files/FileDescriptor.hpp"
#include "TestSupport/Programs.hpp"
#include "TestSupport/StreamRedirection.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Everything readable from the non-blocking `fd` until `done` holds for what
// was read or `deadline` passes (at least what is there now).
std::string readUntil(int fd, Clock::time_point deadline, bool (*done)(const std::string&)) {
  std::string text;
  char buffer[4096];
  for (;;) {
    // Reads until the descriptor has nothing more to give. On a blocking descriptor the last read
    // would wait and the deadline would never be looked at.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    // Checked only after a read, so a deadline of Clock::now() still collects what is already
    // there. Between looks the wait is 50 ms at most, which bounds how late the deadline is
    // noticed.
    if (done(text) || Clock::now() >= deadline) return text;
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 50);
  }
}

// Makes readUntil go on to its deadline, for output that is expected to be empty.
bool never(const std::string&) { return false; }
// The progress line ends with the elapsed seconds in parentheses, so this text means that a whole
// line has arrived.
bool hasProgress(const std::string& text) { return text.find(" s)") != std::string::npos; }
// Back to the first column, then erase to the end of the line; it counts only as the very last
// thing written.
bool isCleared(const std::string& text) { return text.ends_with("\r\x1b[K"); }

// Both ends are non-blocking, as readUntil needs, and close on exec, so no program started
// meanwhile keeps them open.
struct Pipe {
  orvane::platform::FileDescriptor read, write;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    read = orvane::platform::FileDescriptor(fds[0]);
    write = orvane::platform::FileDescriptor(fds[1]);
  }
};

}  // namespace

TEST(ProgressLine, OnATerminalItAppearsAfterASecondAndIsClearedAtTheEnd) {
  // What is written to the slave side, which is a terminal to the program, can be read from the
  // master side.
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const orvane::platform::FileDescriptor terminal(master), terminalSide(slave);
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  Pipe output;

  std::string early, shown, cleared;
  bool earlyInTime = false;
  {
    // The redirections enclose the progress line's scope, so what it writes as it ends still goes
    // to the test's terminal.
    orvane::testing::StreamRedirection error(STDERR_FILENO, slave);
    orvane::testing::StreamRedirection standardOutput(STDOUT_FILENO, output.write.get());
    {
      // Taken before the progress line exists, so the time measured from here is never shorter
      // than the line's own age.
      const auto start = Clock::now();
      // The name carries the escape sequence that clears a screen, as a file's name may.
      orvane::host::ProgressLine progress("previewing big\x1b[2J.md");
      progress.update("3 of 10 files");
      std::this_thread::sleep_for(300ms);
      early = readUntil(master, Clock::now(), never);
      // On a loaded machine the look may come late; then it proves nothing.
      earlyInTime = Clock::now() - start < 900ms;
      // Returns as soon as a whole line is there; the 20 seconds are only for a slow machine.
      shown = readUntil(master, Clock::now() + 20s, hasProgress);
    }
    // What the end wrote is in the terminal already, but a busy machine may be
    // slow to hand it to this side.
    cleared = readUntil(master, Clock::now() + 20s, isCleared);
  }
  output.write = orvane::platform::FileDescriptor();
  const std::string standardOutput = readUntil(output.read.get(), Clock::now(), never);

  if (earlyInTime) {
    EXPECT_EQ(early, "") << "nothing is shown for work that ends within a second";
  }
  // The carriage return puts the line over the one before it. The name is compared only up to its
  // escape sequence.
  EXPECT_NE(shown.find("\rorvane: previewing big"), std::string::npos) << shown;
  EXPECT_NE(shown.find(", 3 of 10 files ("), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1b[2J"), std::string::npos) << "a name's escape sequence reaches the terminal";
  EXPECT_TRUE(cleared.ends_with("\r\x1b[K")) << cleared;
  EXPECT_EQ(standardOutput, "");
}

TEST(ProgressLine, MeasuredWorkTellsRateAndTimeLeftOnceTheyCanBeTold) {
  using orvane::host::ProgressLine;
  struct Case {
    double fraction;
    // Empty when only the share done is known; the text then has neither sizes nor a rate.
    std::optional<std::int64_t> totalBytes;
    std::chrono::milliseconds running;
    std::string text;
  };
  // Half of 30 MB in 4 s is 3.75 MB/s, shown as 3.8, and the other half needs another 4 s. A
  // quarter in 3 s leaves 3 x 0.75 / 0.25 = 9 s; a tenth in 90 s leaves 810 s, or 13.5 min, shown
  // as 14. The bar has 20 cells, so a quarter fills 5. After only 500 ms there is no rate yet,
  // half a percent gives no guess, and a fraction that is not a number counts as 0.
  const Case cases[] = {
      // Nothing done yet: no "Zero KB of", no rate, no guess.
      {0, 30'000'000, 3s, "[....................] 0%"},
      {0.5, 30'000'000, 500ms, "[##########..........] 50%, 15 MB of 30 MB"},
      {0.5, 30'000'000, 4s, "[##########..........] 50%, 15 MB of 30 MB, 3.8 MB/s, about 4 s left"},
      {0.25, std::nullopt, 3s, "[#####...............] 25%, about 9 s left"},
      {0.1, std::nullopt, 90s, "[##..................] 10%, about 14 min left"},
      {0.005, std::nullopt, 10s, "[....................] 0%"},
      {1, 30'000'000, 5s, "[####################] 100%, 30 MB of 30 MB, 6 MB/s"},
      {std::nan(""), 30'000'000, 5s, "[....................] 0%"},
  };
  // The running time is passed in, so no case has to wait or needs a terminal.
  for (const Case& c : cases)
    EXPECT_EQ(ProgressLine::measuredText(c.fraction, c.totalBytes, c.running), c.text) << c.fraction;
}

TEST(ProgressLine, StaysOffAStandardErrorThatIsNotATerminal) {
  Pipe error, output;
  {
    orvane::testing::StreamRedirection standardError(STDERR_FILENO, error.write.get());
    orvane::testing::StreamRedirection standardOutput(STDOUT_FILENO, output.write.get());
    // Declared last, so it ends before the redirections do and even its clearing sequence would
    // land in the pipes. It lives for 1.5 s, past the second after which a terminal would show it.
    orvane::host::ProgressLine progress("scanning for junk files");
    progress.update("12 files");
    std::this_thread::sleep_for(1500ms);
  }
  error.write = orvane::platform::FileDescriptor();
  output.write = orvane::platform::FileDescriptor();
  EXPECT_EQ(readUntil(error.read.get(), Clock::now(), never), "");
  EXPECT_EQ(readUntil(output.read.get(), Clock::now(), never), "");
}

TEST(Verbose, LogLinesReachStandardErrorOnlyWhenAskedFor) {
  struct Case {
    std::vector<std::string> options;
    std::optional<std::string> variable;  // ORVANE_VERBOSE
    bool shown;
  };
  // A value of "0" or an empty one leaves the log off like no variable at all, and --verbose wins
  // over "0".
  const Case cases[] = {
      {{}, std::nullopt, false}, {{"--verbose"}, std::nullopt, true}, {{}, "1", true},
      {{}, "0", false},          {{}, "", false},                     {{"--verbose"}, "0", true},
  };
  // Cut off before the number of terminals, which the test leaves open.
  const std::string logLine = "[com.kelvara.orvane.sync:sync] default: OrvaneSync monitoring roots=1 terminals=";
  for (const auto& c : cases) {
    // A new home for each case, so no run finds what an earlier one left.
    orvane::testing::TemporaryDirectory home;
    std::vector<std::string> extra{"HOME=" + home.path(), "XDG_DATA_HOME=" + home.path() + "/data",
                                   "XDG_RUNTIME_DIR=" + home.path()};
    if (c.variable) extra.push_back("ORVANE_VERBOSE=" + *c.variable);
    // The options come before the command's name, since --verbose belongs to orvane itself and not
    // to finder.
    std::vector<std::string> arguments = c.options;
    for (const char* a : {"finder", "menu", "--kind", "items", "--target", "/w", "--select", "/w/a.txt"})
      arguments.emplace_back(a);
    const auto result = orvane::testing::runOrvane(
        arguments, {.environment = orvane::testing::childEnvironment(extra), .timeout = std::chrono::seconds(60)});
    const std::string label = (c.options.empty() ? "" : c.options[0]) + " ORVANE_VERBOSE=" + c.variable.value_or("-");
    EXPECT_EQ(result.status, 0) << label << "\n" << result.error;
    // Compares presence with what the case expects, so a missing line and an unwanted one both
    // fail.
    EXPECT_EQ(result.error.find(logLine) != std::string::npos, c.shown) << label << "\n" << result.error;
    // Whether or not the log is shown, standard output holds the menu and none of the log.
    EXPECT_EQ(result.output.find("monitoring roots"), std::string::npos) << label;
    EXPECT_NE(result.output.find("Orvane"), std::string::npos) << label << "\n" << result.output;
  }
}
