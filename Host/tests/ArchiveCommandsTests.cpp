// `orvane compress` and `orvane merge-zips` as a person runs them, with the
// real 7zz: the published path on standard output, the service's message and
// status 1 when the job fails, status 2 on misuse.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Host/tests/RunCommand.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace {

namespace fs = std::filesystem;
const std::string orvaneCommand = ORVANE_EXECUTABLE;

}  // namespace

TEST(CompressCommand, PrintsThePublishedArchiveAndTakesThePasswordFromStandardInput) {
  const orvane::testing::TemporaryDirectory temp;
  temp.write("docs/a.txt", "alpha");
  temp.write("docs/b.txt", "beta");
  fs::create_directories(temp / "out");

  const auto single = orvane::hosttest::run("cd " + temp.path() + " && " + orvaneCommand + " compress docs --to out");
  EXPECT_EQ(single.status, 0);
  EXPECT_EQ(single.output, temp / "out/docs.zip\n");

  const auto several = orvane::hosttest::run("printf 'pass word\\n' | " + orvaneCommand + " compress " + temp.path() +
                                             "/docs/a.txt " + temp.path() + "/docs/b.txt --format 7z --password-stdin");
  EXPECT_EQ(several.status, 0);
  EXPECT_EQ(several.output, temp / "docs/Archive.7z\n");
  // Only the password opens it.
  EXPECT_NE(orvane::hosttest::run("7zz t -p -- " + temp.path() + "/docs/Archive.7z >/dev/null 2>&1").status, 0);
  EXPECT_EQ(orvane::hosttest::run("7zz t '-ppass word' -- " + temp.path() + "/docs/Archive.7z >/dev/null 2>&1").status, 0);
  // A password the tool would cut short is refused before it runs.
  const auto withNUL = orvane::hosttest::run("printf 'pass\\0word\\n' | " + orvaneCommand + " compress " + temp.path() +
                                             "/docs --password-stdin 2>&1");
  EXPECT_EQ(withNUL.status, 1);
  EXPECT_NE(withNUL.output.find("The password cannot contain line breaks or NUL characters."), std::string::npos)
      << withNUL.output;
}

TEST(CompressCommand, FailsWithTheServicesMessageOrAsMisuse) {
  const orvane::testing::TemporaryDirectory temp;
  temp.write("one/a.txt", "a");
  temp.write("two/b.txt", "b");
  const auto apart = orvane::hosttest::run(orvaneCommand + " compress " + temp.path() + "/one/a.txt " + temp.path() +
                                           "/two/b.txt 2>&1");
  EXPECT_EQ(apart.status, 1);
  EXPECT_NE(apart.output.find("All selected items must be in the same folder to compress them together."),
            std::string::npos)
      << apart.output;

  for (const std::string& arguments : std::vector<std::string>{"", " --format rar " + temp.path() + "/one", " --to", " --bogus x"})
    EXPECT_EQ(orvane::hosttest::run(orvaneCommand + " compress" + arguments + " 2>/dev/null").status, 2) << arguments;
  EXPECT_EQ(orvane::hosttest::run(orvaneCommand + " compress --password-stdin " + temp.path() + "/one </dev/null 2>/dev/null").status, 1);
  EXPECT_EQ(orvane::hosttest::run(orvaneCommand + " compress --help").status, 0);
}

TEST(CompressCommand, AFileTheToolCannotReadFailsTheJobNamingTheFile) {
  // Root reads everything: the job then runs as nobody.
  const orvane::testing::TemporaryDirectory temp;
  temp.write("docs/readable.txt", "yes");
  temp.write("docs/locked.txt", "no");
  fs::permissions(temp.path(), fs::perms::all);
  fs::permissions(temp / "docs", fs::perms::all);
  fs::permissions(temp / "docs/locked.txt", fs::perms::none);
  const std::string as = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const auto outcome = orvane::hosttest::run(as + orvaneCommand + " compress " + temp.path() + "/docs 2>&1");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.output.find(temp / "docs/locked.txt"), std::string::npos) << outcome.output;
  // Nothing was published, and no staging folder is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

TEST(MergeZipsCommand, MergesThePartsIntoAFolderNamedAfterThem) {
  const orvane::testing::TemporaryDirectory temp;
  ASSERT_EQ(orvane::hosttest::run("cd " + temp.path() + R"( && python3 -c "
import zipfile
for n in (1, 2):
    with zipfile.ZipFile('Photos-20240101T000000Z-00%d.zip' % n, 'w') as z:
        z.writestr('Photos/a.jpg', b'part %d' % n)
")")
                .status,
            0);
  const auto merged = orvane::hosttest::run(orvaneCommand + " merge-zips " + temp.path() +
                                            "/Photos-20240101T000000Z-001.zip " + temp.path() +
                                            "/Photos-20240101T000000Z-002.zip");
  EXPECT_EQ(merged.status, 0);
  EXPECT_EQ(merged.output, temp / "Photos-20240101T000000Z\n");
  EXPECT_TRUE(fs::exists(temp / "Photos-20240101T000000Z/Photos/a 2.jpg"));

  const auto alone = orvane::hosttest::run(orvaneCommand + " merge-zips " + temp.path() +
                                           "/Photos-20240101T000000Z-001.zip 2>&1");
  EXPECT_EQ(alone.status, 1);
  EXPECT_NE(alone.output.find("Select at least two ZIP files from the same Google Drive download."), std::string::npos);
  EXPECT_EQ(orvane::hosttest::run(orvaneCommand + " merge-zips 2>/dev/null").status, 2);
  EXPECT_EQ(orvane::hosttest::run(orvaneCommand + " merge-zips --help").status, 0);
}
