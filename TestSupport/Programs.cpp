/*
 * Runs outside programs for tests and hands back what they printed. The pipe-based path goes
 * through the process runner and turns launch failures and timeouts into a result, so callers
 * check a status; the terminal path spawns the child itself, reads a pseudo-terminal until the far
 * end closes, and throws if the terminal cannot be set up. The remaining helpers build on the
 * pipe-based path or find programs beside the running executable.
 */
#include "TestSupport/Programs.hpp"

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Process/ChildProcess.hpp"
#include "Platform/Process/ProcessRunner.hpp"
#include "Platform/Process/Task.hpp"

namespace orvane::testing {

// An empty argument list returns the default result, status -1 with no text, before anything is
// started.
ProgramResult runProgram(const std::vector<std::string>& arguments, const ProgramOptions& options) {
  ProgramResult result;
  if (arguments.empty()) return result;
  platform::ProcessLaunch launch{.executable = arguments.front(),
                                 .arguments = {arguments.begin() + 1, arguments.end()},
                                 .searchPath = arguments.front().find('/') == std::string::npos,
                                 .currentDirectory = options.directory,
                                 .environment = options.environment};
  launch.standardInput = options.input ? platform::StandardStream::pipe() : platform::StandardStream::null();
  // With an output file there is no pipe to read, so the result's output stays empty.
  launch.standardOutput = options.outputFile ? platform::StandardStream::file(*options.outputFile)
                                             : platform::StandardStream::pipe();
  launch.standardError = options.captureError ? platform::StandardStream::pipe() : platform::StandardStream::inherit();
  const platform::ProcessStreams streams{options.input,
                                         [&](std::string_view chunk) {
                                           result.output.append(chunk);
                                           return true;
                                         },
                                         [&](std::string_view chunk) { result.error.append(chunk); }};

  // The deadline: a stop requested from a timer thread unless the run ends first.
  std::stop_source deadline;
  std::mutex mutex;
  std::condition_variable_any finished;
  // Declared after the mutex, the condition and the stop source, so it is destroyed first: its
  // destructor requests a stop and joins while all three still exist, on every way out.
  std::jthread timer([&](std::stop_token done) {
    std::unique_lock lock(mutex);
    // The predicate is constantly false, so a stray wakeup goes back to waiting and the wait
    // itself returns false. Only the thread's own stop token tells a finished run from an expired
    // timeout.
    if (!finished.wait_for(lock, done, options.timeout, [] { return false; }) && !done.stop_requested())
      deadline.request_stop();
  });
  try {
    const auto outcome = platform::runProcess(launch, streams, deadline.get_token());
    // Follows the shell's convention: a program ended by signal 9 gives 137.
    result.status = outcome.exit.signalled ? 128 + outcome.exit.code : outcome.exit.code;
  } catch (const platform::CancellationError&) {
    result.status = -1;
    // Appended, so whatever the program wrote before the deadline is kept.
    result.error += "\n(killed after " + std::to_string(options.timeout.count()) + " s)";
  } catch (const platform::ProcessLaunchError& error) {
    result.status = -1;
    result.error = error.what();
  }
  return result;
}

std::string orvaneExecutable() { return siblingExecutable("orvane"); }

ProgramResult runOrvane(const std::vector<std::string>& arguments, ProgramOptions options) {
  std::vector<std::string> command{orvaneExecutable()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  // Overrides the caller's setting; the options are taken by value, so the caller's copy is
  // untouched.
  options.captureError = true;
  return runProgram(command, options);
}

std::string runOnTerminal(const std::vector<std::string>& arguments, const std::optional<std::string>& directory,
                          std::chrono::seconds timeout) {
  if (arguments.empty()) return {};
  int master = -1, replica = -1;
  if (::openpty(&master, &replica, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  // Both ends get owners at once, so the throw below leaks neither.
  platform::FileDescriptor ours(master), theirs(replica);
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) throw std::runtime_error("ptsname_r failed");

  // In a session of its own, the first of the three opens of the terminal
  // makes it the program's controlling terminal, as a login would.
  platform::ProcessLaunch launch{.executable = arguments.front(),
                                 .arguments = {arguments.begin() + 1, arguments.end()},
                                 .currentDirectory = directory,
                                 .newSession = true};
  launch.standardInput = launch.standardOutput = launch.standardError = platform::StandardStream::file(name);
  auto child = platform::ChildProcess::spawn(launch);
  // From now on only the program holds the terminal's far end, so reading
  // ends (with EIO) once it and its helpers have gone.
  theirs = platform::FileDescriptor();

  std::string shown;
  // One deadline for the whole run: each poll gets only the time left, so steady output cannot
  // extend it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{ours.get(), POLLIN, 0};
    // A negative timeout would make poll wait forever, so an expired deadline skips the call and
    // counts as a timeout.
    const int polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) {
      shown += "\n(killed after " + std::to_string(timeout.count()) + " s)";
      break;  // the child is killed as it goes out of scope
    }
    const ssize_t n = ::read(ours.get(), buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  // A closed terminal does not prove the program has exited, so it gets a moment to finish.
  child.waitFor(std::chrono::seconds(10));
  return shown;
}

bool programExists(const std::string& name) {
  // The name travels as $1 instead of being spliced into the script, so the shell never interprets
  // its characters; the second "sh" fills $0.
  return runProgram({"sh", "-c", "command -v \"$1\" >/dev/null", "sh", name}).status == 0;
}

std::vector<std::string> childEnvironment(std::vector<std::string> extra) {
  // A variable that is unset here is left out, not passed on as empty.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH"})
    if (const char* value = std::getenv(name)) extra.push_back(std::string(name) + "=" + value);
  return extra;
}

std::string selfExecutable() {
  char buffer[4096];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0) throw std::runtime_error("cannot read /proc/self/exe");
  // readlink adds no terminating zero, so the length must come from its return value.
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string siblingExecutable(const std::string& name) {
  const std::string self = selfExecutable();
  // Keeps everything up to the last slash: "/b/bin/tests" with "orvane" gives "/b/bin/orvane".
  // Whether that file exists is not checked.
  return self.substr(0, self.rfind('/') + 1) + name;
}

}  // namespace orvane::testing
