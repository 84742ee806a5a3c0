// orvane drain [--watch]: the main application's side of the request queue.
// Drains the app group's queue as the main application does, printing each
// handled request as one JSON line and the drain report last. With --watch
// it stays, counts as the running main application, and drains again on
// every mailbox notification until interrupted.
#include <stop_token>

#include "Host/CommandLine.hpp"
#include "Host/HostCommand.hpp"
#include "Host/InterruptToStop.hpp"
#include "Host/StandardOutput.hpp"
#include "Host/Terminal.hpp"
#include "Platform/Files/FileOperations.hpp"
#include "Platform/Process/MainQueue.hpp"
#include "Platform/System/Workspace.hpp"
#include "RequestMailbox/AppGroup.hpp"
#include "RequestMailbox/DarwinNotifier.hpp"
#include "RequestMailbox/Mailbox.hpp"

namespace orvane::host {
namespace {

constexpr const char* usage = "orvane drain [--watch]";

class OutputFailed : public Error {
  using Error::Error;
};

// Writes and flushes `text`; OutputFailed when it did not reach standard output.
void printChecked(const std::string& text) {
  out() << text << flush;
  if (out().error() != 0) throw OutputFailed("cannot write standard output");
}

// Handling a request is printing it: a request whose line was not written
// is the handler's failure, and stays in "Failed".
void printRequest(const IPCRequest& request) { printChecked(request.encoded() + '\n'); }

// {"processed":N,"duplicates":N,"failed":N}, in the report's own order.
void printReport(const RequestQueue::DrainReport& report) {
  printChecked("{\"processed\":" + std::to_string(report.processed) +
               ",\"duplicates\":" + std::to_string(report.duplicates) + ",\"failed\":" + std::to_string(report.failed) +
               "}\n");
}

// One drain; false (with the reason on standard error) when it failed or a
// line could not be written.
bool drainOnce(std::stop_token stop = {}) {
  bool written = true;
  // A request whose line cannot be written is lost to the handler's failure;
  // the drain stops there, so the others stay queued for the next one
  // rather than fail one after another.
  std::stop_source unwritable;
  const std::stop_callback forward(stop, [&unwritable] { unwritable.request_stop(); });
  bool requestLost = false;
  const auto handler = [&](const IPCRequest& request) {
    try {
      printRequest(request);
    } catch (const OutputFailed&) {
      written = false;
      requestLost = true;
      unwritable.request_stop();
      throw;
    }
  };
  try {
    printReport(Mailbox::processPending(handler, unwritable.get_token()));
  } catch (const OutputFailed&) {
    written = false;
  } catch (const Error& error) {
    // Interrupted while another drain held the queue: nothing to report.
    if (stop.stop_requested()) return true;
    err() << "orvane drain: " << shown(error.what(), STDERR_FILENO) << '\n';
    return false;
  }
  if (!written) {
    // Said here once, with what it means for the queue, and not again on exit.
    err() << "orvane drain: " << standard_output::failure().value_or("cannot write standard output")
          << (requestLost ? "; the request being written is set aside in \"Failed\", the others stay queued" : "")
          << '\n';
    standard_output::markReported();
  }
  return written;
}

int watch() {
  // Ctrl-C, SIGTERM and a closed terminal stop the watch; taken before any
  // thread starts, so the notification watcher inherits the blocked signals.
  // Once the lock is given back, main() ends by the signal (128 plus its
  // number), as a program that did not catch it would.
  std::stop_source stop;
  const InterruptToStop interrupts(stop);

  platform::RunningApplicationLock running(AppGroup::appBundleID);
  if (!running.held()) {
    err() << "orvane drain: the main application is already running\n";
    return 1;
  }
  auto& mainQueue = platform::MainQueue::shared();
  const auto token = DarwinNotifier::observe(AppGroup::mailboxNotification, mainQueue,
                                            [stopToken = stop.get_token()] { drainOnce(stopToken); });
  // Registered first, so a request sent meanwhile is not left waiting.
  const bool started = drainOnce(stop.get_token());
  if (started) mainQueue.run(stop.get_token());
  DarwinNotifier::cancel(token);
  return started ? 0 : 1;
}

int run(std::span<const std::string> words) {
  bool watching = false;
  Arguments arguments(words);
  while (const auto option = arguments.nextOption()) {
    if (*option == "--watch")
      watching = true;
    else
      arguments.unknownOption();
  }
  arguments.operands(0, "");
  if (watching) return watch();
  return drainOnce() ? 0 : 1;
}

const HostCommand::Registration registration({
    .name = "drain",
    .summary = "drain the app group's request queue as the main application",
    .usage = usage,
    .run = run,
    .details = "Drains the request queue once, printing each handled request as one JSON line and\n"
               "the drain report last. --watch keeps draining on every mailbox notification, as the\n"
               "running main application, until interrupted.",
});

}  // namespace
}  // namespace orvane::host
