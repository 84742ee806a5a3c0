// The main application's side as the orvane command plays it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "Platform/Core/Path.hpp"
#include "Platform/Files/LockFile.hpp"
#include "RequestMailbox/tests/QueueFixtures.hpp"
#include "TestSupport/ChildProcess.hpp"
#include "TestSupport/Programs.hpp"

using namespace orvane;
using namespace orvane::testing;
using platform::Date;
namespace path = platform::path;

namespace {

// Gives every command and helper process data and runtime folders inside one temporary folder, so
// runs share state within a test but not between tests. The folder is declared first because the
// container path and the environment are built from it, in order of declaration. Tests look into
// the container directly to check what a command left there.
struct HostCommandTest : ::testing::Test {
  TemporaryDirectory home;
  std::string container = home / "data/orvane/group-containers/QW7ZRN2TXB.com.kelvara.orvane";
  std::vector<std::string> environment = childEnvironment({"XDG_DATA_HOME=" + home / "data", "XDG_RUNTIME_DIR=" + home.path()});

  // Returns while the command is still running, for tests that signal a watcher or wait for its
  // lines.
  ChildProcess orvane(std::vector<std::string> arguments) {
    return ChildProcess(orvaneExecutable(), arguments, environment);
  }
  // Runs orvane to the end; its exit status and standard output.
  std::pair<int, std::string> run(const std::vector<std::string>& arguments, ProgramOptions options = {}) {
    // Replaces an environment given in the options; the other options, such as the output file,
    // are kept.
    options.environment = environment;
    const auto result = runOrvane(arguments, options);
    return {result.status, result.output};
  }
};

}  // namespace

TEST_F(HostCommandTest, DrainPrintsEachHandledRequestThenTheReport) {
  const RequestQueue queue(container);
  // The first request is one second older but is sent second, so the expected output shows that
  // draining follows the timestamps and not the order of sending.
  const IPCRequest first = makeRequest(Date::now().adding(-1)), second = makeRequest(Date::now());
  queue.send(second);
  queue.send(first);
  // An object without an id cannot be decoded. It counts as failed, prints no line of its own and
  // does not keep the two valid requests from being handled.
  writeFile(container + "/Requests/00000000000000000000-bad.json", "{}");
  const auto [status, output] = run({"drain"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(output, first.encoded() + "\n" + second.encoded() + "\n" +
                        "{\"processed\":2,\"duplicates\":0,\"failed\":1}\n");
  // Wrong usage exits with 2, which keeps it apart from a command that was understood but failed
  // and exits with 1.
  EXPECT_EQ(run({"drain", "--bogus"}).first, 2);
}

TEST_F(HostCommandTest, WatchingDrainsOnEveryMailboxNotificationUntilInterrupted) {
  auto watcher = orvane({"drain", "--watch"});
  // The empty report comes from the drain at the start. Seeing it means that the watcher is up, so
  // the steps below do not race with its launch.
  ASSERT_TRUE(watcher.waitForLine("\"processed\":0")) << watcher.output();
  // It is the running main application now: a second one refuses to start.
  EXPECT_EQ(run({"drain", "--watch"}).first, 1);

  // The second round shows that the watcher goes on listening after it has served a notification.
  // Each report covers one drain, so the count is 1 both times and not 2 at the end.
  for (int round = 0; round < 2; ++round) {
    const IPCRequest request = makeRequest(Date::now());
    auto sender = ChildProcess::test("MailboxSend", [&] {
      // Works on a copy, so the request of one round does not stay in the environment of the next.
      auto e = environment;
      e.push_back("ORVANE_REQUEST=" + request.encoded());
      return e;
    }());
    EXPECT_EQ(sender.wait(), 0);
    EXPECT_TRUE(watcher.waitForLine(request.encoded())) << watcher.output();
    EXPECT_TRUE(watcher.waitForLine("{\"processed\":1,\"duplicates\":0,\"failed\":0}")) << watcher.output();
  }
  // Interrupted, it gives the lock back and ends by the signal, as a shell expects.
  watcher.signal(SIGINT);
  EXPECT_EQ(watcher.wait(std::chrono::seconds(30)), 128 + SIGINT);
  // The lock went with it.
  auto again = orvane({"drain", "--watch"});
  // A new watcher can start only if the first one's lock is gone; while it was held, the second
  // start above exited with 1.
  EXPECT_TRUE(again.waitForLine("\"processed\":0")) << again.output();
  again.signal(SIGHUP);
  EXPECT_EQ(again.wait(std::chrono::seconds(30)), 128 + SIGHUP);
}

TEST_F(HostCommandTest, DefaultsWritesTypedValuesAndAnnouncesThem) {
  auto observer = ChildProcess::test("Observer", [&] {
    auto e = environment;
    e.push_back("ORVANE_NAME=com.kelvara.orvane.settings");
    return e;
  }());
  ASSERT_TRUE(observer.waitForLine("READY")) << observer.output();

  // The word after a type flag is taken as the value even if it looks like a flag, so "tag" holds
  // the text "-bool". Without a flag, as for "name", the value is text.
  const std::vector<std::vector<std::string>> writes = {
      {"flag", "-bool", "YES"}, {"count", "-int", "-12"}, {"ratio", "-float", "0.5"}, {"name", "Ada"},
      {"tag", "-string", "-bool"}, {"list", "-array", "a", "b"}, {"json", "-json", R"({"k":[1,"x",true]})"},
  };
  for (const auto& write : writes) {
    auto arguments = write;
    arguments.insert(arguments.begin(), {"defaults", "write"});
    EXPECT_EQ(run(arguments).first, 0) << write[0];
  }
  EXPECT_TRUE(observer.waitForLine("RECEIVED")) << observer.output();
  EXPECT_EQ(observer.wait(), 0);

  // Keys come out sorted and not in the order of writing: "count" precedes "flag", which was
  // written first. Numbers and booleans are printed without quotes, which shows that their types
  // were kept.
  EXPECT_EQ(run({"defaults", "read"}).second,
            R"({"count":-12,"flag":true,"json":{"k":[1,"x",true]},"list":["a","b"],"name":"Ada","ratio":0.5,"tag":"-bool"})"
            "\n");
  EXPECT_EQ(run({"defaults", "read", "list"}).second, "[\"a\",\"b\"]\n");
  EXPECT_EQ(run({"defaults", "delete", "list"}).first, 0);
  // The deleted key now reads as absent, which is exit status 1 and not an empty value.
  EXPECT_EQ(run({"defaults", "read", "list"}).first, 1);
  // Each of these is refused while the arguments are checked: 1.5 is not an integer, "{" is not
  // complete JSON, a null cannot be stored even inside an array, and JSON has no number for inf or
  // nan.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"defaults", "write", "x", "-int", "1.5"},
                                              {"defaults", "write", "x", "-bool", "maybe"},
                                              {"defaults", "write", "x", "-json", "{"},
                                              {"defaults", "write", "x", "-json", "[1,null]"},
                                              {"defaults", "write", "x", "-float", "inf"},
                                              {"defaults", "write", "x", "-float", "nan"},
                                              {"defaults", "frobnicate"}})
    EXPECT_EQ(run(bad).first, 2) << bad.back();
}

TEST_F(HostCommandTest, DefaultsReportsASettingsFileItCannotReadAndRefusesValuesItCannotHold) {
  const std::string file = container + "/Library/Preferences/QW7ZRN2TXB.com.kelvara.orvane.json";
  ASSERT_EQ(run({"defaults", "write", "keep", "-int", "1"}).first, 0);
  // These pass as well-formed commands, yet the settings cannot hold the values, hence exit status
  // 1 and not 2. In the second, the byte E9 ends the key without the bytes that UTF-8 requires
  // after it.
  for (const std::vector<std::string>& refused : {std::vector<std::string>{"defaults", "write", "x", "-json", R"({"$data":"!!"})"},
                                                  {"defaults", "write", "caf\xE9", "value"}})
    EXPECT_EQ(run(refused).first, 1) << refused[2];
  // The refused writes left the earlier value in place and added nothing.
  EXPECT_EQ(run({"defaults", "read"}).second, "{\"keep\":1}\n");

  // The comma before the closing brace makes the file invalid JSON, although a person can still
  // see the setting in it.
  writeFile(file, "{\"keep\": 1,}");
  for (const std::vector<std::string>& command : {std::vector<std::string>{"defaults", "read"},
                                                  {"defaults", "read", "keep"},
                                                  {"defaults", "write", "other", "value"},
                                                  {"defaults", "delete", "keep"}}) {
    const auto [status, output] = run(command);
    EXPECT_EQ(status, 1) << command[1];
    EXPECT_EQ(output, "") << command[1];
  }
  // Compared byte for byte: neither the write nor the delete may replace an unreadable file with a
  // new one, since that would lose the settings still in it.
  EXPECT_EQ(fileContents(file), "{\"keep\": 1,}");
}

TEST_F(HostCommandTest, DefaultsSaysWhatIsWrongInAJSONValueAndWhere) {
  // Characters are counted from 1 and the position is that of the unexpected token's start. In the
  // first value the closing brace is the seventh character; in the third, "tru" begins at the
  // seventh. Input that merely stops has no such token, so its message gives no position.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"a": })", R"(the -json value is not JSON: unexpected "}" at character 7)"},
      {R"([1, 2)", "the -json value is not JSON: it ends before the value is complete"},
      {R"({"a": tru})", R"(the -json value is not JSON: unexpected "tru" at character 7)"},
  };
  for (const auto& [value, words] : cases) {
    const auto result = runOrvane({"defaults", "write", "x", "-json", value}, {.environment = environment});
    EXPECT_EQ(result.status, 2) << value;
    EXPECT_NE(result.error.find(words), std::string::npos) << result.error;
    // The JSON library's own message prefix must not reach the user.
    EXPECT_EQ(result.error.find("json.exception"), std::string::npos) << result.error;
  }
}

TEST_F(HostCommandTest, DefaultsGivesUpBehindALockHolderThatMakesNoProgress) {
  const std::string preferences = container + "/Library/Preferences";
  // This first write also creates the preferences folder, which the lock file below needs, and the
  // content that is compared at the end.
  ASSERT_EQ(run({"defaults", "write", "keep", "-int", "1"}).first, 0);
  // This process holds the writers' lock and never finishes its write, as a
  // stopped or hung extension would.
  const auto holder = platform::LockFile::exclusive(preferences + "/.QW7ZRN2TXB.com.kelvara.orvane.json.lock");
  const auto start = std::chrono::steady_clock::now();
  // The limit of 60 seconds lies above the 30 allowed below, so a command that gives up late is
  // seen as slow, and one that never gives up cannot hang the test.
  const auto result = runOrvane({"defaults", "write", "other", "value"}, {.environment = environment, .timeout = std::chrono::seconds(60)});
  EXPECT_EQ(result.status, 1) << result.error;
  EXPECT_NE(result.error.find("the settings are locked by another process"), std::string::npos) << result.error;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // The command gave up without writing: the setting made before the lock is all the file holds.
  EXPECT_EQ(fileContents(preferences + "/QW7ZRN2TXB.com.kelvara.orvane.json"), "{\"keep\":1}");
}

TEST_F(HostCommandTest, DefaultsReadsAnEmptySettingsFileAsNoSettingsAndWritesOverIt) {
  // What a crash leaves on a file system without data ordering.
  const std::string file = container + "/Library/Preferences/QW7ZRN2TXB.com.kelvara.orvane.json";
  std::filesystem::create_directories(container + "/Library/Preferences");
  writeFile(file, "");
  // An empty file counts as no settings and succeeds, unlike malformed text, which exits with 1
  // and blocks writing.
  EXPECT_EQ(run({"defaults", "read"}), std::make_pair(0, std::string("{}\n")));
  EXPECT_EQ(run({"defaults", "write", "a", "-int", "1"}).first, 0);
  EXPECT_EQ(run({"defaults", "read"}).second, "{\"a\":1}\n");
}

// The drain stops there: the requests after it stay queued for the next one.
TEST_F(HostCommandTest, ARequestWhoseLineCannotBeWrittenStaysInFailedAndTheDrainFails) {
  const IPCRequest request = makeRequest(Date::now().adding(-2));
  RequestQueue(container).send(request);
  std::vector<std::string> later;
  for (int i = 0; i < 2; ++i) {
    // The offsets are -1 and 0 seconds, after -2 for the first request, so the three have distinct
    // times and the one that fails is the oldest.
    const IPCRequest next = makeRequest(Date::now().adding(-1 + i));
    RequestQueue(container).send(next);
    later.push_back(RequestQueue::finalFileName(next));
  }
  // On Linux each write to /dev/full fails for lack of space, so the handler cannot deliver its
  // line.
  EXPECT_EQ(run({"drain"}, {.outputFile = "/dev/full"}).first, 1);
  EXPECT_EQ(folderEntries(container + "/Failed"),
            std::vector<std::string>{path::deletingExtension(RequestQueue::finalFileName(request)) +
                                     ".handlerFailed.json"});
  // No receipt is written for a failed handler, so the request is not recorded as done.
  EXPECT_TRUE(folderEntries(container + "/Completed").empty());
  EXPECT_EQ(folderEntries(container + "/Requests"), later);
}

TEST_F(HostCommandTest, WatchingStopsAtOnceOnAnInterruptWhileAnotherProcessHoldsTheQueue) {
  // This process drains: its lock on the queue holds the watcher's first drain.
  ASSERT_EQ(RequestQueue(container).processPending(Date::now(), [](const IPCRequest&) {}), RequestQueue::DrainReport{});
  // Opened without O_CREAT: the empty drain above has to run first, because it creates this file.
  const int lock = ::open((container + "/.drain.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  // The zeroed start and length mean the whole file, as a length of 0 reaches to its end.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  // A record lock belongs to the process, and closing any descriptor of the file here would drop
  // it. No drain may therefore run in this process until the loop is over.
  ASSERT_EQ(fcntl(lock, F_SETLK, &whole), 0);
  const IPCRequest request = makeRequest(Date::now());
  RequestQueue(container).send(request);

  for (const int signal : {SIGINT, SIGTERM}) {
    auto watcher = orvane({"drain", "--watch"});
    // Running as the main application: it takes interrupts itself by now.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Held by the watcher once it runs as the main application. A signal sent earlier could meet
    // the default action and prove nothing about the command's own handling.
    while (!platform::LockFile::isHeld(home / "orvane-apps/com.kelvara.orvane.lock") &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // and waits for the queue
    watcher.signal(signal);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(watcher.wait(std::chrono::seconds(20)), 128 + signal) << signal;
    // The queue stays locked throughout, so ending within 5 seconds means that the signal, and not
    // a released lock, ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << signal;
  }
  ::close(lock);
  // Nothing was lost: the request still waits for the next drain.
  EXPECT_EQ(folderEntries(container + "/Requests"), std::vector<std::string>{RequestQueue::finalFileName(request)});
}
