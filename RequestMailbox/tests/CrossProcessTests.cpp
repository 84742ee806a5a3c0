/*
 * Runs the request queue and the notification channel across real process boundaries, with child
 * processes started by role name and set up through ORVANE_ environment variables. Parent and
 * children share one temporary folder and meet through files in it or through lines a child
 * prints, so a test that kills or releases a child first waits for such a sign. The outcome is
 * then judged from exit codes, drain reports and what is left in the queue's folders.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "Platform/Core/Uuid.hpp"
#include "Platform/Files/FileOperations.hpp"
#include "RequestMailbox/tests/QueueFixtures.hpp"
#include "TestSupport/ChildProcess.hpp"

using namespace orvane;
using namespace orvane::testing;
using platform::Date;

namespace {

// A file that does not exist gives an empty list, because the failed stream ends the loop at once.
// A drainer that left no file thus counts as having handled nothing.
std::vector<std::string> lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// Polls on the steady clock, so a change of the wall clock cannot stretch the limit. Running out
// of time returns false, which lets the caller add the child's output to its failure.
bool waitForFile(const std::string& path, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!platform::FileOperations::standard().itemExists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

TEST(CrossProcess, ManySendersAndDrainersHandleEveryRequestExactlyOnce) {
  constexpr int senders = 4, drainers = 3, perSender = 600;
  TemporaryDirectory dir;
  const std::string root = dir / "queue";
  const std::string rootVariable = "ORVANE_QUEUE_ROOT=" + root;
  const std::string stop = dir / "stop";

  // The drainers start before the senders, so that draining overlaps with sending and the drainers
  // compete for the same requests.
  std::vector<ChildProcess> children;
  for (int i = 0; i < drainers; ++i)
    children.push_back(ChildProcess::test(
        "Drainer", childEnvironment({rootVariable, "ORVANE_STOP=" + stop, "ORVANE_OUT=" + dir / ("handled-" + std::to_string(i))})));
  std::vector<ChildProcess> sending;
  for (int i = 0; i < senders; ++i)
    sending.push_back(ChildProcess::test("Sender", childEnvironment({rootVariable, "ORVANE_COUNT=" + std::to_string(perSender),
                                                                    "ORVANE_OUT=" + dir / ("sent-" + std::to_string(i))})));
  // The senders must have ended before the stop file is written. A drainer that left earlier could
  // leave late requests in the queue.
  for (auto& child : sending) EXPECT_EQ(child.wait(std::chrono::minutes(5)), 0) << child.output();
  writeFile(stop, "");
  for (auto& child : children) EXPECT_EQ(child.wait(std::chrono::minutes(5)), 0) << child.output();

  // Counts rather than sets: an identifier handled twice gives 2 against 1 and fails the
  // comparison, where a set would hide it.
  std::map<std::string, int> sent, handled;
  for (int i = 0; i < senders; ++i)
    for (const auto& id : lines(dir / ("sent-" + std::to_string(i)))) ++sent[id];
  for (int i = 0; i < drainers; ++i)
    for (const auto& id : lines(dir / ("handled-" + std::to_string(i)))) ++handled[id];
  // 4 senders times 600 is 2400 distinct identifiers. Without this check two equally short maps
  // would still compare equal.
  EXPECT_EQ(sent.size(), static_cast<std::size_t>(senders * perSender));
  EXPECT_EQ(handled, sent);  // every request once, and nothing else
  EXPECT_TRUE(folderEntries(root + "/Requests").empty()) << folderEntries(root + "/Requests").size();
  EXPECT_TRUE(folderEntries(root + "/Processing").empty());
  EXPECT_TRUE(folderEntries(root + "/Failed").empty());
  EXPECT_EQ(folderEntries(root + "/Completed").size(), sent.size());
}

namespace {

// Starts a drainer of the queue in `dir`, waits until it reaches `mode`
// ("inHandler" or "afterReceipt"), and kills it there with SIGKILL. Returns
// its exit status and output.
std::pair<int, std::string> killDrainerAt(const TemporaryDirectory& dir, const std::string& mode) {
  auto drainer = ChildProcess::test("KilledDrainer", childEnvironment({"ORVANE_QUEUE_ROOT=" + dir / "queue",
                                                                     "ORVANE_READY=" + dir / "ready",
                                                                     "ORVANE_MODE=" + mode}));
  // EXPECT and not ASSERT, since a fatal assertion can only stand in a function that returns void.
  // After a timeout the child is still killed and waited for.
  EXPECT_TRUE(waitForFile(dir / "ready")) << drainer.output();
  drainer.signal(SIGKILL);
  const int status = drainer.wait();
  return {status, drainer.output()};
}

}  // namespace

TEST(CrossProcess, ARequestOfAKilledDrainIsRecoveredAndHandledAgain) {
  TemporaryDirectory dir;
  const RequestQueue queue(dir / "queue");
  const IPCRequest request = makeRequest(Date::now());
  queue.send(request);
  const auto [status, output] = killDrainerAt(dir, "inHandler");
  EXPECT_EQ(status, 128 + SIGKILL);
  EXPECT_NE(output.find("HANDLED " + request.id().lowercaseString()), std::string::npos);
  // The request was moved out of Requests before the handler ran. This left-over file is what the
  // next drain recovers.
  EXPECT_EQ(folderEntries(dir / "queue/Processing").size(), 1u);

  std::vector<std::string> handled;
  const auto report = queue.processPending(Date::now(), [&](const IPCRequest& r) { handled.push_back(r.id().lowercaseString()); });
  // The whole report is compared, so a recovered request must count as processed and not as a
  // duplicate or a failure. A handler can therefore see the same request twice.
  EXPECT_EQ(report, (RequestQueue::DrainReport{.processed = 1}));
  EXPECT_EQ(handled, std::vector<std::string>{request.id().lowercaseString()});
  EXPECT_TRUE(folderEntries(dir / "queue/Processing").empty());
}

TEST(CrossProcess, AKilledDrainWhoseReceiptWasWrittenLeavesADuplicate) {
  TemporaryDirectory dir;
  const RequestQueue queue(dir / "queue");
  const IPCRequest request = makeRequest(Date::now());
  queue.send(request);
  killDrainerAt(dir, "afterReceipt");
  // The receipt carries the request's identifier in its name. It exists although the drainer never
  // finished, and it turns the second pass into a duplicate.
  EXPECT_EQ(folderEntries(dir / "queue/Completed"), std::vector<std::string>{request.id().lowercaseString() + ".receipt"});

  bool called = false;
  const auto report = queue.processPending(Date::now(), [&](const IPCRequest&) { called = true; });
  EXPECT_EQ(report, (RequestQueue::DrainReport{.duplicates = 1}));
  EXPECT_FALSE(called);
  EXPECT_TRUE(folderEntries(dir / "queue/Processing").empty());
  EXPECT_TRUE(folderEntries(dir / "queue/Requests").empty());
}

TEST(CrossProcess, ADrainWaitsForAnotherProcessesLockThroughSignals) {
  TemporaryDirectory dir;
  const RequestQueue queue(dir / "queue");
  queue.send(makeRequest(Date::now()));
  auto holder = ChildProcess::test("LockHolder", childEnvironment({"ORVANE_QUEUE_ROOT=" + dir / "queue",
                                                                  "ORVANE_RELEASE=" + dir / "release"}));
  // Fatal on failure: without the lock held elsewhere, the drain below would have nothing to wait
  // for.
  ASSERT_TRUE(holder.waitForLine("LOCKED")) << holder.output();

  // A handler without SA_RESTART: the waiting lock call sees EINTR.
  struct sigaction action {};
  // An empty handler is enough to interrupt a system call, while the default action of SIGUSR1
  // would end the whole test process.
  action.sa_handler = [](int) {};
  struct sigaction previous {};
  sigaction(SIGUSR1, &action, &previous);

  // Set last by the thread, after the report or the failure text. The main thread reads those two
  // only once this is true or the thread is joined.
  std::atomic<bool> finished = false;
  std::optional<RequestQueue::DrainReport> report;
  std::string failure;
  std::thread drain([&] {
    // An exception that left the thread's function would end the process through std::terminate,
    // so it is kept as text and checked after the join.
    try {
      report = queue.processPending(Date::now(), [](const IPCRequest&) {});
    } catch (const std::exception& error) {
      failure = error.what();
    }
    finished = true;
  });
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Aimed at the draining thread itself; a signal to the process could be delivered to the main
    // thread and interrupt nothing there.
    pthread_kill(drain.native_handle(), SIGUSR1);
  }
  EXPECT_FALSE(finished) << "drained while another process held the lock: " << failure;
  // The release has to come before the join, which would otherwise wait for a lock that nobody
  // gives back.
  writeFile(dir / "release", "");
  drain.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_EQ(failure, "");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->processed, 1);
}

TEST(CrossProcess, ANotificationPostedInOneProcessReachesAnother) {
  TemporaryDirectory dir;
  // A random name keeps test runs at the same time from hearing each other. The prefix added below
  // makes the variable ORVANE_NAME.
  const std::string name = "NAME=com.kelvara.orvane.test." + platform::Uuid::random().lowercaseString();
  const auto environment = childEnvironment({"ORVANE_" + name, "XDG_RUNTIME_DIR=" + dir.path()});
  auto observer = ChildProcess::test("Observer", environment);
  // The observer has to be listening before the poster starts, or the notification could pass
  // unheard.
  ASSERT_TRUE(observer.waitForLine("READY")) << observer.output();
  auto poster = ChildProcess::test("Poster", environment);
  EXPECT_EQ(poster.wait(), 0);
  EXPECT_TRUE(observer.waitForLine("RECEIVED")) << observer.output();
  EXPECT_EQ(observer.wait(), 0);
}
