/*
 * Starts a program with its standard output on a pipe and collects that output in `output_`.
 * `waitForLine` and `wait` both read through `readSome`, which does one bounded read at a time, so
 * output arrives only while one of them runs. `consumed_` marks how far `waitForLine` has got.
 */
#include "TestSupport/ChildProcess.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace orvane::testing {
namespace {

platform::ChildProcess start(const std::string& program, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment) {
  platform::ProcessLaunch launch{.executable = program, .arguments = arguments, .environment = environment};
  launch.standardOutput = platform::StandardStream::pipe();
  launch.standardError = platform::StandardStream::inherit();
  return platform::ChildProcess::spawn(launch);
}

}  // namespace

void say(const std::string& line) {
  const std::string text = line + "\n";
  // Written directly and unbuffered, so the parent sees the line without a flush.
  [[maybe_unused]] auto ignored = ::write(STDOUT_FILENO, text.data(), text.size());
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment)
    : process_(start(program, arguments, environment)) {}

ChildProcess ChildProcess::test(std::string_view name, const std::vector<std::string>& environment) {
  return ChildProcess(selfExecutable(),
                      {"--gtest_also_run_disabled_tests", "--gtest_filter=ChildProcess.DISABLED_" + std::string(name)},
                      environment);
}

std::optional<std::string> ChildProcess::waitForLine(std::string_view fragment, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // Searches what was read earlier before reading more. A match also uses up the lines before
    // it: with "a\nready\nb\n", finding "ready" moves `consumed_` to 8, and the next call starts
    // at "b".
    for (std::size_t start = consumed_, end; (end = output_.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = output_.substr(start, end - start);
      if (line.find(fragment) != std::string::npos) {
        consumed_ = end + 1;
        return line;
      }
    }
    if (!readSome(deadline)) return std::nullopt;
  }
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Reads to the end first, because a child blocked on a full pipe would never exit.
  while (readSome(deadline)) {
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  auto exit = process_.waitFor(std::max(left, std::chrono::milliseconds(0)));
  if (!exit) {
    process_.signal(SIGKILL);
    exit = process_.wait();
  }
  // A child killed after the timeout gives 128 + 9 = 137.
  return exit->signalled ? 128 + exit->code : exit->code;
}

bool ChildProcess::readSome(Clock::time_point deadline) {
  auto& out = process_.standardOutput();
  if (!out.isValid()) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  pollfd ready{out.get(), POLLIN, 0};
  const int n = ::poll(&ready, 1, static_cast<int>(left));
  // An interrupted poll returns true with nothing read, so the caller tries again with the time
  // that is left.
  if (n < 0) return errno == EINTR;
  if (n == 0) return false;
  char buffer[65536];
  ssize_t got;
  do got = ::read(out.get(), buffer, sizeof buffer);
  while (got < 0 && errno == EINTR);
  if (got <= 0) {
    // Closing makes later calls return at once.
    out.close();
    return false;
  }
  output_.append(buffer, static_cast<std::size_t>(got));
  return true;
}

}  // namespace orvane::testing
