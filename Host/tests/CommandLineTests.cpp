// What every orvane command shares as a Unix tool: help, version, misuse
// with exit 2 and a message, checked writes, escaped names on a terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Host/tests/RunCommand.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace {

using orvane::hosttest::run;

const std::string program = ORVANE_EXECUTABLE;

// Runs `commandLine` under a pseudo-terminal, as a person at a terminal would,
// and returns what the terminal showed.
std::string onTerminal(const std::string& commandLine) {
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child < 0) return {};
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string shown;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(terminal, buffer, sizeof buffer)) > 0) shown.append(buffer, static_cast<std::size_t>(n));
  ::close(terminal);
  ::waitpid(child, nullptr, 0);
  return shown;
}

}  // namespace

TEST(CommandLine, HelpAndVersionGoToStandardOutputWithStatusZero) {
  for (const std::string arguments :
       {"--help", "-h", "help", "help preview", "preview --help", "preview -h", "finder --help", "drain -h",
        "defaults --help", "finder menu --help"}) {
    const auto outcome = run(program + " " + arguments + " 2>/dev/null");
    EXPECT_EQ(outcome.status, 0) << arguments;
    EXPECT_TRUE(outcome.output.starts_with("usage: orvane")) << arguments << ": " << outcome.output;
  }
  EXPECT_NE(run(program + " help finder").output.find("--selector NAME"), std::string::npos);
  const auto version = run(program + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.output.starts_with("orvane ")) << version.output;
}

TEST(CommandLine, MisuseSaysWhatWasWrongAndExitsTwo) {
  struct Case {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"", "usage: orvane"},
      {"frobnicate", "unknown command \"frobnicate\""},
      {"--frobnicate", "unknown option \"--frobnicate\""},
      {"defaults write key -int 12x", "not an integer: 12x"},
      {"defaults write key -json '{bad'", "not JSON: "},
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
    const auto outcome = run(program + " " + c.arguments + " 2>&1 >/dev/null");
    EXPECT_EQ(outcome.status, 2) << c.arguments;
    EXPECT_NE(outcome.output.find(c.message), std::string::npos) << c.arguments << ": " << outcome.output;
  }
}

TEST(CommandLine, AFailedWriteToStandardOutputIsAFailure) {
  const std::string sample = std::string(ORVANE_SOURCE_DIR) + "/samples/welcome.md";
  for (const std::string& arguments : std::vector<std::string>{"preview " + sample, "preview --raw " + sample, "--help", "help drain"}) {
    const auto outcome = run(program + " " + arguments + " 2>&1 >/dev/full");
    EXPECT_EQ(outcome.status, 1) << arguments;
    EXPECT_NE(outcome.output.find("cannot write standard output"), std::string::npos) << outcome.output;
  }
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
  orvane::testing::TemporaryDirectory folder;
  folder.write("-h", "# Dash\n");
  const auto outcome = run("cd " + folder.path() + " && " + program + " preview -- -h");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.output.find("title: -h\n"), std::string::npos) << outcome.output;
}

TEST(CommandLine, NamesAreEscapedOnATerminalAndExactElsewhere) {
  orvane::testing::TemporaryDirectory folder;
  const std::string name = "a\x1b]0;owned\x07" "b.md";
  folder.write(name, "text\n");
  const std::string command = "cd " + folder.path() + " && " + program + " preview 'a'\"$(printf '\\033]0;owned\\007')\"'b.md'";
  const std::string shown = onTerminal(command);
  EXPECT_NE(shown.find("title: a\\x1b]0;owned\\x07b.md"), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\x1b'), std::string::npos);
  EXPECT_NE(run(command).output.find("title: " + name + "\n"), std::string::npos);
}
