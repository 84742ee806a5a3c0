// `orvane preview` on Markdown files and archives, run as the real executable.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Host/tests/RunCommand.hpp"

namespace {

using orvane::hosttest::Outcome;
using orvane::hosttest::run;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

class MarkdownPreviewCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-preview-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string folder_;
  const std::string orvane_ = ORVANE_EXECUTABLE;
  const std::string sample_ = std::string(ORVANE_SOURCE_DIR) + "/samples/welcome.md";
};

}  // namespace

TEST_F(MarkdownPreviewCommand, SampleDocumentWithItsImage) {
  const auto summary = run(orvane_ + " preview " + sample_);
  EXPECT_EQ(summary.status, 0);
  EXPECT_NE(summary.output.find("extension: markdown\ntitle: welcome.md\ncontent size: 900 x 720\n"),
            std::string::npos)
      << summary.output;
  EXPECT_NE(summary.output.find("attachments: orvane-image-1 (public.png, "), std::string::npos) << summary.output;

  const auto raw = run(orvane_ + " preview --raw " + sample_);
  EXPECT_TRUE(raw.output.starts_with("<!doctype html>\n<html lang=\"en\">"));
  EXPECT_NE(raw.output.find("<img src=\"cid:orvane-image-1\""), std::string::npos);

  const std::string out = folder_ + "/copy";
  EXPECT_EQ(run(orvane_ + " preview --out " + out + " " + sample_).status, 0);
  const std::string page = contents(out + "/index.html");
  EXPECT_NE(page.find("<img src=\"orvane-image-1.png\""), std::string::npos);
  EXPECT_NE(page.find("img-src cid: 'self';"), std::string::npos);
  EXPECT_EQ(contents(out + "/orvane-image-1.png"), contents(std::string(ORVANE_SOURCE_DIR) + "/samples/orvane-preview.png"));
}

TEST_F(MarkdownPreviewCommand, ArchivesAndErrors) {
  std::ofstream(folder_ + "/a.txt") << "hello";
  ASSERT_EQ(run("cd " + folder_ + " && zip -q x.zip a.txt").status, 0);
  const auto archive = run(orvane_ + " preview --raw " + folder_ + "/x.zip");
  EXPECT_EQ(archive.status, 0);
  EXPECT_NE(archive.output.find("a.txt"), std::string::npos);

  std::ofstream(folder_ + "/big.md") << std::string(12'582'913, 'a');
  const auto error = run(orvane_ + " preview " + folder_ + "/big.md 2>&1");
  EXPECT_EQ(error.status, 1);
  EXPECT_NE(error.output.find("This Markdown file is larger than the 12 MB preview limit."), std::string::npos);
  EXPECT_EQ(run(orvane_ + " preview " + folder_ + "/missing.md 2>/dev/null").status, 1);
}

// Start-up is most of a small preview's time: the graphics stack, the
// keychain's libraries, SQLite, FreeType and libarchive are loaded only by
// the commands and pages that use them.
TEST(OrvaneStartUp, LoadsNoGraphicsKeychainDatabaseFontOrArchiveLibraryUpFront) {
  const auto libraries = run("ldd " + std::string(ORVANE_EXECUTABLE));
  ASSERT_EQ(libraries.status, 0);
  for (const char* name : {"librsvg", "libcairo", "libpango", "libX11", "libglib", "libsecret", "libgdk_pixbuf",
                           "libsqlite3", "libfreetype", "libarchive"})
    EXPECT_EQ(libraries.output.find(name), std::string::npos) << name;
}
