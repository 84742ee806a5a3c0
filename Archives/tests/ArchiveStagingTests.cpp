/*
 * Runs the staging functions against real temporary folders, from the size budget and the owned
 * folders to the checks on an extracted tree and the wait for cloud items. A fake engine with a
 * replaceable unpack hook plays the extractor, so each test decides what is written, when, and
 * with which error. Extraction tests first create "out" inside a held staging folder, then run the
 * guarded extraction and confirm its verdict. An overrun or an engine error is thrown by the run
 * itself, while findings in the tree wait for the confirmation. Small helpers turn thrown errors
 * into values that can be compared.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>

#include "Archives/ArchiveServiceError.hpp"
#include "Archives/ArchiveStaging_p.hpp"
#include "Archives/tests/FakeArchiveEngine.hpp"
#include "Platform/Core/Uuid.hpp"
#include "Platform/Process/Task.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "TestSupport/Unprivileged.hpp"

using namespace orvane;
using namespace std::chrono_literals;
using orvane::platform::FileURL;
using orvane::testing::FakeArchiveEngine;
using orvane::testing::TemporaryDirectory;
namespace fs = std::filesystem;

namespace {

// Both units are 64-bit, so products such as 2 * GiB do not overflow an int.
constexpr std::int64_t MiB = 1 << 20;
constexpr std::int64_t GiB = std::int64_t{1} << 30;

FileURL folderURL(const std::string& path) { return FileURL::fileURL(path, true); }
// The staging functions take an opened folder and not a path. A temporary passed straight into a
// call lives until that full expression ends.
staging::HeldFolder held(const std::string& path) { return staging::HeldFolder::open(folderURL(path)); }

// Other exception types pass through and fail the test with their own message.
ArchiveServiceError::Kind failureOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const ArchiveServiceError& error) {
    return error.kind();
  }
  // The recorded failure is what counts here. Without it the value returned below would satisfy a
  // test that expects a cancellation.
  ADD_FAILURE() << "no ArchiveServiceError";
  return ArchiveServiceError::Kind::cancelled;
}

// Folds three outcomes into one string: acceptance, the detail of an unsafe tree, or another
// service error under a prefix. A mismatch then prints its cause.
std::string unsafeDetail(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const ArchiveServiceError& error) {
    if (error.kind() == ArchiveServiceError::Kind::unsafeArchiveContent) return error.text();
    return "other error: " + error.message();
  }
  return "accepted";
}

// Backdates an item in whole seconds and acts on a link itself, not on its target. Call it after
// filling a folder, since creating an entry sets the folder's modification time to now.
void setAge(const std::string& path, double seconds) {
  const auto when = std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::seconds>(std::chrono::duration<double>(seconds));
  const timespec times[2] = {{std::chrono::system_clock::to_time_t(when), 0}, {std::chrono::system_clock::to_time_t(when), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Creates missing parent folders and replaces an existing file, so repeated runs leave the same
// size and do not add to it.
void writeBytes(const std::string& path, std::size_t count) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

}  // namespace

// The budget is the claim plus the larger of a quarter of it and the slack, raised to the floor
// when it falls below that. For a claim of 100 the quarter is 25, the slack of 64 wins, and the
// result is 164.
TEST(ExpansionBudget, IsTheClaimPlusAQuarterOrTheSlackNeverBelowTheFloor) {
  struct Case {
    std::int64_t claimed, floor, slack, budget;
  };
  // The last case needs the type's own limit: a quarter on top of max - 10 does not fit into 64
  // signed bits.
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const Case cases[] = {
      {0, 512 * MiB, 64 * MiB, 512 * MiB},
      {-5, 512 * MiB, 64 * MiB, 512 * MiB},
      {100 * MiB, 512 * MiB, 64 * MiB, 512 * MiB},
      {1 * GiB, 512 * MiB, 64 * MiB, GiB + GiB / 4},
      {2 * GiB, 512 * MiB, 64 * MiB, 2 * GiB + GiB / 2},
      {100, 1, 64, 164},      // the slack beats a quarter of a small claim
      {max - 10, 1, 0, max},  // saturates instead of wrapping
  };
  for (const Case& c : cases) EXPECT_EQ(staging::expansionBudget(c.claimed, c.floor, c.slack), c.budget) << c.claimed;
}

// The inner scope matters: the staging folder is removed when its object is destroyed, so the last
// check has to come after the closing brace.
TEST(StagingFolders, AreHiddenPrivateAndMarkedAsTheServicesOwn) {
  TemporaryDirectory destination;
  std::string path;
  {
    const staging::StagingFolder folder(folderURL(destination.path()));
    // Copied out because the object that knows the path is gone by the time its absence is
    // checked.
    path = folder.folder().url().path;
    const std::string name = fs::path(path).filename();
    EXPECT_EQ(name, folder.name());
    ASSERT_TRUE(name.starts_with(".orvane-archive-"));
    // The prefix ".orvane-archive-" is 16 characters long, so the rest of the name has to be a
    // whole UUID.
    const auto uuid = platform::Uuid::parse(name.substr(16));
    ASSERT_TRUE(uuid);
    // Formatting the parsed value again and comparing also pins the spelling to upper case.
    EXPECT_EQ(name.substr(16), uuid->uppercaseString());
    std::ifstream marker(path + "/.orvane-owned-staging-v1", std::ios::binary);
    // The text has to match to the byte, with no newline at the end.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(marker), {}), "Orvane archive staging v1");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
    // What a job leaves inside, even read-only, goes with it.
    folder.makeFolder("out");
    // The folder around this file loses its write permission next. An ordinary user cannot delete
    // the file then until the clean-up gives the permission back.
    writeBytes(path + "/out/locked/a.bin", 1);
    ::chmod((path + "/out/locked").c_str(), 0500);
  }
  EXPECT_FALSE(fs::exists(path));
}

// Clean-up has to follow the folder it holds and not the name it was created under. Here the name
// is turned into a link to a foreign folder while the job still runs.
TEST(StagingFolders, RenamedByAnotherUserItsContentsStillGoAndNothingOfTheirs) {
  TemporaryDirectory destination;
  const std::string theirs = destination / "theirs";
  writeBytes(theirs + "/precious.txt", 1);
  {
    const staging::StagingFolder folder(folderURL(destination.path()));
    writeBytes(folder.folder().url().path + "/out/partial.bin", 1);
    // The name now leads to their folder; ours lives on elsewhere.
    fs::rename(folder.folder().url().path, destination / "moved away");
    // From here on, a removal by path would go through the link and delete precious.txt when the
    // scope ends.
    fs::create_directory_symlink(theirs, folder.folder().url().path);
  }
  EXPECT_TRUE(fs::exists(theirs + "/precious.txt"));
  // The moved folder itself remains, but the partial output and the marker in it are gone.
  EXPECT_TRUE(fs::is_empty(destination / "moved away"));
}

// A folder is reaped when it has the prefix, carries the marker, belongs to this user and is held
// by no job. Each folder kept here breaks one of these conditions.
TEST(StagingFolders, OnlyMarkedFoldersNoJobHoldsAreReaped) {
  TemporaryDirectory destination;
  // A job at work, however long it has been running.
  const staging::StagingFolder running(folderURL(destination.path()));
  const std::string runningPath = running.folder().url().path;
  // Ten days of 86,400 seconds, far older than the folders that do get removed, so age alone must
  // not condemn a running job's folder.
  setAge(runningPath, 10 * 86'400);
  // The marker is written before the age is set, because creating it would make the folder look
  // new again.
  auto folder = [&](const std::string& name, double age, bool marked) {
    const std::string path = destination / name;
    fs::create_directories(path);
    if (marked) std::ofstream(path + "/.orvane-owned-staging-v1") << "Orvane archive staging v1";
    setAge(path, age);
    return path;
  };
  // One day and one minute old. It goes just as the ten-second-old folder below does.
  const std::string stale = folder(".orvane-archive-stale", 86'460, true);
  // Left by a job that was killed a moment ago.
  const std::string left = folder(".orvane-archive-left", 10, true);
  // This one has the right prefix but no marker, and the next has the marker but another prefix.
  // One of the two is not enough.
  const std::string unmarked = folder(".orvane-archive-unmarked", 10 * 86'400, false);
  const std::string otherName = folder(".other-archive-old", 10 * 86'400, true);
  // A link named like a staging folder is never followed into its target.
  const std::string linkTarget = folder("target", 10 * 86'400, true);
  fs::create_symlink(linkTarget, destination / ".orvane-archive-link");
  // Another user's, in a folder shared with them: never walked, whatever its
  // age or lock (they could swap what is inside for links while it is).
  const std::string foreign = folder(".orvane-archive-foreign", 10 * 86'400, true);
  // Giving a folder to another user takes root. Without that right the foreign folder stays ours
  // and is expected to be reaped like the others.
  const bool privileged = ::geteuid() == 0;
  if (privileged) {
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    ::chmod(foreign.c_str(), 0777);
  }

  staging::removeStaleStagingFolders(held(destination.path()));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(left));
  // Where a marker file is listed, its survival shows that the contents were left alone and not
  // just the folder.
  for (const std::string& kept :
       {runningPath + "/.orvane-owned-staging-v1", unmarked, otherName, linkTarget + "/.orvane-owned-staging-v1"})
    EXPECT_TRUE(fs::exists(kept)) << kept;
  EXPECT_TRUE(fs::is_symlink(destination / ".orvane-archive-link"));
  // Present when the folder really belongs to another user, gone when the change of owner was not
  // possible.
  EXPECT_EQ(fs::exists(foreign + "/.orvane-owned-staging-v1"), privileged);
}

// The expected total is worked out here independently from each file's length and blocks, then
// compared with both measuring functions.
TEST(StagedSize, CountsEveryRegularFileAtTheLargerOfLengthAndBlocks) {
  TemporaryDirectory folder;
  writeBytes(folder / "a.bin", 10'000);
  writeBytes(folder / "x.app/Contents/payload.bin", 20'000);  // no bundles here: it counts
  fs::create_symlink("a.bin", folder / "link");
  {
    // A sparse file counts with its length.
    std::ofstream sparse(folder / "sparse.bin", std::ios::binary);
    // Writing one byte at offset 999,999 gives a length of 1,000,000 with few blocks behind it
    // where the file system supports holes. Counting blocks alone would then miss nearly all of
    // it.
    sparse.seekp(1'000'000 - 1);
    sparse.put('x');
  }
  std::int64_t counted = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
    // The entry's regular-file test follows links, so the link to a.bin would be counted a second
    // time without the other condition.
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    // st_blocks is in units of 512 bytes. With 4,096-byte blocks a file of 10,000 bytes occupies
    // 12,288, and the larger number counts.
    counted += std::max<std::int64_t>(info.st_size, info.st_blocks * 512);
  }
  // The lengths alone add up to exactly 1,030,000. Going above that proves that at least one file
  // was counted by its blocks.
  ASSERT_GT(counted, 1'030'000);
  const staging::HeldFolder measured = held(folder.path());
  EXPECT_FALSE(staging::measureStagedSize(measured, counted)) << "a total exactly at the budget is within it";
  // One byte less of budget turns the same tree into an overrun, so the two checks fix the
  // boundary from both sides.
  EXPECT_TRUE(staging::measureStagedSize(measured, counted - 1));
  EXPECT_EQ(staging::stagedSize(measured), counted);
}

// The engine writes until it is told to stop, so the run has to notice the overrun while files are
// still arriving.
TEST(GuardedExtraction, StopsAnEngineThatWritesPastTheBudget) {
  TemporaryDirectory staging;
  FakeArchiveEngine engine;
  std::atomic<bool> stopped{false};
  engine.unpack = [&](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token stop) {
    // At 16 KiB a file, 128 files reach the 2 MiB budget. The pause after each file makes the full
    // loop last at least five seconds, which leaves the monitor time to act.
    for (int i = 0; i < 5'000 && !stop.stop_requested(); ++i) {  // at most 80 MB, should it never be stopped
      writeBytes(into.path + "/bomb/" + std::to_string(i), 16 * 1024);
      std::this_thread::sleep_for(1ms);
    }
    // Tells an engine that was asked to stop from one that ran to the end of its loop.
    stopped = stop.stop_requested();
    throw ArchiveServiceError::cancelled();  // whatever the engine says after being stopped
  };
  fs::create_directories(staging / "out");
  const auto started = std::chrono::steady_clock::now();
  try {
    staging::runGuardedExtraction(engine, FileURL::fileURL("/a.zip"), held(staging.path()), "out", std::nullopt, 2 * MiB,
                                  [](double) {}, {})
        .confirm();
    FAIL() << "the budget was not enforced";
  } catch (const ArchiveServiceError& error) {
    // The engine reported a cancellation, yet the caller has to learn the real cause, together
    // with the budget that was exceeded.
    EXPECT_EQ(error, ArchiveServiceError::extractedDataTooLarge(2 * MiB));
  }
  EXPECT_TRUE(stopped);
  // A generous bound for slow machines. The point is that the run ends, not how fast.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
}

// The hook is replaced between runs while the output folder is kept. Since big is rewritten at the
// same 300,000 bytes, the budget alone decides between too large (200,000) and accepted (400,000).
TEST(GuardedExtraction, JudgesTheFinishedOutputAndPassesEngineErrorsOn) {
  TemporaryDirectory staging;
  const FileURL work = folderURL(staging / "out");
  fs::create_directories(work.path);
  FakeArchiveEngine engine;
  auto run = [&](std::int64_t budget) {
    staging::runGuardedExtraction(engine, FileURL::fileURL("/a.zip"), held(staging.path()), "out", std::nullopt, budget,
                                  [](double) {}, {})
        .confirm();
  };
  // Too quick for the monitor: the final measurement catches it.
  engine.unpack = [](const FileURL& into, const ArchiveEngine::ProgressHandler& progress, std::stop_token) {
    writeBytes(into.path + "/big", 300'000);
    progress(1);
  };
  EXPECT_EQ(failureOf([&] { run(200'000); }), ArchiveServiceError::Kind::extractedDataTooLarge);
  EXPECT_NO_THROW(run(400'000));
  // A stream that lied about its size fails its checksum only at the end.
  engine.unpack = [](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token) {
    writeBytes(into.path + "/big", 300'000);
    throw ArchiveServiceError::engineFailure(2, "ERROR: CRC Failed : big");
  };
  // With the budget exceeded, the overrun is reported in place of the checksum failure.
  EXPECT_EQ(failureOf([&] { run(200'000); }), ArchiveServiceError::Kind::extractedDataTooLarge);

  engine.unpack = [](const FileURL&, const ArchiveEngine::ProgressHandler&, std::stop_token) {
    throw ArchiveServiceError::wrongPassword();
  };
  // The file from the earlier runs is still there but fits 400,000 bytes, so the engine's own
  // error comes through unchanged.
  EXPECT_EQ(failureOf([&] { run(400'000); }), ArchiveServiceError::Kind::wrongPassword);
}

// Separates two moments of failure: the run throws for an overrun, while an unsafe or empty tree
// is reported only once the verdict is confirmed.
TEST(GuardedExtraction, AnOverrunOutranksWhatTheChecksFoundAndTheChecksWaitForTheCaller) {
  TemporaryDirectory staging;
  const FileURL work = folderURL(staging / "out");
  fs::create_directories(work.path);
  FakeArchiveEngine engine;
  engine.unpack = [](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token) {
    writeBytes(into.path + "/big", 300'000);
    fs::create_symlink("../../outside", into.path + "/link");
  };
  // The output is cleared before each run, because creating the link again over an old one would
  // throw, and the last case needs a folder that is really empty.
  auto run = [&](std::int64_t budget) {
    fs::remove_all(work.path);
    fs::create_directories(work.path);
    return staging::runGuardedExtraction(engine, FileURL::fileURL("/a.zip"), held(staging.path()), "out", std::nullopt,
                                         budget, [](double) {}, {});
  };
  // The verdict is dropped unconfirmed, so the error can have come only from the run.
  EXPECT_EQ(failureOf([&] { (void)run(200'000); }), ArchiveServiceError::Kind::extractedDataTooLarge);
  const staging::TreeVerdict verdict = run(400'000);  // the link alone does not fail the run itself
  EXPECT_EQ(failureOf([&] { verdict.confirm(); }), ArchiveServiceError::Kind::unsafeArchiveContent);
  // An empty tree within its budget is found empty.
  engine.unpack = [](const FileURL&, const ArchiveEngine::ProgressHandler&, std::stop_token) {};
  const staging::TreeVerdict empty = run(400'000);
  EXPECT_EQ(failureOf([&] { empty.confirm(); }), ArchiveServiceError::Kind::nothingExtracted);
}

// This engine writes nothing and ends only when its token is triggered. The budget cannot end the
// run, which leaves the caller's request as the cause.
TEST(GuardedExtraction, TheCallersCancellationReachesTheEngine) {
  TemporaryDirectory staging;
  fs::create_directories(staging / "out");
  FakeArchiveEngine engine;
  engine.unpack = [](const FileURL&, const ArchiveEngine::ProgressHandler&, std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    throw ArchiveServiceError::cancelled();
  };
  std::stop_source caller;
  std::thread canceller([&] {
    // Gives the extraction time to get under way, so that the request arrives while the engine is
    // working.
    std::this_thread::sleep_for(50ms);
    caller.request_stop();
  });
  EXPECT_EQ(failureOf([&] {
              staging::runGuardedExtraction(engine, FileURL::fileURL("/a.zip"), held(staging.path()), "out",
                                            std::nullopt, GiB, [](double) {}, caller.get_token())
                  .confirm();
            }),
            ArchiveServiceError::Kind::cancelled);
  canceller.join();
}

// The engine itself returns normally after the request, so the cancellation has to be noticed by
// the walk that follows it.
TEST(GuardedExtraction, ACancellationAsTheEngineFinishesLeavesNoPassingVerdict) {
  // The walk after the engine stops at once: what it did not see is not
  // vouched for, clean tree or not.
  for (const bool linksOut : {false, true}) {
    TemporaryDirectory staging;
    fs::create_directories(staging / "out");
    FakeArchiveEngine engine;
    std::stop_source caller;
    engine.unpack = [&](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token) {
      writeBytes(into.path + "/docs/a.txt", 1);
      // In the second round the tree also holds a link that leads out. The verdict must still
      // report the cancellation and not pass on a finding from a walk that was cut short.
      if (linksOut) fs::create_symlink("/etc/passwd", into.path + "/docs/l");
      caller.request_stop();
    };
    const staging::TreeVerdict verdict =
        staging::runGuardedExtraction(engine, FileURL::fileURL("/a.zip"), held(staging.path()), "out", std::nullopt,
                                      GiB, [](double) {}, caller.get_token());
    // The run returns a verdict without throwing, and the cancellation surfaces only on
    // confirmation.
    EXPECT_THROW(verdict.confirm(), platform::CancellationError) << linksOut;
  }
}

// Targets are judged by where they lead once the links on the way are followed, not by their text.
// A dangling target is accepted as long as it stays inside.
TEST(ExtractedTreeCheck, KeepsLinksInsideTheTreeEvenThroughOtherLinks) {
  struct Case {
    const char* name;
    // Created in the listed order, with paths relative to the root of the tree.
    std::vector<std::pair<std::string, std::string>> links;  // link path -> target text
    std::string expected;                                    // "accepted" or the unsafe detail
  };
  // The refusal names the link by its path within the tree, so each refused case calls its
  // offending link l.
  const std::string outside = "symlink \"l\" points outside the extracted folder";
  // In the chain case a/b/s leads two levels up from a/b, to the root itself. Two more steps up
  // from there leave the tree, although the text a/b/s/../.. alone would seem to end at a.
  const Case cases[] = {
      {"one level up from a subfolder", {{"sub/l", "../file"}}, "accepted"},
      {"the extracted folder itself", {{"l", "."}}, "accepted"},
      {"a dangling link inside", {{"l", "sub/missing"}}, "accepted"},
      {"up from the top", {{"l", "../outside"}}, outside},
      {"absolute, elsewhere", {{"l", "/etc"}}, outside},
      {"down and out again", {{"l", "sub/../../x"}}, outside},
      {"a chain of two links", {{"a/b/s", "../.."}, {"l", "a/b/s/../.."}}, outside},
      {"through a missing folder", {{"l", "missing/../../../etc"}}, outside},
  };
  for (const Case& c : cases) {
    TemporaryDirectory root;
    writeBytes(root / "file", 1);
    fs::create_directories(root / "sub");
    for (const auto& [link, target] : c.links) {
      // Creates the folders a nested link needs, such as a/b. The targets are not created, so some
      // stay dangling.
      fs::create_directories(fs::path(root / link).parent_path());
      fs::create_symlink(target, root / link);
    }
    EXPECT_EQ(unsafeDetail([&] { staging::validateSymlinks(held(root.path())); }), c.expected) << c.name;
  }
}

// An absolute target into the tree would stop working once the tree is moved, so the check
// replaces it on disk and does not merely accept it.
TEST(ExtractedTreeCheck, RewritesAbsoluteLinksIntoTheTreeAsRelativeOnes) {
  TemporaryDirectory parent;
  // The destination is reached through a link, as a linked home folder is.
  fs::create_directories(parent / "real/out/docs");
  fs::create_symlink(parent / "real", parent / "home");
  const std::string root = parent / "home/out";
  writeBytes(root + "/docs/a.txt", 1);
  fs::create_symlink(root + "/docs/a.txt", root + "/docs/via-link");
  // This target is spelled through real and the one above through home. Both name the same tree,
  // so comparing path text with the root would recognise only one of them.
  fs::create_symlink(parent / "real/out/docs", root + "/top");
  fs::create_symlink("../docs/a.txt", root + "/docs/relative");

  staging::validateSymlinks(held(root));
  // The new target climbs from the link's folder to the top of the tree and comes down again,
  // which gives ../docs/a.txt and not the shorter a.txt.
  EXPECT_EQ(fs::read_symlink(root + "/docs/via-link"), "../docs/a.txt");
  // A link at the top level has nothing to climb, so its target starts directly with docs.
  EXPECT_EQ(fs::read_symlink(root + "/top"), "docs");
  EXPECT_EQ(fs::read_symlink(root + "/docs/relative"), "../docs/a.txt");
}

TEST(ExtractedTreeCheck, RefusesSpecialFilesAndDataSharedWithOutsideAndClearsPrivilegeBits) {
  TemporaryDirectory parent;
  const std::string root = parent / "out";
  writeBytes(root + "/tool", 1);
  ::chmod((root + "/tool").c_str(), 06755);
  writeBytes(root + "/inside", 1);
  // Both names of this file lie in the tree, so every link in its count can be accounted for.
  fs::create_hard_link(root + "/inside", root + "/inside-too");  // shared within the tree: fine
  staging::validateSymlinks(held(root));
  // Mode 06755 loses the set-user and set-group bits, and the ordinary permissions 0755 stay as
  // they were.
  EXPECT_EQ(fs::status(root + "/tool").permissions(), static_cast<fs::perms>(0755));

  writeBytes(parent / "secret", 1);
  // One of the two names lies outside, so a write through the extracted file would change the
  // other as well.
  fs::create_hard_link(parent / "secret", root + "/linked");
  EXPECT_EQ(unsafeDetail([&] { staging::validateSymlinks(held(root)); }),
            "hard link \"linked\" shares its data with a file outside the extracted folder");
  // Each offending item is removed before the next is tried, otherwise the earlier refusal could
  // hide the later one.
  fs::remove(root + "/linked");

  ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0644), 0);
  EXPECT_EQ(unsafeDetail([&] { staging::validateSymlinks(held(root)); }), "\"pipe\" is a device, FIFO or socket");
  fs::remove(root + "/pipe");
  // Creating a device node takes a right that ordinary users lack, so this part is skipped when
  // the call fails.
  if (::mknod((root + "/null").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0) {  // needs the right to
    EXPECT_EQ(unsafeDetail([&] { staging::validateSymlinks(held(root)); }), "\"null\" is a device, FIFO or socket");
  }
}

TEST(ExtractedTreeCheck, AFolderItCannotReadIsNeitherMeasuredNorPassed) {
  // What an unreadable folder holds (here a link leading out) can be neither
  // measured nor checked: both checks refuse the tree with the folder's error.
  TemporaryDirectory parent;
  const std::string root = parent / "out";
  writeBytes(root + "/top/file", 1);
  fs::create_directories(root + "/top/locked");
  fs::create_directory_symlink("/", root + "/top/locked/escape");
  // Root reads every folder: the checks run as nobody, on a tree of nobody's.
  if (::geteuid() == 0) {
    // The recursive iteration below yields only what is inside the folder, so the folder itself is
    // handed over separately.
    ASSERT_EQ(::lchown(parent.path().c_str(), 65534, 65534), 0);
    // The owner has to be changed on the link itself: following escape would change the owner of
    // the root directory.
    for (const auto& item : fs::recursive_directory_iterator(parent.path()))
      ASSERT_EQ(::lchown(item.path().c_str(), 65534, 65534), 0) << item.path();
  }
  // Comes after the contents are in place, because an ordinary user could not create anything in
  // the folder afterwards.
  ASSERT_EQ(::chmod((root + "/top/locked").c_str(), 0), 0);
  const auto summary = orvane::testing::runUnprivileged([&] {
    // File errors are reduced to their code so that the comparison does not depend on wording.
    // Other exceptions show their message, which makes a mismatch readable.
    const auto outcome = [](const std::function<void()>& check) -> std::string {
      try {
        check();
        return "accepted";
      } catch (const platform::FileError& error) {
        return std::to_string(error.code());
      } catch (const std::exception& error) {
        return error.what();
      }
    };
    // The budget is far above the few bytes in the tree, so size cannot be the reason for the
    // refusal. The two outcomes are joined with a semicolon into one result.
    return outcome([&] { staging::measureAndCheck(held(root), GiB).confirm(); }) + ";" +
           outcome([&] { staging::validateSymlinks(held(root)); });
  });
  ::chmod((root + "/top/locked").c_str(), 0700);
  // The folder's mode has been restored before this point. An assertion can leave the test early,
  // and the temporary tree could not be cleared otherwise.
  ASSERT_TRUE(summary);
  const std::string refused = std::to_string(EACCES);
  EXPECT_EQ(*summary, refused + ";" + refused);
}

TEST(ExtractedTreeCheck, AnEmptyFolderExtractedNothingButAHiddenFileCounts) {
  TemporaryDirectory root;
  EXPECT_EQ(failureOf([&] { staging::validateSymlinks(held(root.path())); }),
            ArchiveServiceError::Kind::nothingExtracted);
  // The listing refuses an empty folder in the same way and does not return an empty list.
  EXPECT_EQ(failureOf([&] { staging::topLevelItems(held(root.path())); }),
            ArchiveServiceError::Kind::nothingExtracted);
  writeBytes(root / ".hidden", 1);
  EXPECT_NO_THROW(staging::validateSymlinks(held(root.path())));
  EXPECT_EQ(staging::topLevelItems(held(root.path())).size(), 1u);
}

TEST(TopLevelItems, AreSortedByTheirComposedNamesAndKnowTheirFolders) {
  TemporaryDirectory root;
  writeBytes(root / "b", 1);
  // By raw bytes, e (0x65) would sort before f (0x66). The composed é begins with 0xC3 and
  // therefore comes last.
  writeBytes(root / "e\u0301z", 1);  // decomposed: sorts as the composed é
  fs::create_directories(root / "a");
  writeBytes(root / "f", 1);
  std::vector<std::string> names;
  const auto items = staging::topLevelItems(held(root.path()));
  for (const auto& item : items) names.push_back(fs::path(item.path).filename());
  // Composition serves the ordering only: the name returned keeps its decomposed bytes.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "f", "e\u0301z"}));
  EXPECT_TRUE(items[0].isDirectory);
  EXPECT_FALSE(items[1].isDirectory);
}

TEST(FreeSpace, RefusesANeedTheVolumeCannotHoldWithTheMargin) {
  TemporaryDirectory folder;
  const std::int64_t huge = std::int64_t{1} << 60;
  try {
    staging::ensureFreeSpace(huge, folderURL(folder.path()));
    FAIL() << "an exabyte fit";
  } catch (const ArchiveServiceError& error) {
    EXPECT_EQ(error.kind(), ArchiveServiceError::Kind::insufficientDiskSpace);
    // The reported need includes the 64 MiB margin, so the figure is larger than the size that was
    // asked for.
    EXPECT_EQ(error.neededBytes(), huge + 64 * MiB);
    EXPECT_GT(error.availableBytes(), 0);
  }
  EXPECT_NO_THROW(staging::ensureFreeSpace(0, folderURL(folder.path())));
  EXPECT_NO_THROW(staging::ensureFreeSpace(huge, folderURL(folder / "missing")));  // unreadable: no check
}

namespace {

// A cloud whose item becomes current after a number of polls.
struct Cloud : platform::FileCoordination {
  // Mutable because the query is const but has to count its calls.
  mutable int pollsUntilCurrent;
  explicit Cloud(int polls) : pollsUntilCurrent(polls) {}
  UbiquitousValues ubiquitousValues(const FileURL&) const override {
    // The count is compared before it is lowered: with 2, the first two looks report a missing
    // download and the third reports the item as current.
    if (pollsUntilCurrent-- > 0) return {true, "NSURLUbiquitousItemDownloadingStatusNotDownloaded"};
    return {true, std::string(platform::ubiquitousItemDownloadingStatusCurrent)};
  }
  // Requesting a download changes nothing here, so only further looks bring the item closer to
  // current.
  void startDownloadingUbiquitousItem(const FileURL&) const override {}
};

// A clock that moves five minutes every time it is read.
struct HurriedClock : platform::MonotonicClock {
  mutable TimePoint at{};
  // The first reading is already 300 seconds, the second 600 and the third 900, so ten minutes
  // pass within a few readings.
  TimePoint now() const override { return at += 300s; }
};

}  // namespace

TEST(CloudItems, AreAwaitedUntilCurrentOrUntilTenMinutesHavePassed) {
  std::vector<ArchiveJobPhase> phases;
  auto record = [&](const ArchiveJobPhase& phase) { phases.push_back(phase); };
  const FileURL item = FileURL::fileURL("/cloud/photos.zip");

  Cloud arriving(2);  // the download request's look, then one poll
  staging::waitUntilDownloaded(platform::FileAccessCoordinator(arriving), item, record, {});
  // One phase is recorded for the whole wait, however many looks it took.
  EXPECT_EQ(phases, std::vector<ArchiveJobPhase>{ArchiveJobPhase::materializing()});

  // A thousand refusals outlast the hurried clock by far, so the wait ends by time and not because
  // the item arrives.
  Cloud never(1'000);
  HurriedClock clock;
  try {
    staging::waitUntilDownloaded(platform::FileAccessCoordinator(never), item, record, {}, clock);
    FAIL() << "waited forever";
  } catch (const ArchiveServiceError& error) {
    // The error carries the item's file name alone, without the folder it lies in.
    EXPECT_EQ(error, ArchiveServiceError::sourceStillDownloading("photos.zip"));
  }

  TemporaryDirectory folder;
  phases.clear();
  // An ordinary local file needs no download, so the wait returns without announcing a phase. The
  // list was cleared first because the earlier waits wrote to it.
  staging::waitUntilDownloaded(platform::FileAccessCoordinator(), FileURL::fileURL(folder.write("a.zip", "x")), record, {});
  EXPECT_TRUE(phases.empty());
}
