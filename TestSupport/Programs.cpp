#include "TestSupport/Programs.hpp"

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Platform/ProcessRunner.hpp"
#include "Platform/Task.hpp"

namespace orvane::testing {

ProgramResult runProgram(const std::vector<std::string>& arguments, const ProgramOptions& options) {
  ProgramResult result;
  if (arguments.empty()) return result;
  platform::ProcessLaunch launch{.executable = arguments.front(),
                                 .arguments = {arguments.begin() + 1, arguments.end()},
                                 .searchPath = arguments.front().find('/') == std::string::npos,
                                 .currentDirectory = options.directory,
                                 .environment = options.environment};
  launch.standardInput = options.input ? platform::StandardStream::pipe() : platform::StandardStream::null();
  launch.standardOutput = platform::StandardStream::pipe();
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
  std::jthread timer([&](std::stop_token done) {
    std::unique_lock lock(mutex);
    if (!finished.wait_for(lock, done, options.timeout, [] { return false; }) && !done.stop_requested())
      deadline.request_stop();
  });
  try {
    const auto outcome = platform::runProcess(launch, streams, deadline.get_token());
    result.status = outcome.exit.signalled ? 128 + outcome.exit.code : outcome.exit.code;
  } catch (const platform::CancellationError&) {
    result.status = -1;
    result.error += "\n(killed after " + std::to_string(options.timeout.count()) + " s)";
  } catch (const platform::ProcessLaunchError& error) {
    result.status = -1;
    result.error = error.what();
  }
  return result;
}

bool programExists(const std::string& name) {
  return runProgram({"sh", "-c", "command -v \"$1\" >/dev/null", "sh", name}).status == 0;
}

std::vector<std::string> childEnvironment(std::vector<std::string> extra) {
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH"})
    if (const char* value = std::getenv(name)) extra.push_back(std::string(name) + "=" + value);
  return extra;
}

std::string selfExecutable() {
  char buffer[4096];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0) throw std::runtime_error("cannot read /proc/self/exe");
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string siblingExecutable(const std::string& name) {
  const std::string self = selfExecutable();
  return self.substr(0, self.rfind('/') + 1) + name;
}

}  // namespace orvane::testing
