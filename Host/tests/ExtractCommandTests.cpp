// `orvane extract` as a person runs it: published paths on standard output,
// presets and collision policies, a password from standard input, and the
// exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace {

namespace fs = std::filesystem;
using orvane::testing::ProgramOptions;
using orvane::testing::ProgramResult;

// A folder with docs.zip (one folder, docs) and pair.zip (two files), and
// secret.7z (one file, password "pw").
struct Archives {
  orvane::testing::TemporaryDirectory folder;
  Archives() {
    folder.write("src/docs/a.txt", "a");
    folder.write("src/one.txt", "1");
    folder.write("src/two.txt", "2");
    const std::string source = folder / "src";
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"7zz", "a", "-bso0", folder / "docs.zip", "docs"},
             {"7zz", "a", "-bso0", folder / "pair.zip", "one.txt", "two.txt"},
             {"7zz", "a", "-bso0", "-ppw", folder / "secret.7z", "one.txt"},
         })
      if (orvane::testing::runProgram(command, {.directory = source}).status != 0)
        throw std::runtime_error("7zz could not make the fixtures");
  }
};

// `orvane extract` with `arguments`; standard input is empty unless given.
ProgramResult extract(std::vector<std::string> arguments, ProgramOptions options = {}) {
  arguments.insert(arguments.begin(), "extract");
  return orvane::testing::runOrvane(arguments, std::move(options));
}

}  // namespace

TEST(ExtractCommand, PrintsWhereEachArchiveWasPublished) {
  Archives archives;
  const auto& folder = archives.folder;
  // The default wraps even a single folder; sameFolder publishes it as it is.
  auto outcome = extract({folder / "docs.zip"});
  EXPECT_EQ(outcome.status, 0) << outcome.error;
  EXPECT_EQ(outcome.output, folder / "docs" + "\n");
  EXPECT_TRUE(fs::exists(folder / "docs/docs/a.txt"));

  const std::string elsewhere = folder / "elsewhere";
  fs::create_directories(elsewhere);
  outcome = extract({"--to", "sameFolder", folder / "docs.zip", folder / "pair.zip", "--to", elsewhere});
  EXPECT_EQ(outcome.status, 0) << outcome.error;
  EXPECT_EQ(outcome.output, elsewhere + "/docs\n" + elsewhere + "/pair\n");

  outcome = extract({"--collision", "keepBoth", "--to", elsewhere, folder / "pair.zip"});
  EXPECT_EQ(outcome.output, elsewhere + "/pair 2\n");
  outcome = extract({"--collision", "merge", "--to", elsewhere, folder / "pair.zip"});
  EXPECT_EQ(outcome.output, elsewhere + "/pair\n");
  EXPECT_TRUE(fs::exists(elsewhere + "/pair/one 2.txt"));
}

TEST(ExtractCommand, AsksNobodyWithoutATerminalAndTakesThePasswordFromStandardInput) {
  Archives archives;
  const auto& folder = archives.folder;
  ASSERT_EQ(extract({folder / "pair.zip"}).status, 0);
  // "ask" without a terminal: the archive fails, nothing is written.
  const auto asked = extract({folder / "pair.zip"});
  EXPECT_EQ(asked.status, 1);
  EXPECT_FALSE(fs::exists(folder / "pair 2"));

  EXPECT_EQ(extract({folder / "secret.7z"}).status, 1);
  EXPECT_EQ(extract({"--password-stdin", folder / "secret.7z"}, {.input = "wrong\n"}).status, 1);
  const auto opened = extract({"--password-stdin", folder / "secret.7z"}, {.input = "pw\n"});
  EXPECT_EQ(opened.status, 0) << opened.error;
  EXPECT_EQ(opened.output, folder / "secret" + "\n");
  EXPECT_TRUE(fs::exists(folder / "secret/one.txt"));
  for (const auto& entry : fs::directory_iterator(folder.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".orvane-archive-")) << entry.path();
}

TEST(ExtractCommand, ExitsWithTwoOnMisuse) {
  Archives archives;
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {}, {"--collision", "sometimes", "a.zip"}, {"--to"}, {"--bogus", "a.zip"}, {"--to", "custom", "a.zip"}})
    EXPECT_EQ(extract(arguments).status, 2) << arguments.size() << " arguments";
  const auto help = extract({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("usage: orvane extract ARCHIVE...")) << help.output;
  EXPECT_EQ(extract({archives.folder / "missing.zip"}).status, 1);
}
