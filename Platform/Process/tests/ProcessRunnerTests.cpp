/*
 * Exercises the path from a child's raw output to the caller: splitting bytes into lines, keeping
 * a bounded error tail, and running real programs through /bin/sh. The decoder and collector are
 * fed fixed bytes, while the runner tests start short scripts and compare the lines, exit status
 * and error text that come back. Timing checks compare elapsed time with a sleep that would last
 * much longer, so a slow machine does not fail them. The last tests look at what a child inherits
 * or outlives: descriptors, working folder, signal dispositions and the thread that started it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Platform/Process/ChildProcess.hpp"
#include "Platform/Process/OutputLineDecoder_p.hpp"
#include "Platform/Process/ProcessRunner.hpp"
#include "Platform/Process/Task.hpp"
#include "TestSupport/ScopedVariable.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane::platform;
using namespace std::chrono_literals;

namespace {

// Feeds `chunks` to a decoder and collects every line, the final flush too.
std::vector<std::string> decode(const std::vector<std::string>& chunks, std::size_t maximumLine = 1024 * 1024) {
  OutputLineDecoder decoder(maximumLine);
  std::vector<std::string> lines;
  for (const auto& chunk : chunks)
    for (auto& line : decoder.append(chunk)) lines.push_back(std::move(line));
  // An unfinished last line stays in the decoder until this call, so without it a case such as
  // "tail" would yield nothing.
  for (auto& line : decoder.finish()) lines.push_back(std::move(line));
  return lines;
}

struct ScriptRun {
  ProcessRunResult result;
  std::vector<std::string> lines;
};

// Runs a shell script, collecting its output lines.
ScriptRun runScript(const std::string& script, std::optional<std::string> input = std::nullopt,
              const SystemProcessRunner& runner = SystemProcessRunner{}) {
  ScriptRun run;
  // No folder is given, so the script starts in the test's own working folder.
  run.result = runner.run("/bin/sh", {"-c", script}, std::nullopt, input, [&](const std::string& line) {
    run.lines.push_back(line);
    // Going on after each line leaves the script to end by itself, so the status is its own.
    return true;
  });
  return run;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(OutputLineDecoder, BreaksLinesAtLineFeedsReturnsAndBackspaceRuns) {
  // Each pair holds the chunks as they are fed, then the lines expected from all appends and the
  // final flush together. In the progress case four backspaces in a row end one line, not four.
  const std::pair<Lines, Lines> cases[] = {
      {{"a\r\nb\n"}, {"a", "b"}},
      {{"a\rb"}, {"a", "b"}},
      {{"50%\b\b\b\b51%\b\b\b\b"}, {"50%", "51%"}},
      {{"   \nx\n"}, {"x"}},
      {{"\t \r\n\n\n"}, {}},
      {{"tail"}, {"tail"}},
      {{"  "}, {"  "}},  // a remainder of spaces comes back at the end as it is
      {{"bad \xff byte\n"}, {"bad \xEF\xBF\xBD byte"}},
      // Chunks split anywhere give the same lines, a CR LF split in two included.
      {{"a", "\r", "\n", "b\b", "\b", "c\n"}, {"a", "b", "c"}},
      {{"li", "ne one", "\nline two\n"}, {"line one", "line two"}},
      // A UTF-8 character split over two reads is decoded whole.
      {{"caf\xC3", "\xA9\n"}, {"caf\xC3\xA9"}},
  };
  // The chunks are printed on failure because the loop gives no other sign of which case broke.
  for (const auto& [chunks, lines] : cases) EXPECT_EQ(decode(chunks), lines) << ::testing::PrintToString(chunks);
}

// In the first case nine letters and the two-byte character make eleven bytes, one over the limit,
// so the first piece stops at nine and the character opens the second.
TEST(OutputLineDecoder, DeliversAnEndlessLineInBoundedPiecesCutBetweenCharacters) {
  // Ten bytes at most: "é" (two bytes) is never cut in half.
  EXPECT_EQ(decode({"abcdefghi\xC3\xA9xyz"}, 10), (Lines{"abcdefghi", "\xC3\xA9xyz"}));
  // Three full pieces of 1 MiB and five bytes over give four lines. The first chunk leaves 1000
  // bytes buffered, so the first piece must take 1,047,576 more from the second chunk; a limit
  // applied to each chunk alone would cut elsewhere.
  const std::string big(3 * 1024 * 1024 + 5, 'x');
  const auto lines = decode({big.substr(0, 1000), big.substr(1000), "\n"});
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].size(), 1024u * 1024u);
  EXPECT_EQ(lines[3].size(), 5u);
}

TEST(LineCollector, KeepsTheLastMebibyte) {
  LineCollector collector;
  collector.append(std::string(700 * 1024, 'a'));
  collector.append(std::string(700 * 1024, 'b'));
  // 1400 KiB went in and 1024 KiB stay: all 700 KiB of 'b' and the last 324 KiB of 'a', which is
  // why the front is still an 'a'.
  EXPECT_EQ(collector.text().size(), 1024u * 1024u);
  EXPECT_EQ(collector.text().front(), 'a');
  // One append larger than the whole limit pushes out everything kept before, and its own front as
  // well.
  collector.append(std::string(2 * 1024 * 1024, 'c') + "END");
  EXPECT_EQ(collector.text(), std::string(1024 * 1024 - 3, 'c') + "END");
  // A character cut at the front of the tail is repaired, not kept broken.
  LineCollector small(4);
  // Five bytes against a limit of four drop the lead byte C3. The A9 left at the front is no
  // character by itself and decodes to U+FFFD, three bytes in UTF-8.
  small.append("\xC3\xA9xyz");
  EXPECT_EQ(small.text(), "\xEF\xBF\xBDxyz");
}

TEST(SystemProcessRunner, DeliversLinesAsTheyComeAndReportsTheExit) {
  // The pauses let "one" and "two" arrive in parts, the line of two spaces is dropped, and "last"
  // has no line feed, so it is delivered when the output ends.
  const ScriptRun run = runScript("printf 'o'; sleep 0.05; printf 'ne\\ntw'; sleep 0.05; printf 'o\\n  \\nlast'; "
                            "printf 'oops' >&2; exit 3");
  EXPECT_EQ(run.lines, (Lines{"one", "two", "last"}));
  EXPECT_EQ(run.result, (ProcessRunResult{3, "oops", false}));
}

TEST(SystemProcessRunner, RunsInTheGivenFolderAndFeedsStandardInput) {
  orvane::testing::TemporaryDirectory dir;
  std::vector<std::string> lines;
  // cat ends only at end of file, so the run also depends on the input pipe being closed once the
  // last byte is written.
  const auto result = SystemProcessRunner{}.run("/bin/sh", {"-c", "pwd; cat"}, dir.path(), std::string("secret\nsecret\n"),
                                               [&](const std::string& line) {
                                                 lines.push_back(line);
                                                 return true;
                                               });
  EXPECT_EQ(result.terminationStatus, 0);
  EXPECT_EQ(lines, (Lines{dir.path(), "secret", "secret"}));
  // Without input, standard input is empty rather than ours.
  EXPECT_EQ(runScript("cat; echo done").lines, Lines{"done"});
}

TEST(SystemProcessRunner, GivesTheCallersEnvironmentAndNamesTheTimeZoneOnlyWhenItIsUnset) {
  // ${TZ-unset} prints "unset" only when the variable is missing; an empty value prints as
  // nothing, which tells the two apart. Formatting second 0 of the epoch then shows the zone's
  // offset as an hour.
  const std::string script = "printf '%s|%s\\n' \"${TZ-unset}\" \"$ORVANE_RUNNER_PROBE\"; date -d @0 +%H:%M";
  const orvane::testing::ScopedVariable probe("ORVANE_RUNNER_PROBE", "kept");
  {
    // POSIX zone strings count westward, so -9 means nine hours ahead of universal time and
    // midnight reads 09:00.
    const orvane::testing::ScopedVariable zone("TZ", "JST-9");
    EXPECT_EQ(runScript(script).lines, (Lines{"JST-9|kept", "09:00"})) << "a zone of the caller's stays";
  }
  {
    // Set but empty is the caller's choice too (universal time), not a gap to fill.
    const orvane::testing::ScopedVariable emptyZone("TZ", "");
    EXPECT_EQ(runScript(script).lines, (Lines{"|kept", "00:00"}));
  }
  const orvane::testing::ScopedVariable noZone("TZ", nullptr);
  const Lines unset = runScript(script).lines;
  ASSERT_EQ(unset.size(), 2u);
  EXPECT_EQ(unset[0], ":/etc/localtime|kept");
  // The right hour depends on the machine, so a second child that drops TZ before calling date
  // supplies it.
  EXPECT_EQ(unset[1], runScript("unset TZ; date -d @0 +%H:%M").lines.at(0)) << "the zone the child would have used";
}

TEST(SystemProcessRunner, InputTheProgramNeverReadsDoesNotBlockTheRun) {
  // 8 MiB is more than the pipe holds, so the run cannot hand it all over before the program
  // exits. It has to drop the rest once the reader is gone.
  const ScriptRun run = runScript("exit 0", std::string(8 * 1024 * 1024, 'p'));
  EXPECT_EQ(run.result.terminationStatus, 0);
  // Here the program takes ten bytes and carries on; its output must still arrive while most of
  // the input waits unwritten.
  const ScriptRun early = runScript("head -c 10 >/dev/null; echo read", std::string(8 * 1024 * 1024, 'p'));
  EXPECT_EQ(early.lines, Lines{"read"});
}

TEST(SystemProcessRunner, DrainsBothOutputsAtOnceAndKeepsTheErrorTail) {
  // 100 MB on each pipe at the same time: waiting on one while the other is
  // full would never end.
  std::int64_t bytes = 0;
  // The line is 999 zeros plus a line feed, 1000 bytes, so 100,000,000 bytes are exactly 100,000
  // whole lines. The shell's wait holds END back until the background writer to standard error has
  // finished.
  const auto result = SystemProcessRunner{}.run(
      "/bin/sh",
      {"-c", "line=$(printf '%0999d' 0); yes $line | head -c 100000000 >&2 & yes $line | head -c 100000000; wait; "
             "printf END >&2"},
      std::nullopt, std::nullopt, [&](const std::string& line) {
        // The one added is the line feed, which the decoder strips.
        bytes += static_cast<std::int64_t>(line.size()) + 1;
        return true;
      });
  EXPECT_EQ(bytes, 100000000);
  EXPECT_EQ(result.terminationStatus, 0);
  EXPECT_EQ(result.standardError.size(), 1024u * 1024u);
  // The tail must end with the last bytes written, so a collector that kept the first mebibyte
  // would fail here.
  EXPECT_EQ(result.standardError.substr(result.standardError.size() - 5), "0\nEND");
}

TEST(SystemProcessRunner, AHandlerThatAnswersStopEndsTheProgram) {
  SystemProcessRunner runner;
  Lines lines;
  const auto started = std::chrono::steady_clock::now();
  // With exec, sleep takes the shell's place and gets SIGTERM itself. As a child of the shell it
  // could live on and hold the outputs open.
  const auto result = runner.run("/bin/sh", {"-c", "echo one; echo two; exec sleep 30"}, std::nullopt, std::nullopt,
                                 [&](const std::string& line) {
                                   lines.push_back(line);
                                   return false;
                                 });
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  // "two" is dropped whether it came in the same chunk as "one" or in a later one.
  EXPECT_EQ(lines, Lines{"one"});
  EXPECT_TRUE(result.stoppedByOutputHandler);
  // For a program ended by a signal, the status is the signal's number.
  EXPECT_EQ(result.terminationStatus, SIGTERM);
}

TEST(SystemProcessRunner, AProgramThatIgnoresTerminationIsKilledAfterTheGracePeriod) {
  SystemProcessRunner runner;
  runner.terminationGracePeriod = 300ms;
  // "ready" is printed after the trap is set, so SIGTERM cannot arrive before it is ignored. The
  // sleeps inherit the ignored signal, and the loop goes on until SIGKILL.
  const auto result = runner.run("/bin/sh", {"-c", "trap '' TERM; echo ready; while :; do sleep 0.05; done"},
                                 std::nullopt, std::nullopt, [](const std::string&) { return false; });
  EXPECT_TRUE(result.stoppedByOutputHandler);
  EXPECT_EQ(result.terminationStatus, SIGKILL);
}

TEST(SystemProcessRunner, CancellationBeforeTheRunStartsNothing) {
  orvane::testing::TemporaryDirectory dir;
  std::stop_source stop;
  stop.request_stop();
  // The stop is checked before anything is spawned, so the script never gets to create its file.
  EXPECT_THROW(SystemProcessRunner{}.run("/bin/sh", {"-c", "touch started"}, dir.path(), std::nullopt, {},
                                         stop.get_token()),
               CancellationError);
  EXPECT_FALSE(std::filesystem::exists(dir / "started"));
}

TEST(SystemProcessRunner, CancellationDuringTheRunEndsTheProgramAndFails) {
  std::stop_source stop;
  const auto started = std::chrono::steady_clock::now();
  // From the handler, the run's own thread...
  EXPECT_THROW(SystemProcessRunner{}.run("/bin/sh", {"-c", "echo ready; exec sleep 30"}, std::nullopt, std::nullopt,
                                         [&](const std::string&) {
                                           // The stop callback runs inside this call and writes to
                                           // the run's eventfd; the next poll sees it and sends
                                           // SIGTERM. The handler still answers true, so the
                                           // ending comes from the token alone.
                                           stop.request_stop();
                                           return true;
                                         },
                                         stop.get_token()),
               CancellationError);
  // ...and from another thread while the run waits.
  std::stop_source later;
  // This run prints nothing and has no deadline yet, so the eventfd is what wakes its poll.
  std::jthread canceller([&] {
    std::this_thread::sleep_for(100ms);
    later.request_stop();
  });
  EXPECT_THROW(SystemProcessRunner{}.run("/bin/sh", {"-c", "exec sleep 30"}, std::nullopt, std::nullopt, {},
                                         later.get_token()),
               CancellationError);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST(SystemProcessRunner, AProgramThatCannotStartIsALaunchError) {
  orvane::testing::TemporaryDirectory dir;
  const std::string notExecutable = dir.write("plain", "#!/bin/sh\n");
  // A missing file and one that exists but may not be executed must be told apart by their error
  // codes.
  const std::pair<std::string, int> cases[] = {{dir / "missing", ENOENT}, {notExecutable, EACCES}};
  for (const auto& [program, code] : cases) {
    try {
      SystemProcessRunner{}.run(program, {}, std::nullopt, std::string("input"), {});
      // Reached only when the run returned instead of throwing.
      ADD_FAILURE() << program;
    } catch (const ProcessLaunchError& error) {
      EXPECT_EQ(error.code(), code) << program;
    }
  }
}

TEST(SystemProcessRunner, TheChildGetsNoDescriptorOfOurs) {
  orvane::testing::TemporaryDirectory dir;
  // A descriptor someone opened without close-on-exec.
  const std::string marker = dir.write("inheritable-marker", "");
  const int leaky = ::open(marker.c_str(), O_RDONLY);
  // Without an open marker the search below would pass without proving anything.
  ASSERT_GE(leaky, 0);
  // $$ is the shell's own process id, so the listing shows the descriptors the program was started
  // with.
  const ScriptRun run = runScript("ls -l /proc/$$/fd", std::string("x"));
  ::close(leaky);
  std::string listing;
  for (const auto& line : run.lines) listing += line + "\n";
  EXPECT_EQ(listing.find("inheritable-marker"), std::string::npos) << listing;
  // Linux names these descriptors in their /proc link targets, so the runner's own would show up
  // by kind.
  EXPECT_EQ(listing.find("pidfd"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("eventfd"), std::string::npos) << listing;
}

TEST(ChildProcess, ADetachedLaunchNeitherWaitsNorKeepsOurOutput) {
  // A program that would hold standard output open for a long time.
  ProcessLaunch launch{.executable = "/bin/sh", .arguments = {"-c", "sleep 5"}};
  launch.newSession = true;
  const auto started = std::chrono::steady_clock::now();
  // Returning well within the five seconds the program sleeps shows that neither detaching nor
  // destroying the child waits for it.
  ChildProcess::spawn(launch).detach();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST(SystemProcessRunner, RunsInAHeldFolderWhosePathWasTakenMeanwhile) {
  orvane::testing::TemporaryDirectory dir;
  std::filesystem::create_directories(dir / "ours");
  std::filesystem::create_directories(dir / "theirs");
  // The descriptor refers to the folder itself, so the rename below does not change where it
  // leads.
  const FileDescriptor held(::open((dir / "ours").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Another user renames the folder and puts a link to theirs in its place.
  std::filesystem::rename(dir / "ours", dir / "moved");
  std::filesystem::create_directory_symlink(dir / "theirs", dir / "ours");
  // The relative out.txt resolves against the held folder, now called "moved". Starting by path
  // would follow the link and write into "theirs".
  const auto result = SystemProcessRunner{}.run("/bin/sh", {"-c", "echo written > out.txt"},
                                                WorkingFolder::held(held.get()), std::nullopt, {});
  EXPECT_EQ(result.terminationStatus, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "moved/out.txt"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "theirs"));
}

TEST(ChildProcess, OneThatEndsWithItsCallerDiesWithTheThreadThatStartedIt) {
  // Whatever ends that thread, a crash or a kill of the whole process
  // included, takes the program with it; another program lives on.
  for (const bool endsWithCaller : {true, false}) {
    pid_t pid = -1;
    std::thread([&] {
      ProcessLaunch launch{.executable = "/bin/sleep", .arguments = {"30"}};
      launch.endsWithCaller = endsWithCaller;
      ChildProcess child = ChildProcess::spawn(launch);
      pid = child.pid();
      child.detach();  // reaped in the background once it ends
    }).join();
    bool gone = false;
    // A program expected to die gets up to 400 looks of 25 ms, ten seconds, and the loop ends as
    // soon as it is gone. One expected to live is watched for the full 20 looks, half a second.
    for (int look = 0; look < (endsWithCaller ? 400 : 20) && !gone; ++look) {
      // Signal 0 delivers nothing and tests whether the process exists. An ended process counts as
      // existing until it is reaped, so this also waits for the background reaping.
      gone = ::kill(pid, 0) != 0;
      if (!gone) std::this_thread::sleep_for(25ms);
    }
    EXPECT_EQ(gone, endsWithCaller);
    if (!gone) ::kill(pid, SIGKILL);  // not reaped yet, so still ours
  }
}

TEST(ChildProcess, SignalsAJobIsSentStayIgnoredWhenTheyWereIgnoredHere) {
  // As after nohup: SIGHUP ignored here is ignored by the program too, while
  // a signal we merely block or catch reaches it with its default action.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGHUP, &ignore, &previous);
  // With exec, grep reads its own status, showing the signal state that came through the launch.
  const ScriptRun run = runScript("exec grep -E '^Sig(Ign|Blk)' /proc/self/status");
  ::sigaction(SIGHUP, &previous, nullptr);
  // SIGHUP is already restored, so a failure that returns here cannot leave it ignored for later
  // tests.
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[0], "SigBlk:\t0000000000000000");
  const unsigned long ignored = std::stoul(run.lines[1].substr(run.lines[1].find('\t') + 1), nullptr, 16);
  // Signal n is bit n - 1 of the hexadecimal mask; SIGHUP is 1, so its bit is the lowest.
  EXPECT_TRUE(ignored & (1UL << (SIGHUP - 1)));
}
