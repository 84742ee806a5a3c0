/*
 * Checks shell quoting in two ways, by exact text and by letting real shells read the quoted words
 * back, and then checks which paths a Finder context yields. The shell tests share one list of
 * difficult names and compare the program's output byte for byte. The resolver tests are tables of
 * cases; the question whether a path is a folder is passed in as a function, so they touch no
 * files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "OrvaneActionKit/ShellPathFormatter.hpp"
#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane;
using orvane::testing::runProgram;

namespace {

// Each name would change if a shell split, expanded or trimmed it. The empty one must still arrive
// as an argument, and the trailing newline is one that command substitution would drop.
const std::vector<std::string> awkwardNames{
    "/Users/a/My File",
    "it's",
    "''",
    "\"double\" quotes",
    "line\nbreak\n",
    "$HOME and ${PATH} and $(echo no)",
    "`echo no`",
    "-n",
    "--help",
    "back\\slash\\",
    "tab\there",
    "*?[a] ~ # ; & | < > !",
    "caf\xC3\xA9 and \xFF\xFE not UTF-8",
    "",
};

}  // namespace

TEST(ShellPathFormatter, QuotesOneWordAsTheFormatPromises) {
  EXPECT_EQ(ShellPathFormatter::quote("/Users/a/My File"), "'/Users/a/My File'");
  // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
  // is added and the word opens again: 'it' then \' then 's'.
  EXPECT_EQ(ShellPathFormatter::quote("it's"), "'it'\\''s'");
  EXPECT_EQ(ShellPathFormatter::quote(""), "''");
  EXPECT_EQ(ShellPathFormatter::joinedArguments(std::vector<std::string>{}), "");
  EXPECT_EQ(ShellPathFormatter::joinedArguments(std::vector<std::string>{"/a b", "/c"}), "'/a b' '/c'");
  // The "--" ends the options, so "-dir" is read as a folder.
  EXPECT_EQ(ShellPathFormatter::cdCommand("-dir"), "cd -- '-dir'");
}

TEST(ShellPathFormatter, ShellsReadEveryQuotedNameBackUnchanged) {
  for (const std::string shell : {"sh", "bash"}) {
    for (const auto& name : awkwardNames) {
      // "%s" adds no newline, so the output must equal the name itself.
      const auto outcome = runProgram({shell, "-c", "printf %s " + ShellPathFormatter::quote(name)});
      EXPECT_EQ(outcome.status, 0) << shell << ": " << name;
      EXPECT_EQ(outcome.output, name) << shell;
    }
    // The whole list as one argument list: each name arrives as one argument.
    std::string expected;
    // The newline and NUL mark where a name ends; a name may contain newlines but no NUL, so two
    // names cannot be mistaken for one.
    for (const auto& name : awkwardNames) expected += name + '\n' + '\0';
    const auto outcome =
        runProgram({shell, "-c", "for a in " + ShellPathFormatter::joinedArguments(awkwardNames) +
                                  "; do printf '%s\\n\\0' \"$a\"; done"});
    EXPECT_EQ(outcome.output, expected) << shell;
  }
}

TEST(ShellPathFormatter, CdCommandEntersAFolderNamedLikeAnOption) {
  const orvane::testing::TemporaryDirectory root;
  const std::string folder = root / "-n it's $x";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // pwd runs only if cd succeeded, so its output shows which folder was entered.
  const auto outcome = runProgram({"sh", "-c", ShellPathFormatter::cdCommand(folder) + " && pwd"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, folder + "\n");
}

TEST(FinderPathResolver, ActionPathsPreferTheSelectionThenTheTarget) {
  struct Case {
    std::optional<std::string> target;
    std::vector<std::string> selection;
    std::vector<std::string> expected;
  };
  // A selection wins over the target and keeps its order and its duplicates; with neither, the
  // list is empty.
  const std::vector<Case> cases{
      {"/t", {}, {"/t"}},
      {std::nullopt, {}, {}},
      {"/t", {"/b", "/a", "/b"}, {"/b", "/a", "/b"}},
      {std::nullopt, {"/a"}, {"/a"}},
  };
  for (const auto& c : cases) {
    const FinderActionContext context{.target = c.target, .selection = c.selection};
    EXPECT_EQ(FinderPathResolver::actionPaths(context), c.expected);
  }
}

TEST(FinderPathResolver, DirectoryPathsTakeFoldersOnceInFirstPlace) {
  // Paths ending in "dir" (after any slashes and dots) are folders.
  const auto isDirectory = [](const std::string& path) {
    return path.find("dir") != std::string::npos && path.find(".txt") == std::string::npos;
  };
  struct Case {
    std::vector<std::string> selection;
    std::vector<std::string> expected;
  };
  // A file stands for its parent and a folder for itself, after the path is normalized:
  // "/x/dir/../other.txt" becomes "/x/other.txt" and gives "/x".
  const std::vector<Case> cases{
      {{"/x/a.txt", "/x/b.txt"}, {"/x"}},
      {{"/x/dir", "/x/dir/a.txt"}, {"/x/dir"}},
      {{"/x/dir/", "/x/./dir", "/x//dir/."}, {"/x/dir"}},
      {{"/x/dir/../other.txt", "/a.txt"}, {"/x", "/"}},
      {{"/x/b.txt", "/y/dir", "/x/a.txt"}, {"/x", "/y/dir"}},
      // Composed and decomposed spellings of one name are one folder.
      {{"/caf\xC3\xA9/a.txt", "/cafe\xCC\x81/b.txt"}, {"/caf\xC3\xA9"}},
  };
  for (const auto& c : cases) {
    // Records the paths as they were passed, so the check below also shows that the question uses
    // the selection's own spelling, such as "/x/./dir".
    std::vector<std::string> asked;
    const FinderActionContext context{.target = "/ignored", .selection = c.selection};
    const auto folders = FinderPathResolver::directoryPaths(context, [&](const std::string& path) {
      asked.push_back(path);
      return isDirectory(path);
    });
    EXPECT_EQ(folders, c.expected) << c.selection.front();
    EXPECT_EQ(asked, c.selection) << "asked once per action path, never about a parent";
  }
  const FinderActionContext targetOnly{.target = "/t/dir/"};
  EXPECT_EQ(FinderPathResolver::directoryPaths(targetOnly, isDirectory), std::vector<std::string>{"/t/dir"});
}
