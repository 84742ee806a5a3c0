/*
 * Exercises sending and draining through the mailbox, including the import of a request left in
 * the older single-file form. The mailbox calls run in child processes, which print what happened
 * as marker lines, while the test prepares and inspects the container's files from outside. A
 * drain imports the old file first and then handles the queue, so one report covers both.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/Files/FileOperations.hpp"
#include "RequestMailbox/tests/QueueFixtures.hpp"
#include "TestSupport/ChildProcess.hpp"

using namespace orvane;
using namespace orvane::testing;
using platform::Date;

namespace {

// The mailbox runs in child processes, each in normal mode with the app
// group's container inside this test's own folder.
struct MailboxTest : ::testing::Test {
  // Has to stay the first member: the container path is built from it, and the path of the old
  // file from the container.
  TemporaryDirectory home;
  std::string container = home / "data/orvane/group-containers/QW7ZRN2TXB.com.kelvara.orvane";
  std::string legacy = container + "/mailbox/request.json";

  // Takes the extra variables by value and adds the folders to that copy, so callers can pass a
  // temporary list.
  std::vector<std::string> environment(std::vector<std::string> extra = {}) {
    extra.push_back("XDG_DATA_HOME=" + home / "data");
    extra.push_back("XDG_RUNTIME_DIR=" + home.path());
    return childEnvironment(extra);
  }
  ChildProcess drain() { return ChildProcess::test("MailboxDrain", environment()); }
  void writeLegacy(const std::string& text) {
    // The folder has to be made here because no mailbox has run in this container yet.
    platform::FileOperations::standard().createDirectory(container + "/mailbox");
    writeFile(legacy, text);
  }
};

// Builds a schema 1 record. The same time and identifier always give the same text, which lets a
// test produce one request twice.
std::string legacyRecord(Date timestamp, const platform::Uuid& id = platform::Uuid::random()) {
  char text[256];
  std::snprintf(text, sizeof text, R"({"id":"%s","timestamp":%.6f,"action":"copyPaths","paths":["/a","/b"]})",
                id.uppercaseString().c_str(), timestamp.secondsSinceReferenceDate);
  return text;
}

}  // namespace

TEST_F(MailboxTest, SendQueuesTheRequestAndPostsTheMailboxNotification) {
  const IPCRequest request = makeRequest(Date::now());
  auto child = ChildProcess::test("MailboxSend", environment({"ORVANE_REQUEST=" + request.encoded()}));
  EXPECT_EQ(child.wait(), 0) << child.output();
  EXPECT_NE(child.output().find("SENT\n"), std::string::npos) << child.output();
  EXPECT_NE(child.output().find("NOTIFIED\n"), std::string::npos) << child.output();
  // Sending alone leaves exactly one file under its final name; it is handled only when the
  // separate drainer below runs.
  EXPECT_EQ(folderEntries(container + "/Requests"), std::vector<std::string>{RequestQueue::finalFileName(request)});

  auto drainer = drain();
  EXPECT_EQ(drainer.wait(), 0);
  EXPECT_NE(drainer.output().find("HANDLED " + request.encoded()), std::string::npos) << drainer.output();
  EXPECT_NE(drainer.output().find("REPORT 1 0 0"), std::string::npos) << drainer.output();
}

TEST_F(MailboxTest, LegacyImport) {
  const struct {
    const char* label;
    // A function and not a string, so that the timestamp is taken when the case runs. A slow
    // earlier case cannot make the fresh record stale.
    std::function<std::string()> content;
    const char* report;
    bool handled;
  } cases[] = {
      {"undecodable", [] { return std::string("{\"id\": 12"); }, "REPORT 0 0 0", false},
      {"fresh schema 1", [] { return legacyRecord(Date::now()); }, "REPORT 1 0 0", true},
      {"stale", [] { return legacyRecord(Date::now().adding(-301)); }, "REPORT 0 0 0", false},
  };
  for (const auto& c : cases) {
    writeLegacy(c.content());
    auto child = drain();
    EXPECT_EQ(child.wait(), 0) << c.label;
    EXPECT_NE(child.output().find(c.report), std::string::npos) << c.label << "\n" << child.output();
    // The imported request is still reported as schema 1; passing through the queue does not raise
    // its version.
    EXPECT_EQ(child.output().find("HANDLED {\"schemaVersion\":1,") != std::string::npos, c.handled)
        << c.label << "\n" << child.output();
    // The file goes in all three cases. The undecodable and the stale record are dropped without
    // counting as failed, so they cannot come back at each drain.
    EXPECT_FALSE(std::filesystem::exists(legacy)) << c.label;
  }
}

TEST_F(MailboxTest, ALegacyRequestStaysUntilItIsSafelyQueued) {
  // The queue cannot take it: the file must survive for the next drain.
  const platform::Uuid id = platform::Uuid::random();
  const Date timestamp = Date::now();
  writeLegacy(legacyRecord(timestamp, id));
  // A plain file in place of the folder makes queueing fail. It needs the container to exist,
  // which writing the old record has just ensured.
  writeFile(container + "/Requests", "not a folder");
  auto failing = drain();
  EXPECT_EQ(failing.wait(), 0);
  EXPECT_NE(failing.output().find("FILE_ERROR"), std::string::npos) << failing.output();
  EXPECT_TRUE(std::filesystem::exists(legacy));

  // Once the queue works the request arrives; had it been queued already
  // (same identifier and time), that counts as imported too.
  std::filesystem::remove(container + "/Requests");
  const IPCRequest queued = IPCRequest::decode(legacyRecord(timestamp, id));
  // Puts the same request into the queue while the old file is still there. The drain must then
  // report one handled request, not two, and still remove the file.
  RequestQueue(container).send(queued);
  auto child = drain();
  EXPECT_EQ(child.wait(), 0);
  EXPECT_NE(child.output().find("REPORT 1 0 0"), std::string::npos) << child.output();
  EXPECT_FALSE(std::filesystem::exists(legacy));
}

TEST_F(MailboxTest, WithoutAContainerBothOperationsFailAndTouchNothing) {
  // /dev/null is a device and not a folder, so nothing can be created below it and the container
  // cannot be made.
  const std::vector<std::string> noContainer = childEnvironment({"XDG_DATA_HOME=/dev/null/data", "XDG_RUNTIME_DIR=" + home.path()});
  auto sender = ChildProcess::test("MailboxSend", [&] {
    auto e = noContainer;
    e.push_back("ORVANE_REQUEST=" + makeRequest(Date::now()).encoded());
    return e;
  }());
  EXPECT_EQ(sender.wait(), 0);
  EXPECT_NE(sender.output().find("CONTAINER_UNAVAILABLE"), std::string::npos) << sender.output();
  // No notification may go out for a request that was never queued.
  EXPECT_EQ(sender.output().find("NOTIFIED"), std::string::npos);
  auto drainer = ChildProcess::test("MailboxDrain", noContainer);
  EXPECT_EQ(drainer.wait(), 0);
  EXPECT_NE(drainer.output().find("CONTAINER_UNAVAILABLE"), std::string::npos) << drainer.output();
  EXPECT_FALSE(std::filesystem::exists(home / "data"));
}
