// `orvane extract` as a person runs it: published paths on standard output,
// presets and collision policies, a password from standard input, and the
// exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Host/tests/RunCommand.hpp"
#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace {

namespace fs = std::filesystem;
const std::string orvaneCommand = ORVANE_EXECUTABLE;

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
  std::string extract(const std::string& arguments) const { return orvaneCommand + " extract " + arguments + " 2>/dev/null"; }
};

}  // namespace

TEST(ExtractCommand, PrintsWhereEachArchiveWasPublished) {
  Archives archives;
  const auto& folder = archives.folder;
  // The default wraps even a single folder; sameFolder publishes it as it is.
  auto outcome = orvane::hosttest::run(archives.extract(folder / "docs.zip"));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, folder / "docs" + "\n");
  EXPECT_TRUE(fs::exists(folder / "docs/docs/a.txt"));

  const std::string elsewhere = folder / "elsewhere";
  fs::create_directories(elsewhere);
  outcome = orvane::hosttest::run(archives.extract("--to sameFolder " + folder / "docs.zip" + " " + folder / "pair.zip" +
                                                   " --to " + elsewhere));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, elsewhere + "/docs\n" + elsewhere + "/pair\n");

  outcome = orvane::hosttest::run(archives.extract("--collision keepBoth --to " + elsewhere + " " + folder / "pair.zip"));
  EXPECT_EQ(outcome.output, elsewhere + "/pair 2\n");
  outcome = orvane::hosttest::run(archives.extract("--collision merge --to " + elsewhere + " " + folder / "pair.zip"));
  EXPECT_EQ(outcome.output, elsewhere + "/pair\n");
  EXPECT_TRUE(fs::exists(elsewhere + "/pair/one 2.txt"));
}

TEST(ExtractCommand, AsksNobodyWithoutATerminalAndTakesThePasswordFromStandardInput) {
  Archives archives;
  const auto& folder = archives.folder;
  ASSERT_EQ(orvane::hosttest::run(archives.extract(folder / "pair.zip")).status, 0);
  // "ask" without a terminal: the archive fails, nothing is written.
  const auto asked = orvane::hosttest::run(archives.extract(folder / "pair.zip" + " < /dev/null"));
  EXPECT_EQ(asked.status, 1);
  EXPECT_FALSE(fs::exists(folder / "pair 2"));

  EXPECT_EQ(orvane::hosttest::run(archives.extract(folder / "secret.7z" + " < /dev/null")).status, 1);
  EXPECT_EQ(orvane::hosttest::run("printf 'wrong\\n' | " + archives.extract("--password-stdin " + folder / "secret.7z")).status, 1);
  const auto opened = orvane::hosttest::run("printf 'pw\\n' | " + archives.extract("--password-stdin " + folder / "secret.7z"));
  EXPECT_EQ(opened.status, 0);
  EXPECT_EQ(opened.output, folder / "secret" + "\n");
  EXPECT_TRUE(fs::exists(folder / "secret/one.txt"));
  for (const auto& entry : fs::directory_iterator(folder.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".orvane-archive-")) << entry.path();
}

TEST(ExtractCommand, ExitsWithTwoOnMisuse) {
  Archives archives;
  for (const std::string arguments : {"", "--collision sometimes a.zip", "--to", "--bogus a.zip", "--to custom a.zip"})
    EXPECT_EQ(orvane::hosttest::run(archives.extract(arguments)).status, 2) << arguments;
  const auto help = orvane::hosttest::run(orvaneCommand + " extract --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("usage: orvane extract ARCHIVE...")) << help.output;
  EXPECT_EQ(orvane::hosttest::run(archives.extract(archives.folder / "missing.zip")).status, 1);
}
