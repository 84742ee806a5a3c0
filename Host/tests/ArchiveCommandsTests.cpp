// `orvane compress` and `orvane merge-zips` as a person runs them, with the
// real 7zz: the published path on standard output, the service's message and
// status 1 when the job fails, status 2 on misuse.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace {

namespace fs = std::filesystem;
using orvane::testing::runOrvane;
using orvane::testing::runProgram;

}  // namespace

TEST(CompressCommand, PrintsThePublishedArchiveAndTakesThePasswordFromStandardInput) {
  const orvane::testing::TemporaryDirectory temp;
  temp.write("docs/a.txt", "alpha");
  temp.write("docs/b.txt", "beta");
  fs::create_directories(temp / "out");

  const auto single = runOrvane({"compress", "docs", "--to", "out"}, {.directory = temp.path()});
  EXPECT_EQ(single.status, 0) << single.error;
  EXPECT_EQ(single.output, temp / "out/docs.zip\n");

  const auto several = runOrvane(
      {"compress", temp / "docs/a.txt", temp / "docs/b.txt", "--format", "7z", "--password-stdin"},
      {.input = "pass word\n"});
  EXPECT_EQ(several.status, 0) << several.error;
  EXPECT_EQ(several.output, temp / "docs/Archive.7z\n");
  // Only the password opens it.
  EXPECT_NE(runProgram({"7zz", "t", "-p", "--", temp / "docs/Archive.7z"}, {.captureError = true}).status, 0);
  EXPECT_EQ(runProgram({"7zz", "t", "-ppass word", "--", temp / "docs/Archive.7z"}, {.captureError = true}).status, 0);
  // A password the tool would cut short is refused before it runs.
  const auto withNUL =
      runOrvane({"compress", temp / "docs", "--password-stdin"}, {.input = std::string("pass\0word\n", 10)});
  EXPECT_EQ(withNUL.status, 1);
  EXPECT_NE(withNUL.error.find("The password cannot contain line breaks or NUL characters."), std::string::npos)
      << withNUL.error;
}

TEST(CompressCommand, FailsWithTheServicesMessageOrAsMisuse) {
  const orvane::testing::TemporaryDirectory temp;
  temp.write("one/a.txt", "a");
  temp.write("two/b.txt", "b");
  const auto apart = runOrvane({"compress", temp / "one/a.txt", temp / "two/b.txt"});
  EXPECT_EQ(apart.status, 1);
  EXPECT_NE(apart.error.find("All selected items must be in the same folder to compress them together."),
            std::string::npos)
      << apart.error;

  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"compress"}, {"compress", "--format", "rar", temp / "one"}, {"compress", "--to"}, {"compress", "--bogus", "x"}})
    EXPECT_EQ(runOrvane(arguments).status, 2) << arguments.back();
  EXPECT_EQ(runOrvane({"compress", "--password-stdin", temp / "one"}).status, 1) << "no password on standard input";
  EXPECT_EQ(runOrvane({"compress", "--help"}).status, 0);
}

TEST(CompressCommand, AFileTheToolCannotReadFailsTheJobNamingTheFile) {
  // Root reads everything: the job then runs as nobody.
  const orvane::testing::TemporaryDirectory temp;
  temp.write("docs/readable.txt", "yes");
  temp.write("docs/locked.txt", "no");
  fs::permissions(temp.path(), fs::perms::all);
  fs::permissions(temp / "docs", fs::perms::all);
  fs::permissions(temp / "docs/locked.txt", fs::perms::none);
  std::vector<std::string> command;
  if (::geteuid() == 0) command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  command.insert(command.end(), {orvane::testing::orvaneExecutable(), "compress", temp / "docs"});
  const auto outcome = runProgram(command, {.captureError = true});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.error.find(temp / "docs/locked.txt"), std::string::npos) << outcome.error;
  // Nothing was published, and no staging folder is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

TEST(MergeZipsCommand, MergesThePartsIntoAFolderNamedAfterThem) {
  const orvane::testing::TemporaryDirectory temp;
  ASSERT_EQ(runProgram({"python3", "-c", R"(
import zipfile
for n in (1, 2):
    with zipfile.ZipFile('Photos-20240101T000000Z-00%d.zip' % n, 'w') as z:
        z.writestr('Photos/a.jpg', b'part %d' % n)
)"},
                       {.directory = temp.path()})
                .status,
            0);
  const auto merged =
      runOrvane({"merge-zips", temp / "Photos-20240101T000000Z-001.zip", temp / "Photos-20240101T000000Z-002.zip"});
  EXPECT_EQ(merged.status, 0) << merged.error;
  EXPECT_EQ(merged.output, temp / "Photos-20240101T000000Z\n");
  EXPECT_TRUE(fs::exists(temp / "Photos-20240101T000000Z/Photos/a 2.jpg"));

  const auto alone = runOrvane({"merge-zips", temp / "Photos-20240101T000000Z-001.zip"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_NE(alone.error.find("Select at least two ZIP files from the same Google Drive download."), std::string::npos);
  EXPECT_EQ(runOrvane({"merge-zips"}).status, 2);
  EXPECT_EQ(runOrvane({"merge-zips", "--help"}).status, 0);
}
