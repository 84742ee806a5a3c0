// The man page orvane.1 is written at build time from the commands' own help.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "TestSupport/FileContents.hpp"
#include "TestSupport/Programs.hpp"

TEST(ManPage, HoldsTheSynopsisAndTheHelpOfEveryCommandListed) {
#ifndef ORVANE_MAN_PAGE
  GTEST_SKIP() << "this build has no man page (help2man was not found)";
#else
  const std::string page = orvane::testing::fileContents(ORVANE_MAN_PAGE);
  EXPECT_NE(page.find(".SH NAME\norvane \\- plays the operating system's part"), std::string::npos) << page;
  EXPECT_NE(page.find(".SH SYNOPSIS\norvane [\\-\\-verbose] COMMAND"), std::string::npos) << page;
  // The usage lines are the synopsis; the description does not repeat them.
  EXPECT_NE(page.find(".SH DESCRIPTION\nPlays the operating system's part"), std::string::npos) << page;
  const std::string overview = orvane::testing::runOrvane({"--help"}).output;
  std::istringstream lines(overview.substr(overview.find("\nCommands:\n") + 11));
  int commands = 0;
  for (std::string line; std::getline(lines, line) && line.starts_with("  ");) {
    std::string name = line.substr(2, line.find(' ', 2) - 2);
    SCOPED_TRACE(name);
    ++commands;
    // The roff form of the command's own usage line: hyphens as minus signs.
    std::string usage = orvane::testing::runOrvane({"help", name}).output;
    usage = usage.substr(0, usage.find('\n'));
    std::string escaped;
    for (const char c : usage) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find(escaped + "\n"), std::string::npos) << escaped;
  }
  EXPECT_GT(commands, 0) << overview;
#endif
}
