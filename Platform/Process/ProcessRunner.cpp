#include "Platform/Process/ProcessRunner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "Platform/Core/TimeZone.hpp"
#include "Platform/Process/ChildProcess.hpp"
#include "Platform/Process/OutputLineDecoder_p.hpp"
#include "Platform/Process/Task.hpp"

extern char** environ;

namespace orvane::platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t readChunk = 64 * 1024;

// Writes to a pipe whose reader may be gone without raising SIGPIPE: the
// signal is blocked for this thread during the write, and one it raised is
// taken off again before the mask is restored.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  ssize_t written;
  do written = ::write(fd, data, size);
  while (written < 0 && errno == EINTR);
  const int writeError = errno;
  if (written < 0 && writeError == EPIPE) {
    const timespec now{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = writeError;
  return written;
}

// Reads what is there; 0 at end of file (or on an error, which ends the
// stream just the same).
std::size_t readSome(FileDescriptor& fd, char* buffer) {
  ssize_t got;
  do got = ::read(fd.get(), buffer, readChunk);
  while (got < 0 && errno == EINTR);
  if (got < 0 && errno == EAGAIN) return SIZE_MAX;
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

// The caller's environment, with the local time zone named when it is not
// (Platform/Core/TimeZone.hpp): a caller whose main never named it still runs the tool
// with the zone read once.
std::optional<std::vector<std::string>> environmentNamingTimeZone() {
  if (std::getenv("TZ") != nullptr) return std::nullopt;
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  entries.emplace_back("TZ=" + std::string(timezone::localZoneSetting));
  return entries;
}

}  // namespace

ProcessOutcome runProcess(const ProcessLaunch& launch, const ProcessStreams& streams, std::stop_token stop,
                          std::chrono::milliseconds terminationGracePeriod) {
  checkCancellation(stop);
  FileDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.isValid()) throw ProcessLaunchError(errno, launch.executable);
  std::atomic<bool> cancelled{false};
  // Runs at once when the stop was requested in between.
  std::stop_callback onStop(stop, [&] {
    cancelled = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(wake.get(), &one, sizeof one);
  });
  if (cancelled) throw CancellationError();

  // The run waits for the program on this thread, so the program may end
  // with it: killed outright, we leave no program behind.
  ProcessLaunch watched = launch;
  watched.endsWithCaller = true;
  ChildProcess child = ChildProcess::spawn(watched);
  FileDescriptor& input = child.standardInput();
  FileDescriptor& output = child.standardOutput();
  FileDescriptor& error = child.standardError();
  // A roomier pipe lets a chatty program write on while we read.
  if (output.isValid()) ::fcntl(output.get(), F_SETPIPE_SZ, 1024 * 1024);
  std::string_view pending = streams.standardInput ? std::string_view(*streams.standardInput) : std::string_view{};
  if (input.isValid()) {
    ::fcntl(input.get(), F_SETFL, ::fcntl(input.get(), F_GETFL) | O_NONBLOCK);
    if (pending.empty()) input.close();
  }

  bool stoppedByOutput = false;
  std::optional<Clock::time_point> terminationSent;
  std::optional<Clock::time_point> reapedAt;
  bool killSent = false;
  bool wakeSeen = false;
  std::string buffer(readChunk, '\0');

  const auto terminate = [&] {
    if (terminationSent || child.hasExited()) return;
    child.signal(SIGTERM);
    terminationSent = Clock::now();
  };

  while (output.isValid() || error.isValid() || !child.hasExited()) {
    pollfd fds[5];
    enum Slot { outputSlot, errorSlot, inputSlot, exitSlot, wakeSlot };
    fds[outputSlot] = {output.get(), POLLIN, 0};
    fds[errorSlot] = {error.get(), POLLIN, 0};
    fds[inputSlot] = {input.get(), POLLOUT, 0};
    fds[exitSlot] = {child.hasExited() ? -1 : child.pidfd(), POLLIN, 0};
    fds[wakeSlot] = {wakeSeen ? -1 : wake.get(), POLLIN, 0};

    // Deadlines only exist once the program was asked to end: the kill after
    // the grace period, and, once it is reaped, the wait for outputs that a
    // helper it left behind may keep open.
    int timeout = -1;
    const auto now = Clock::now();
    const auto millisecondsUntil = [&](Clock::time_point when) {
      return static_cast<int>(std::max<std::int64_t>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count() + 1));
    };
    if (terminationSent && !child.hasExited() && !killSent)
      timeout = millisecondsUntil(*terminationSent + terminationGracePeriod);
    if (terminationSent && reapedAt) timeout = millisecondsUntil(*reapedAt + terminationGracePeriod);
    // Without a pidfd (kernels before 5.3) the end is noticed by looking.
    const bool lookForExit = !child.hasExited() && child.pidfd() < 0;
    if (lookForExit) timeout = timeout < 0 ? 50 : std::min(timeout, 50);

    if (::poll(fds, 5, timeout) < 0 && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "poll");

    if (fds[wakeSlot].revents) {
      wakeSeen = true;
      terminate();
    }
    if (fds[outputSlot].revents) {
      const std::size_t got = readSome(output, buffer.data());
      if (got == 0) output.close();
      if (got != SIZE_MAX && !stoppedByOutput && streams.onOutput &&
          !streams.onOutput(std::string_view(buffer.data(), got))) {
        stoppedByOutput = true;
        terminate();
      }
    }
    if (fds[errorSlot].revents) {
      const std::size_t got = readSome(error, buffer.data());
      if (got == 0) error.close();
      else if (got != SIZE_MAX && streams.onError) streams.onError(std::string_view(buffer.data(), got));
    }
    if (fds[inputSlot].revents) {
      const ssize_t written = writeWithoutSigpipe(input.get(), pending.data(), pending.size());
      if (written > 0) pending.remove_prefix(static_cast<std::size_t>(written));
      if ((written < 0 && errno != EAGAIN) || pending.empty()) input.close();
    }
    if (fds[exitSlot].revents || lookForExit) {
      if (child.poll()) {
        reapedAt = Clock::now();
        if (input.isValid()) input.close();
      }
    }
    const auto later = Clock::now();
    if (terminationSent && !child.hasExited() && !killSent && later >= *terminationSent + terminationGracePeriod) {
      child.signal(SIGKILL);
      killSent = true;
    }
    if (terminationSent && reapedAt && later >= *reapedAt + terminationGracePeriod) {
      // The program is gone; what still holds its outputs is not waited for.
      if (output.isValid()) output.close();
      if (error.isValid()) error.close();
    }
  }

  if (cancelled) throw CancellationError();
  return ProcessOutcome{child.wait(), stoppedByOutput};
}

ProcessRunResult SystemProcessRunner::run(const std::string& executable, const std::vector<std::string>& arguments,
                                          const WorkingFolder& currentDirectory,
                                          const std::optional<std::string>& standardInput,
                                          const OutputLineHandler& onOutputLine, std::stop_token stop) const {
  ProcessLaunch launch{.executable = executable,
                       .arguments = arguments,
                       .currentDirectory = currentDirectory.path,
                       .currentDirectoryDescriptor = currentDirectory.descriptor,
                       .environment = environmentNamingTimeZone()};
  launch.standardInput = standardInput ? StandardStream::pipe() : StandardStream::null();
  launch.standardOutput = StandardStream::pipe();
  launch.standardError = StandardStream::pipe();

  OutputLineDecoder decoder;
  LineCollector errorTail;
  // Lines after the handler said stop are not delivered.
  bool stopped = false;
  const OutputLineDecoder::LineVisitor deliver = [&](const std::string& line) {
    return !onOutputLine || onOutputLine(line);
  };
  ProcessStreams streams{standardInput,
                         [&](std::string_view chunk) {
                           if (stopped) return false;
                           stopped = !(chunk.empty() ? decoder.finish(deliver) : decoder.append(chunk, deliver));
                           return !stopped;
                         },
                         [&](std::string_view chunk) { errorTail.append(chunk); }};
  const ProcessOutcome outcome = runProcess(launch, streams, stop, terminationGracePeriod);
  return ProcessRunResult{outcome.exit.terminationStatus(), errorTail.text(), outcome.stoppedByOutput};
}

}  // namespace orvane::platform
