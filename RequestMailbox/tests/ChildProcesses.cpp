// The child tests that other tests start in processes of their own (see
// ChildProcess.hpp). Each reads its orders from the environment and reports
// on standard output, one line per fact.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "Platform/Files/FileOperations.hpp"
#include "Platform/Process/MainQueue.hpp"
#include "RequestMailbox/AppGroup.hpp"
#include "RequestMailbox/DarwinNotifier.hpp"
#include "RequestMailbox/Mailbox.hpp"
#include "RequestMailbox/RequestQueue.hpp"
#include "TestSupport/ChildProcess.hpp"

using namespace orvane;
using namespace orvane::testing;
using platform::Date;

namespace {

// An unset variable reads as an empty string, so callers cannot tell the two apart.
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string orAbsent(const std::optional<std::string>& value) { return value ? *value : "(absent)"; }

// Appends one line with a single write, so lines of concurrent writers never mix.
void appendLine(int fd, const std::string& line) {
  const std::string text = line + "\n";
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// `done` is a reference, read again each round: the observers' callbacks set it while runPending
// runs them here. Returns false when the limit passes first.
bool serveMainQueueUntil(const bool& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done && std::chrono::steady_clock::now() < deadline)
    platform::MainQueue::shared().runPending(std::chrono::milliseconds(20));
  return done;
}

}  // namespace

TEST(ChildProcess, DISABLED_AppGroupProbe) {
  // First accesses race from several threads; all must see one value.
  std::vector<std::thread> threads;
  // Sized before the threads start and not resized later, so each thread writes its own element
  // without a lock.
  std::vector<std::string> names(8);
  for (std::size_t i = 0; i < names.size(); ++i)
    threads.emplace_back([&names, i] { names[i] = AppGroup::defaultsSuiteName() + "|" + orAbsent(AppGroup::containerURL()); });
  // All threads must be done before the setenv below, which may not run while another thread reads
  // the environment.
  for (auto& t : threads) t.join();
  for (const auto& name : names) EXPECT_EQ(name, names[0]);

  // to_string turns the bool into "1" or "0", the texts the parent compares with.
  say("PROBE isRunningTests=" + std::to_string(AppGroup::isRunningTests()));
  // The parent needs the pid to build the expected isolated suite name.
  say("PROBE pid=" + std::to_string(getpid()));
  say("PROBE suite=" + AppGroup::defaultsSuiteName());
  say("PROBE container=" + orAbsent(AppGroup::containerURL()));
  say("PROBE legacy=" + orAbsent(AppGroup::legacyMailboxURL()));
  say("PROBE requests=" + orAbsent(AppGroup::requestsURL()));
  say("PROBE processing=" + orAbsent(AppGroup::processingURL()));
  say("PROBE failed=" + orAbsent(AppGroup::failedURL()));
  // Values are settled: a later change of the environment changes nothing.
  setenv("ORVANE_TESTING", AppGroup::isRunningTests() ? "0" : "1", 1);
  say("PROBE stillRunningTests=" + std::to_string(AppGroup::isRunningTests()));
}

TEST(ChildProcess, DISABLED_MailboxSend) {
  bool notified = false;
  // Observing starts before the send, since a notification posted earlier would be missed.
  const auto token = DarwinNotifier::observe(AppGroup::mailboxNotification, platform::MainQueue::shared(),
                                             [&] { notified = true; });
  try {
    Mailbox::send(IPCRequest::decode(variable("ORVANE_REQUEST")));
    say("SENT");
  } catch (const Mailbox::MailboxError& error) {
    say(error == Mailbox::MailboxError::containerUnavailable() ? "CONTAINER_UNAVAILABLE" : "MAILBOX_ERROR");
    return;
  }
  if (serveMainQueueUntil(notified, std::chrono::seconds(10))) say("NOTIFIED");
  DarwinNotifier::cancel(token);
}

TEST(ChildProcess, DISABLED_MailboxDrain) {
  try {
    const auto report = Mailbox::processPending([](const IPCRequest& request) { say("HANDLED " + request.encoded()); });
    // The order is processed, duplicates, failed: "REPORT 2 1 0" means two handled, one duplicate,
    // none set aside.
    say("REPORT " + std::to_string(report.processed) + " " + std::to_string(report.duplicates) + " " +
        std::to_string(report.failed));
  } catch (const Mailbox::MailboxError& error) {
    say(error == Mailbox::MailboxError::containerUnavailable() ? "CONTAINER_UNAVAILABLE" : "MAILBOX_ERROR");
  } catch (const platform::FileError& error) {
    say("FILE_ERROR " + std::string(error.what()));
  }
}

TEST(ChildProcess, DISABLED_Sender) {
  const RequestQueue queue(variable("ORVANE_QUEUE_ROOT"));
  // An unset count gives atoi an empty string, hence 0 and no requests.
  const int count = std::atoi(variable("ORVANE_COUNT").c_str());
  std::string ids;
  for (int i = 0; i < count; ++i) {
    FinderActionContext context;
    context.selection = {"/file-" + std::to_string(i)};
    const IPCRequest request(platform::Uuid::random(), Date::now(), FinderAction::copyPaths, context);
    queue.send(request);
    // Added only after send returned, in the same lower-case form the Drainer child writes, so the
    // two lists can be compared. The file is written once, after the last send.
    ids += request.id().lowercaseString() + "\n";
  }
  std::ofstream(variable("ORVANE_OUT")) << ids;
}

TEST(ChildProcess, DISABLED_Drainer) {
  const RequestQueue queue(variable("ORVANE_QUEUE_ROOT"));
  const std::string stop = variable("ORVANE_STOP");
  // With O_APPEND each write lands at the current end of the file, even when several drainers
  // share it.
  const int out = ::open(variable("ORVANE_OUT").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(out, 0);
  // Writes a line per handler call, so a request handled twice shows up as a repeated id.
  const auto handler = [out](const IPCRequest& request) { appendLine(out, request.id().lowercaseString()); };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!platform::FileOperations::standard().itemExists(stop) && std::chrono::steady_clock::now() < deadline) {
    const auto report = queue.processPending(Date::now(), handler);
    EXPECT_EQ(report.failed, 0);
    // Sleeps only after a round that handled nothing; with work coming in, the next drain follows
    // at once.
    if (report.processed == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Every sender finished before the stop file appeared: one more drain takes the rest.
  EXPECT_EQ(queue.processPending(Date::now(), handler).failed, 0);
  ::close(out);
}

namespace {

// Stops for good once the claimed request's file is about to be deleted,
// that is, after the handler ran and the receipt was written.
struct StallBeforeDelete : platform::FileOperations {
  std::string ready;
  void removeItem(const std::string& path) const override {
    // A drain deletes from "Processing" only the request it has claimed. Pruned files lie in other
    // folders and go on to the real removal.
    if (path.find("/Processing/") != std::string::npos) {
      // The temporary stream closes at the end of this statement, so the ready file is complete
      // before the process stalls.
      std::ofstream(ready) << "ready";
      while (true) pause();
    }
    FileOperations::removeItem(path);
  }
};

}  // namespace

// Stalls a drain at one of two points so that it can be killed there. In "afterReceipt" mode the
// receipt exists, so the next drain moves the file back, finds the receipt and counts a duplicate.
// Otherwise the handler itself stalls before any receipt, and the next drain hands the request out
// again if it is still fresh.
TEST(ChildProcess, DISABLED_KilledDrainer) {
  const std::string ready = variable("ORVANE_READY");
  const std::string root = variable("ORVANE_QUEUE_ROOT");
  if (variable("ORVANE_MODE") == "afterReceipt") {
    // The queue keeps only a pointer to its file operations, so this object has to outlive it.
    StallBeforeDelete files;
    files.ready = ready;
    RequestQueue(root, files).processPending(Date::now(), [](const IPCRequest& request) {
      say("HANDLED " + request.id().lowercaseString());
    });
  } else {
    RequestQueue(root).processPending(Date::now(), [&](const IPCRequest& request) {
      say("HANDLED " + request.id().lowercaseString());
      std::ofstream(ready) << "ready";
      while (true) pause();
    });
  }
}

TEST(ChildProcess, DISABLED_LockHolder) {
  // Must match the lock file name in RequestQueue.cpp, or the drains would not contend for this
  // file.
  const std::string lockPath = variable("ORVANE_QUEUE_ROOT") + "/.drain.lock";
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // Zeroed, so start and length are 0: from the file's beginning, a length of 0 covers everything
  // to its end, however far it grows.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_SETLKW, &whole), 0);
  // Said only once the lock is held, so a reader of this line knows that drains now have to wait.
  say("LOCKED");
  const std::string release = variable("ORVANE_RELEASE");
  // Gives up after 3000 sleeps of 10 ms, about 30 seconds, if no release file appears. Closing the
  // descriptor then drops the lock.
  for (int i = 0; i < 3000 && !platform::FileOperations::standard().itemExists(release); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::close(fd);
}

TEST(ChildProcess, DISABLED_Observer) {
  bool received = false;
  const auto token = DarwinNotifier::observe(variable("ORVANE_NAME"), platform::MainQueue::shared(), [&] {
    EXPECT_TRUE(platform::MainQueue::isMainThread());
    received = true;
  });
  ASSERT_NE(token, 0);
  // Said after registration, so whoever waits for it can post without the notification being
  // missed.
  say("READY");
  if (serveMainQueueUntil(received, std::chrono::seconds(20))) say("RECEIVED");
}

TEST(ChildProcess, DISABLED_Poster) { DarwinNotifier::post(variable("ORVANE_NAME")); }
