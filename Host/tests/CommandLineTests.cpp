// What every orvane command shares as a Unix tool: help, version, misuse
// with exit 2 and a message, checked writes, escaped names on a terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/ChildProcess.hpp"
#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace {

using orvane::testing::runOrvane;

// The arguments of a table row, split at spaces (no quoting: rows hold none).
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> split;
  std::istringstream in(line);
  // Extraction skips runs of blanks, so no empty argument ever comes out, and an empty row yields
  // no words at all: that is how the first misuse row runs the bare command.
  for (std::string word; in >> word;) split.push_back(word);
  return split;
}

}  // namespace

// The rows ask for help in each spelling: as an option, as the help command and behind a command
// or verb. In the last one --help follows a key where a value could stand, and must still count as
// a request for help.
TEST(CommandLine, HelpAndVersionGoToStandardOutputWithStatusZero) {
  for (const std::string arguments :
       {"--help", "-h", "help", "help preview", "preview --help", "preview -h", "finder --help", "drain -h",
        "defaults --help", "finder menu --help", "defaults read --help", "defaults delete -h",
        "defaults write key --help"}) {
    const auto outcome = runOrvane(words(arguments));
    EXPECT_EQ(outcome.status, 0) << arguments;
    EXPECT_TRUE(outcome.output.starts_with("usage: orvane")) << arguments << ": " << outcome.output;
  }
  // The usage prefix checked above is common to all the pages, so an option from the finder text
  // shows that "help finder" picked the right one.
  EXPECT_NE(runOrvane({"help", "finder"}).output.find("--selector NAME"), std::string::npos);
  const auto version = runOrvane({"--version"});
  EXPECT_EQ(version.status, 0);
  // The number itself is left out, so a new version does not break the test.
  EXPECT_TRUE(version.output.starts_with("orvane ")) << version.output;
}

TEST(CommandLine, MisuseSaysWhatWasWrongAndExitsTwo) {
  // Each message is a fragment looked for on standard error. Since words() splits the arguments at
  // blanks, a value containing a space cannot be written as a row here.
  struct Case {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"", "usage: orvane"},
      {"frobnicate", "unknown command \"frobnicate\""},
      {"--frobnicate", "unknown option \"--frobnicate\""},
      {"defaults write key -int 12x", "not an integer: 12x"},
      {"defaults write key -json {bad", "not JSON: "},
      {"defaults read key more", "unexpected argument \"more\""},
      {"defaults write key -bool maybe", "not a boolean"},
      {"defaults frob", "unknown verb \"frob\""},
      {"preview --raw --out /tmp/x file.md", "--raw and --out cannot be used together"},
      {"preview --developer --markdown file.md", "cannot be used together"},
      {"preview", "missing the FILE to preview"},
      {"preview a.md b.md", "unexpected argument \"b.md\""},
      {"preview --out", "--out needs a value"},
      {"finder menu", "menu needs --kind"},
      {"finder menu --kind items --size 0", "--size takes a number from 1 to 4096, not 0"},
      {"finder toolbar --png -", "--png takes a file name"},
      {"finder click --item A --index 2", "--item and --index cannot be used together"},
      {"drain --watch --now", "unknown option \"--now\""},
  };
  for (const auto& c : cases) {
    const auto outcome = runOrvane(words(c.arguments));
    EXPECT_EQ(outcome.status, 2) << c.arguments;
    // The bare command must print its usage here, on standard error with status 2, whereas --help
    // prints it on standard output with status 0.
    EXPECT_NE(outcome.error.find(c.message), std::string::npos) << c.arguments << ": " << outcome.error;
  }
}

TEST(CommandLine, AFailedWriteToStandardOutputIsAFailureToldOnceWithItsReason) {
  // Serves as both data and runtime folder, which keeps the runs, drain above all, off the real
  // ones of whoever runs the tests.
  const orvane::testing::TemporaryDirectory home;
  const std::string sample = std::string(ORVANE_SOURCE_DIR) + "/samples/welcome.md";
  constexpr std::string_view told = "cannot write standard output: No space left on device";
  // A page larger than any buffer fails while the command runs, a short
  // text only when orvane flushes it on exit.
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"preview", sample}, {"preview", "--raw", sample}, {"--help"}, {"help", "drain"}, {"drain"}}) {
    SCOPED_TRACE(arguments.front() + " " + arguments.back());
    // Linux lets /dev/full be opened like any file but fails writes to it with ENOSPC, whose text
    // is the reason at the end of `told`.
    const auto outcome = runOrvane(arguments, {.environment = orvane::testing::childEnvironment(
                                                   {"XDG_DATA_HOME=" + home / "data", "XDG_RUNTIME_DIR=" + home.path()}),
                                               .outputFile = "/dev/full"});
    EXPECT_EQ(outcome.status, 1);
    const auto at = outcome.error.find(told);
    EXPECT_NE(at, std::string::npos) << outcome.error;
    // Searching from at + 1 finds only a second copy. If the first search failed, npos + 1 wraps
    // to 0 and the whole text is searched again without a match, so only the expectation above
    // fails.
    EXPECT_EQ(outcome.error.find(told, at + 1), std::string::npos) << "told twice: " << outcome.error;
  }
}

// Stopped by Ctrl-C or SIGTERM, a command cleans up and then ends by that
// very signal, as a shell expects: a loop that runs orvane stops with it.
TEST(CommandLine, AnInterruptedCommandCleansUpAndEndsByTheSignal) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const orvane::testing::TemporaryDirectory folder;
    folder.write("items/a.txt", "a");
    // A named pipe to pack stalls the job until it is stopped.
    ASSERT_EQ(::mkfifo((folder / "items/pipe").c_str(), 0600), 0);
    // The target lies outside the packed folder and starts empty, so whatever shows up in it comes
    // from the job.
    std::filesystem::create_directory(folder / "out");
    orvane::testing::ChildProcess compress(
        orvane::testing::orvaneExecutable(), {"compress", folder / "items", "--to", folder / "out"},
        orvane::testing::childEnvironment({"XDG_DATA_HOME=" + folder / "data", "XDG_RUNTIME_DIR=" + folder.path()}));
    // Under way once its hidden staging folder is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The deadline keeps a job that never stages anything from hanging the test; the assertion
    // after the loop tells the two ways out apart.
    while (std::filesystem::is_empty(folder / "out") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A signal sent before anything was staged would leave the folder empty too and prove nothing
    // about the cleanup, so the test stops here.
    ASSERT_FALSE(std::filesystem::is_empty(folder / "out")) << "the job never started";
    compress.signal(signal);
    // SIGINT is 2 and SIGTERM 15, so the statuses expected are 130 and 143.
    EXPECT_EQ(compress.wait(), 128 + signal);
    // Checked only after wait() has returned: until the command has ended, its staging folder may
    // still be there.
    EXPECT_TRUE(std::filesystem::is_empty(folder / "out")) << "something was left behind";
  }
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
  orvane::testing::TemporaryDirectory folder;
  folder.write("-h", "# Dash\n");
  // Run inside the folder so that the file can be named by its bare "-h"; a full path would not
  // begin with a dash and would not test the separator.
  const auto outcome = runOrvane({"preview", "--", "-h"}, {.directory = folder.path()});
  EXPECT_EQ(outcome.status, 0) << outcome.error;
  EXPECT_NE(outcome.output.find("title: -h\n"), std::string::npos) << outcome.output;

  // A settings key that starts with a dash, after "--".
  const auto environment =
      orvane::testing::childEnvironment({"XDG_DATA_HOME=" + folder / "data", "XDG_RUNTIME_DIR=" + folder.path()});
  // Here "--help" is the key and "-h" the value, while -string between them must still be taken as
  // the type although it comes after the "--".
  const auto written = runOrvane({"defaults", "write", "--", "--help", "-string", "-h"}, {.environment = environment});
  EXPECT_EQ(written.status, 0) << written.error;
  // A second process reads the key back, so it needs the same environment to find what the first
  // one stored.
  const auto read = runOrvane({"defaults", "read", "--", "--help"}, {.environment = environment});
  EXPECT_EQ(read.status, 0) << read.error;
  // The value is printed as a quoted string: the quotes are part of the expected output.
  EXPECT_EQ(read.output, "\"-h\"\n");
}

TEST(CommandLine, NamesAreEscapedOnATerminalAndExactElsewhere) {
  orvane::testing::TemporaryDirectory folder;
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // b of "b.md" would join \x07 and make it \x07b.
  const std::string name = "a\x1b]0;owned\x07" "b.md";
  folder.write(name, "text\n");
  const std::string shown =
      orvane::testing::runOnTerminal({orvane::testing::orvaneExecutable(), "preview", name}, folder.path());
  EXPECT_NE(shown.find("title: a\\x1b]0;owned\\x07b.md"), std::string::npos) << shown;
  // The title may not be the only place that shows the name, so no raw escape character may appear
  // anywhere on the screen.
  EXPECT_EQ(shown.find('\x1b'), std::string::npos);
  const auto piped = runOrvane({"preview", name}, {.directory = folder.path()});
  EXPECT_NE(piped.output.find("title: " + name + "\n"), std::string::npos);
}
