/*
 * Runs `RequestQueue` on real folders under a temporary root. A typical test queues requests with
 * `send` or writes raw files into the queue's folders, runs `processPending`, and then checks the
 * returned report, the handler's calls and what each folder holds. Raw files need `makeFolders`
 * first, since `writeFile` throws when the folder is missing, while `send` makes the folders
 * itself. `FailingFiles` stands in for the file layer and passes calls through to the real one
 * unless its predicate picks them. Request times and drain times are mostly taken relative to one
 * shared `now`, so ages do not depend on how long a test runs.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <future>
#include <stop_token>
#include <thread>

#include "RequestMailbox/tests/QueueFixtures.hpp"

using namespace orvane;
using namespace orvane::testing;
using platform::Date;
using platform::FileError;
using platform::Uuid;
using Report = RequestQueue::DrainReport;

namespace {

// Read once when the program starts. Tests pass it as the drain's time too, so a request made with
// `now.adding(-2)` is two seconds old however slowly the test runs.
const Date now = Date::now();

struct QueueTest : ::testing::Test {
  TemporaryDirectory root;
  // `root` has to be declared before these paths: members are initialised in declaration order,
  // and the paths are built from it.
  std::string requests = root / "Requests", processing = root / "Processing", failed = root / "Failed",
              completed = root / "Completed";
  std::vector<std::string> handled;  // ids, in handling order

  // The handler captures `this`, so it must not outlive the fixture. `handled` is not cleared
  // between drains; a test that drains twice sees the ids of both.
  RequestQueue::Handler recordingHandler() {
    return [this](const IPCRequest& request) { handled.push_back(request.id().lowercaseString()); };
  }
  // Results of `mkdir` are ignored, so a folder that already exists simply stays as it is.
  void makeFolders() {
    for (const auto& folder : {requests, processing, failed, completed}) mkdir(folder.c_str(), 0700);
  }
};

// Makes chosen operations fail, on chosen paths, with a chosen error.
struct FailingFiles : platform::FileOperations {
  // Asked with the operation's name and the path before the real call. The default answers false,
  // so a fresh `FailingFiles` behaves like the real file layer.
  std::function<bool(std::string_view operation, const std::string& path)> fails = [](auto, auto&) { return false; };
  // Read when the error is thrown, so a test may set it after construction. It lets one test pose
  // as a vanished file (ENOENT) and another as a refused permission (EACCES).
  int code = EIO;

  void check(std::string_view operation, const std::string& path) const {
    if (fails(operation, path)) throw FileError(FileError::Kind::systemCall, code, operation, path);
  }
  // The check comes first, so an injected failure leaves the disk untouched. Just the source path
  // is offered to the predicate: matching "/Requests/" hits moves out of that folder, not moves
  // into it.
  void moveItem(const std::string& from, const std::string& to) const override {
    check("move", from);
    FileOperations::moveItem(from, to);
  }
  void writeAtomically(const std::string& path, std::string_view bytes, bool durable) const override {
    check("write", path);
    FileOperations::writeAtomically(path, bytes, durable);
  }
  void removeItem(const std::string& path) const override {
    check("remove", path);
    FileOperations::removeItem(path);
  }
  std::vector<std::string> contentsOfDirectory(const std::string& path) const override {
    check("list", path);
    return FileOperations::contentsOfDirectory(path);
  }
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

// The largest 64-bit value has exactly twenty digits, which sets the width. With zero padding,
// sorting names as text also sorts them by time, and the drain order tests rely on that.
TEST(RequestQueueNames, TimePartIsWholeMicrosecondsSince1970InTwentyDigits) {
  const auto id = *Uuid::parse("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
  // Fractions of a microsecond are cut off, not rounded: 1.5e-6 seconds is 1.5 microseconds and
  // gives 1. Times before 1970 clamp to zero, and 1700000000.25 seconds becomes 1700000000250000
  // with four zeros in front.
  const std::pair<Date, const char*> cases[] = {
      {Date::fromUnixTime(1.5e-6), "00000000000000000001"},
      {Date::fromUnixTime(-10), "00000000000000000000"},
      {Date::fromUnixTime(0), "00000000000000000000"},
      {Date::fromUnixTime(1700000000.25), "00001700000000250000"},
      // Beyond what 64 bits hold the time part stays at the largest value.
      {Date{1e300}, "18446744073709551615"},
  };
  for (const auto& [date, time] : cases)
    EXPECT_EQ(RequestQueue::finalFileName(makeRequest(date, FinderAction::ping, id)),
              std::string(time) + "-aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee.json")
        << date.unixTime();
}

TEST_F(QueueTest, SendMakesOneWholePrivateFileUnderItsFinalName) {
  const IPCRequest request = makeRequest(now);
  RequestQueue queue(root.path());
  queue.send(request);
  // Nothing but `send` has run, so it must have made all four folders, not just the one it writes
  // to.
  EXPECT_EQ(folderEntries(root.path()), (std::vector<std::string>{"Completed", "Failed", "Processing", "Requests"}));
  // The listing includes hidden names, so an exact match also shows that no temporary file was
  // left. It is an ASSERT because the checks below read this file.
  ASSERT_EQ(folderEntries(requests), std::vector<std::string>{RequestQueue::finalFileName(request)});
  const std::string file = requests + "/" + RequestQueue::finalFileName(request);
  EXPECT_EQ(IPCRequest::decode(fileContents(file)), request);
  struct stat info {};
  stat(file.c_str(), &info);
  // The mask drops the file type bits from `st_mode` and keeps the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  stat(requests.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // The same request again: the existing file stays, no temporary is left.
  try {
    // The final name comes from the request's time and id, so sending the same request again aims
    // at the same name and must not overwrite it.
    queue.send(request);
    ADD_FAILURE() << "second send succeeded";
  } catch (const FileError& error) {
    EXPECT_EQ(error.code(), EEXIST);
  }
  EXPECT_EQ(folderEntries(requests), std::vector<std::string>{RequestQueue::finalFileName(request)});
}

// The request is written under a temporary name and then moved to its final one. With the move
// failing, the caller must see the error and the folder must hold neither name.
TEST_F(QueueTest, SendRemovesItsTemporaryFileWhenTheMoveFails) {
  FailingFiles files;
  files.fails = [](std::string_view operation, const std::string&) { return operation == "move"; };
  EXPECT_THROW(RequestQueue(root.path(), files).send(makeRequest(now)), FileError);
  EXPECT_TRUE(folderEntries(requests).empty());
}

// One drain meets each outcome: two requests are handled, one already has a receipt, and five are
// set aside (two corrupt, one of an unsupported schema, one refused by the handler, one stale).
TEST_F(QueueTest, DrainHandlesSortsAndSetsAsideByReason) {
  makeFolders();
  RequestQueue queue(root.path());
  const IPCRequest first = makeRequest(now.adding(-2)), second = makeRequest(now.adding(-1));
  const IPCRequest refused = makeRequest(now.adding(-0.5), FinderAction::copyPaths);
  const IPCRequest duplicate = makeRequest(now), stale = makeRequest(now.adding(-300));
  // Sent with the later request first, so the handling order checked below must come from the file
  // names and not from the order of sending.
  for (const auto* request : {&second, &first, &refused, &duplicate, &stale}) queue.send(*request);
  // A receipt named after the request's id is what marks it as already handled. The file is still
  // queued, but the handler must not see it.
  writeFile(completed + "/" + duplicate.id().lowercaseString() + ".receipt", "1.0");

  // Hand-made files; names sort between the real ones by their time part.
  writeFile(requests + "/0-empty.json", "{}");
  writeFile(requests + "/1-garbage.json", "not json");
  std::string future = IPCRequest(Uuid::random(), now, FinderAction::ping, FinderActionContext{}).encoded();
  // The searched text is 17 characters long, so exactly the version number changes. If the
  // encoding ever stops containing it, `find` returns npos and `replace` throws instead of leaving
  // the record valid.
  future.replace(future.find("\"schemaVersion\":2"), 17, "\"schemaVersion\":3");
  writeFile(requests + "/2-future.json", future);
  // Never listed: hidden temporaries, other extensions, upper-case JSON.
  for (const char* name : {".pending-123", "notes.txt", "3-upper.JSON", ".hidden.json"}) writeFile(requests + "/" + name, "{}");

  std::vector<std::string> order;
  const Report report = queue.processPending(now, [&](const IPCRequest& request) {
    // Recorded before the throw, so the refused request appears in `order` although it counts as
    // failed.
    order.push_back(request.id().lowercaseString());
    if (request.action() == FinderAction::copyPaths) throw std::runtime_error("refused");
  });
  EXPECT_EQ(report, (Report{.processed = 2, .duplicates = 1, .failed = 5}));
  EXPECT_EQ(order, (std::vector<std::string>{first.id().lowercaseString(), second.id().lowercaseString(),
                                             refused.id().lowercaseString()}));
  // 57 characters are the twenty digits, a dash and the 36 of the id. What is dropped is ".json",
  // so the reason can be put before it.
  const auto stemOf = [](const IPCRequest& r) { return RequestQueue::finalFileName(r).substr(0, 57); };
  std::vector<std::string> expectedFailed = {
      "0-empty.corrupt.json", "1-garbage.corrupt.json", "2-future.unsupportedSchema.json",
      stemOf(refused) + ".handlerFailed.json", stemOf(stale) + ".stale.json"};
  // The list above is not in name order. '-' sorts before '0', so "0-empty" comes before the
  // time-stamped names, while "1-garbage" comes after them.
  std::ranges::sort(expectedFailed);
  EXPECT_EQ(folderEntries(failed), expectedFailed);
  EXPECT_EQ(folderEntries(requests), (std::vector<std::string>{".hidden.json", ".pending-123", "3-upper.JSON", "notes.txt"}));
  EXPECT_TRUE(folderEntries(processing).empty());
  // Receipts for the handled ones (and the old one), none for the refused.
  EXPECT_EQ(folderEntries(completed).size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(completed + "/" + refused.id().lowercaseString() + ".receipt"));
  // The receipt records the time given to the drain, not the request's own timestamp, which lies
  // two seconds earlier.
  const std::string receipt = fileContents(completed + "/" + first.id().lowercaseString() + ".receipt");
  EXPECT_DOUBLE_EQ(std::stod(receipt), now.unixTime());
}

// Five records that are current and well-formed as text but break one rule each. They must count
// as corrupt without the handler being called, so no shortened path ever reaches it.
TEST_F(QueueTest, ARecordThatWouldHandOnAnotherPathIsSetAsideAsCorrupt) {
  makeFolders();
  RequestQueue queue(root.path());
  // Fresh records, each with one fault, as a hostile or broken sender could
  // leave them: a consumer using a path with a NUL in it as a C path would
  // act on the shorter path before it.
  const std::string head = R"({"id":"5E1F0000-0000-4000-8000-00000000000)";
  // Closes the id that `head` leaves one digit short; each record adds its own digit and so gets a
  // complete, distinct id. The timestamp is `now`, so none of them can be set aside as stale
  // instead.
  const std::string time = R"(","timestamp":)" + std::to_string(now.secondsSinceReferenceDate) + ",";
  const std::string context = R"("context":{"source":"unknown","modifiers":0,"options":{},)";
  const std::pair<std::string, std::string> records[] = {
      {"1-target", head + "1" + time + R"("action":"copyPaths",)" + context + R"("target":"/a\u0000b","selection":[]}})"},
      {"2-selection", head + "2" + time + R"("action":"copyPaths",)" + context + R"("selection":["/tmp/x\u0000/etc"]}})"},
      {"3-legacy", head + "3" + time + R"("action":"copyPaths","paths":["/a","/b\u0000"]})"},
      {"4-surrogate", head + "4" + time + R"("action":"copyPaths",)" + context + R"("selection":["/a\ud800"]}})"},
      {"5-action", head + "5" + time + R"("action":"formatDisk",)" + context + R"("selection":["/a"]}})"},
  };
  for (const auto& [name, record] : records) writeFile(requests + "/" + name + ".json", record);
  bool called = false;
  EXPECT_EQ(queue.processPending(now, [&](const IPCRequest&) { called = true; }), (Report{.failed = 5}));
  EXPECT_FALSE(called);
  std::vector<std::string> expected;
  for (const auto& [name, record] : records) expected.push_back(name + ".corrupt.json");
  // The record names start with 1 to 5, so `expected` is already in the sorted order that
  // `folderEntries` returns.
  EXPECT_EQ(folderEntries(failed), expected);
}

// Compares the text itself, since a numeric comparison would also accept "1700000000" without the
// fraction.
TEST_F(QueueTest, ReceiptHoldsTheReferenceTimeWithAFraction) {
  RequestQueue queue(root.path());
  const Date whole = Date::fromUnixTime(1700000000);
  const IPCRequest request = makeRequest(whole);
  queue.send(request);
  EXPECT_EQ(queue.processPending(whole, [](const IPCRequest&) {}).processed, 1);
  EXPECT_EQ(fileContents(completed + "/" + request.id().lowercaseString() + ".receipt"), "1700000000.0");
}

// A name ending in .json is not enough to be read. Link, folder and pipe are each moved aside as
// they are, and the link's target must keep its bytes.
TEST_F(QueueTest, EntriesThatAreNotRegularFilesAreSetAsideUnread) {
  makeFolders();
  writeFile(root / "secret", "{\"id\":1}");
  symlink((root / "secret").c_str(), (requests + "/1-link.json").c_str());
  mkdir((requests + "/2-folder.json").c_str(), 0700);
  // Opening a pipe for reading normally blocks until a writer comes, so a drain that simply opened
  // this entry would hang the test.
  mkfifo((requests + "/3-fifo.json").c_str(), 0600);
  const Report report = RequestQueue(root.path()).processPending(now, recordingHandler());
  EXPECT_EQ(report, (Report{.failed = 3}));
  EXPECT_EQ(folderEntries(failed),
            (std::vector<std::string>{"1-link.corrupt.json", "2-folder.corrupt.json", "3-fifo.corrupt.json"}));
  EXPECT_EQ(fileContents(root / "secret"), "{\"id\":1}");
  EXPECT_TRUE(handled.empty());
}

// An earlier failed file must survive a later one with the same name. The newcomer gets 36 more
// characters after a dash, the length of a UUID.
TEST_F(QueueTest, ATakenFailedNameGetsAUniqueOne) {
  makeFolders();
  writeFile(failed + "/x.corrupt.json", "old");
  writeFile(requests + "/x.json", "{}");
  EXPECT_EQ(RequestQueue(root.path()).processPending(now, recordingHandler()).failed, 1);
  const auto names = folderEntries(failed);
  ASSERT_EQ(names.size(), 2u);
  // The new name is the first entry because '-' sorts before '.', which puts "x.corrupt-..." ahead
  // of "x.corrupt.json".
  EXPECT_TRUE(hasPrefix(names[0], "x.corrupt-") && names[0].size() == std::string("x.corrupt-.json").size() + 36)
      << names[0];
  EXPECT_EQ(fileContents(failed + "/x.corrupt.json"), "old");
}

TEST_F(QueueTest, RecoveryBringsClaimedFilesBackAndHandlesThemInNameOrder) {
  makeFolders();
  RequestQueue queue(root.path());
  const IPCRequest a = makeRequest(now.adding(-3)), b = makeRequest(now.adding(-2)), c = makeRequest(now.adding(-1));
  for (const auto* request : {&a, &b, &c}) queue.send(*request);
  // A crashed drain left `b` in Processing; a copy of its name also waits in Requests.
  const std::string bName = RequestQueue::finalFileName(b);
  // Copied, not moved, so the same request lies in both folders and recovery finds its name in
  // Requests already taken.
  std::filesystem::copy_file(requests + "/" + bName, processing + "/" + bName);
  const IPCRequest orphan = makeRequest(now.adding(-4));
  // Written straight into Processing, so this request can be handled only if recovery brings it
  // back. Being the oldest, it must then come first.
  writeFile(processing + "/" + RequestQueue::finalFileName(orphan), orphan.encoded());

  const Report report = queue.processPending(now, recordingHandler());
  // b's recovered copy sorts right after b itself and is then a duplicate.
  EXPECT_EQ(report, (Report{.processed = 4, .duplicates = 1}));
  EXPECT_EQ(handled, (std::vector<std::string>{orphan.id().lowercaseString(), a.id().lowercaseString(),
                                               b.id().lowercaseString(), c.id().lowercaseString()}));
  EXPECT_TRUE(folderEntries(processing).empty());
  EXPECT_TRUE(folderEntries(requests).empty());
}

TEST_F(QueueTest, PruningRemovesOnlyWhatIsOlderThanADay) {
  makeFolders();
  // Sets the modification time `seconds` before `now`. UTIME_OMIT leaves the access time alone,
  // and the fraction is turned into nanoseconds so that 86400.5 is really half a second past a
  // day.
  const auto age = [](const std::string& path, double seconds) {
    const double when = now.unixTime() - seconds;
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(when), static_cast<long>((when - static_cast<time_t>(when)) * 1e9)}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  writeFile(failed + "/old.corrupt.json", "");
  writeFile(completed + "/old.receipt", "");
  writeFile(completed + "/recent.receipt", "");
  writeFile(completed + "/.hidden", "");
  mkdir((failed + "/oldfolder.corrupt.json").c_str(), 0700);
  writeFile(failed + "/oldfolder.corrupt.json/inner", "");
  // The ages lie on both sides of the limit of 86400 seconds: half a second over, an hour over,
  // and 400 seconds under. The hidden file is far older but must stay, since its name is not that
  // of a known leftover.
  age(failed + "/old.corrupt.json", 86400.5);
  age(completed + "/old.receipt", 90000);
  age(completed + "/recent.receipt", 86000);
  age(completed + "/.hidden", 999999);
  // Has to come after the inner file is written, because creating an entry in a folder renews the
  // folder's modification time.
  age(failed + "/oldfolder.corrupt.json", 100000);

  RequestQueue(root.path()).processPending(now, recordingHandler());
  EXPECT_TRUE(folderEntries(failed).empty());
  EXPECT_EQ(folderEntries(completed), (std::vector<std::string>{".hidden", "recent.receipt"}));

  // Exactly a day old is kept (times with whole seconds, so the age is exact).
  writeFile(completed + "/edge.receipt", "");
  const Date reference = Date::fromUnixTime(1800000000);
  // The file is dated 1799913600, exactly 86400 seconds before `reference`. It must stay, so the
  // limit itself does not count as older.
  const timespec edge[2] = {{0, UTIME_OMIT}, {1800000000 - 86400, 0}};
  utimensat(AT_FDCWD, (completed + "/edge.receipt").c_str(), edge, 0);
  RequestQueue(root.path()).processPending(reference, recordingHandler());
  EXPECT_TRUE(std::filesystem::exists(completed + "/edge.receipt"));
}

TEST_F(QueueTest, PerRequestFailuresAreCountedAndQueueFailuresAbort) {
  // Each call starts with empty Requests, Completed and Failed folders and one new request. That
  // request is sent through the real file layer, so the injected failure can hit only the drain.
  const auto drainWith = [&](std::function<bool(std::string_view, const std::string&)> fails, int code = EIO) {
    std::filesystem::remove_all(root.path() + "/Requests");
    std::filesystem::remove_all(root.path() + "/Completed");
    std::filesystem::remove_all(root.path() + "/Failed");
    FailingFiles files;
    files.fails = std::move(fails);
    files.code = code;
    RequestQueue(root.path()).send(makeRequest(now));
    return RequestQueue(root.path(), files).processPending(now, recordingHandler());
  };
  // A receipt that cannot be written, or a claimed file that cannot be deleted: set aside.
  EXPECT_EQ(drainWith([](auto operation, auto&) { return operation == "write"; }), (Report{.failed = 1}));
  // Limited to Processing, so just the deletion of the claimed file fails. The handler itself does
  // not throw here, yet the request is filed under the same reason as a refusal.
  EXPECT_EQ(drainWith([](auto operation, const std::string& path) {
              return operation == "remove" && contains(path, "/Processing/");
            }),
            (Report{.failed = 1}));
  EXPECT_EQ(folderEntries(failed).size(), 1u);
  // Skips the 57 characters of the time and id and the dot after them, leaving the reason.
  EXPECT_TRUE(hasPrefix(folderEntries(failed)[0].substr(58), "handlerFailed")) << folderEntries(failed)[0];

  // A file another drain took first is skipped without a count.
  EXPECT_EQ(drainWith([](auto operation, const std::string& path) {
              return operation == "move" && contains(path, "/Requests/");
            }, ENOENT),
            Report{});

  // Failures that leave the queue in doubt abort the drain.
  for (const auto& list : {"Completed", "Requests"}) {
    FailingFiles files;
    files.fails = [list](auto operation, const std::string& path) { return operation == "list" && contains(path, list); };
    EXPECT_THROW(RequestQueue(root.path(), files).processPending(now, recordingHandler()), FileError) << list;
  }
}

// Checks the fallback when a name cannot take the reason. File names may usually have 255
// characters: 245 letters and ".json" make 250, which fits, but ".corrupt" brings it to 258.
TEST_F(QueueTest, OneEntryThatCannotBeClaimedOrFiledNeverBlocksTheOthers) {
  makeFolders();
  RequestQueue queue(root.path());
  const IPCRequest good = makeRequest(now);
  queue.send(good);
  // Its failed name would be longer than a file name may be.
  const std::string longName = std::string(245, 'a') + ".json";
  writeFile(requests + "/" + longName, "{}");
  // A crashed drain left a long name in Processing that also waits in
  // Requests: its recovered name is too long as well.
  const std::string twin = std::string(244, 'b') + ".json";
  writeFile(requests + "/" + twin, "{}");
  writeFile(processing + "/" + twin, "{}");

  // Three failures: the long name, the twin waiting in Requests and the twin recovered from
  // Processing.
  EXPECT_EQ(queue.processPending(now, recordingHandler()), (Report{.processed = 1, .failed = 3}));
  EXPECT_EQ(handled, std::vector<std::string>{good.id().lowercaseString()});
  const auto setAside = folderEntries(failed);
  ASSERT_EQ(setAside.size(), 3u);
  // The original name is given up altogether: 36 characters of a unique name and the reason are
  // all that remain.
  for (const auto& name : setAside)
    EXPECT_TRUE(name.size() == 36 + std::string(".corrupt.json").size() && name.ends_with(".corrupt.json")) << name;
  EXPECT_TRUE(folderEntries(requests).empty());
  EXPECT_TRUE(folderEntries(processing).empty());

  // An entry that cannot be moved at all (a folder without write permission,
  // say) is skipped and counted, every drain, and the others go on.
  const IPCRequest next = makeRequest(now);
  queue.send(next);
  writeFile(requests + "/0-stuck.json", "{}");
  FailingFiles files;
  files.code = EACCES;
  files.fails = [](auto operation, const std::string& path) { return operation == "move" && contains(path, "stuck"); };
  // The first drain handles `next` and skips the stuck file. The second finds nothing but the
  // stuck file, and counts it again.
  for (int drain = 0; drain < 2; ++drain)
    EXPECT_EQ(RequestQueue(root.path(), files).processPending(now, recordingHandler()),
              (Report{.processed = drain == 0 ? 1 : 0, .failed = 1}));
  EXPECT_EQ(folderEntries(requests), std::vector<std::string>{"0-stuck.json"});
}

TEST_F(QueueTest, AFileFarLargerThanARequestIsSetAsideUnreadAndNeverSent) {
  makeFolders();
  const std::string huge = requests + "/1-huge.json";
  writeFile(huge, "");
  // Grows the empty file to one byte over the limit without writing the bytes, so the smallest
  // size that must be refused is tested cheaply.
  ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(RequestQueue::maximumRequestSize) + 1), 0);
  EXPECT_EQ(RequestQueue(root.path()).processPending(now, recordingHandler()), (Report{.failed = 1}));
  EXPECT_EQ(folderEntries(failed), std::vector<std::string>{"1-huge.corrupt.json"});

  FinderActionContext context;
  // One path of 1001 characters for each full 1000 bytes of the limit, so that the encoded request
  // comes out above it.
  context.selection.assign(RequestQueue::maximumRequestSize / 1000, "/" + std::string(1000, 'x'));
  try {
    RequestQueue(root.path()).send(IPCRequest(Uuid::random(), now, FinderAction::copyPaths, context));
    ADD_FAILURE() << "sent a request no drain would read";
  } catch (const FileError& error) {
    EXPECT_EQ(error.kind(), FileError::Kind::tooLarge);
  }
  // The refused send leaves no temporary file either, as the listing would show hidden names.
  EXPECT_TRUE(folderEntries(requests).empty());
}

// Pruning of hidden files goes by name as well as age. `.other-old` is as old as the removed files
// but has an unknown prefix and stays; `.pending-new` has a known one but is recent, so a send
// still under way keeps its file.
TEST_F(QueueTest, HiddenLeftoversArePrunedOnceOlderThanADay) {
  makeFolders();
  const auto age = [](const std::string& path, double seconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(now.unixTime() - seconds), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  for (const auto& file : {requests + "/.pending-old", requests + "/.pending-new", completed + "/.orvane-write-old",
                           failed + "/.orvane-write-old", requests + "/.other-old"})
    writeFile(file, "partial");
  for (const auto& file : {requests + "/.pending-old", completed + "/.orvane-write-old", failed + "/.orvane-write-old",
                           requests + "/.other-old"})
    age(file, 90'000);
  RequestQueue(root.path()).processPending(now, recordingHandler());
  EXPECT_EQ(folderEntries(requests), (std::vector<std::string>{".other-old", ".pending-new"}));
  EXPECT_TRUE(folderEntries(completed).empty());
  EXPECT_TRUE(folderEntries(failed).empty());
}

TEST_F(QueueTest, AStoppedDrainGivesUpItsWaitAndLeavesTheRestQueued) {
  RequestQueue queue(root.path());
  const IPCRequest first = makeRequest(now.adding(-2)), second = makeRequest(now.adding(-1));
  queue.send(first);
  queue.send(second);
  // Stopped by the first request's handler: the second stays queued.
  std::stop_source stop;
  // The stop takes effect between requests: the one being handled is finished and counted, and the
  // drain returns its report normally.
  const auto report = queue.processPending(now, [&](const IPCRequest& request) {
    handled.push_back(request.id().lowercaseString());
    stop.request_stop();
  }, stop.get_token());
  EXPECT_EQ(report, (Report{.processed = 1}));
  EXPECT_EQ(folderEntries(requests), std::vector<std::string>{RequestQueue::finalFileName(second)});

  // Another drain holds the queue: a stop ends the wait.
  std::promise<void> holding, release;
  // Drains the request left over from above and blocks inside its handler, which keeps the queue
  // held. Exactly one request may be queued here, since a second call of `holding.set_value` would
  // throw.
  std::thread other([&] {
    queue.processPending(now, [&](const IPCRequest&) {
      holding.set_value();
      release.get_future().wait();
    });
  });
  // Without this wait the main thread could start its drain first and take the queue itself.
  holding.get_future().wait();
  std::stop_source waiting;
  std::thread stopper([&] {
    // Gives the main thread time to be already waiting for the queue, so that the stop ends a wait
    // in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    waiting.request_stop();
  });
  try {
    queue.processPending(now, recordingHandler(), waiting.get_token());
    ADD_FAILURE() << "drained while another drain held the queue";
  } catch (const RequestQueue::QueueError& error) {
    // A stop during the wait is reported as an error with EINTR, since no drain took place and
    // there is no report to return.
    EXPECT_EQ(error, RequestQueue::QueueError::drainLockUnavailable(EINTR));
  }
  stopper.join();
  // Must come before joining `other`, whose handler waits for it; the other way round the test
  // would never end.
  release.set_value();
  other.join();
}

TEST_F(QueueTest, TheLockFileIsPrivateAndNeverALink) {
  RequestQueue queue(root.path());
  queue.processPending(now, recordingHandler());
  struct stat info {};
  // `lstat` looks at the entry itself, so a link would not be taken for the file it points to. The
  // drain makes this file even with nothing queued.
  ASSERT_EQ(lstat((root / ".drain.lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  TemporaryDirectory other;
  writeFile(other / "target", "");
  // The target exists, so opening it through the link would succeed. The expected ELOOP shows that
  // the link itself was refused.
  symlink((other / "target").c_str(), (other / ".drain.lock").c_str());
  try {
    RequestQueue(other.path()).processPending(now, recordingHandler());
    ADD_FAILURE() << "drained through a linked lock file";
  } catch (const RequestQueue::QueueError& error) {
    EXPECT_EQ(error, RequestQueue::QueueError::drainLockUnavailable(ELOOP));
  }
  // And a failed lock leaves the process lock free for the next drain.
  EXPECT_EQ(queue.processPending(now, recordingHandler()), Report{});
}
