// `orvane preview` on Markdown files and archives, run as the real executable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "TestSupport/FileContents.hpp"
#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using orvane::testing::fileContents;

namespace {

using orvane::testing::runOrvane;

const std::string sample = std::string(ORVANE_SOURCE_DIR) + "/samples/welcome.md";

}  // namespace

TEST(MarkdownPreviewCommand, SampleDocumentWithItsImage) {
  const orvane::testing::TemporaryDirectory folder;
  const auto summary = runOrvane({"preview", sample});
  EXPECT_EQ(summary.status, 0) << summary.error;
  EXPECT_NE(summary.output.find("extension: markdown\ntitle: welcome.md\ncontent size: 900 x 720\n"),
            std::string::npos)
      << summary.output;
  EXPECT_NE(summary.output.find("attachments: orvane-image-1 (public.png, "), std::string::npos) << summary.output;

  const auto raw = runOrvane({"preview", "--raw", sample});
  EXPECT_TRUE(raw.output.starts_with("<!doctype html>\n<html lang=\"en\">"));
  EXPECT_NE(raw.output.find("<img src=\"cid:orvane-image-1\""), std::string::npos);

  // The copy is the user's output: it gets what their umask leaves, not the
  // app group's owner-only permissions.
  const std::string out = folder / "copy";
  const mode_t saved = ::umask(027);
  EXPECT_EQ(runOrvane({"preview", "--out", out, sample}).status, 0);
  ::umask(saved);
  for (const auto& [path, mode] :
       {std::pair{out, 0750u}, {out + "/index.html", 0640u}, {out + "/orvane-image-1.png", 0640u}}) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_mode & 07777, mode) << path;
  }
  const std::string page = fileContents(out + "/index.html");
  EXPECT_NE(page.find("<img src=\"orvane-image-1.png\""), std::string::npos);
  EXPECT_NE(page.find("img-src cid: 'self';"), std::string::npos);
  EXPECT_EQ(fileContents(out + "/orvane-image-1.png"), fileContents(std::string(ORVANE_SOURCE_DIR) + "/samples/orvane-preview.png"));
}

TEST(MarkdownPreviewCommand, ArchivesAndErrors) {
  const orvane::testing::TemporaryDirectory folder;
  folder.write("a.txt", "hello");
  ASSERT_EQ(orvane::testing::runProgram({"zip", "-q", "x.zip", "a.txt"}, {.directory = folder.path()}).status, 0);
  const auto archive = runOrvane({"preview", "--raw", folder / "x.zip"});
  EXPECT_EQ(archive.status, 0) << archive.error;
  EXPECT_NE(archive.output.find("a.txt"), std::string::npos);

  const auto error = runOrvane({"preview", folder.write("big.md", std::string(12'582'913, 'a'))});
  EXPECT_EQ(error.status, 1);
  EXPECT_NE(error.error.find("This Markdown file is larger than the 12 MB preview limit."), std::string::npos)
      << error.error;
  EXPECT_EQ(runOrvane({"preview", folder / "missing.md"}).status, 1);
}

// Start-up is most of a small preview's time: the graphics stack, the
// keychain's libraries, SQLite, FreeType and libarchive are loaded only by
// the commands and pages that use them, and the math library on first use
// (where the C++ runtime is part of the program; a sanitizer build's shared
// one needs it).
TEST(OrvaneStartUp, LoadsNoGraphicsKeychainDatabaseFontArchiveOrMathLibraryUpFront) {
  const auto libraries = orvane::testing::runProgram({"ldd", orvane::testing::orvaneExecutable()});
  ASSERT_EQ(libraries.status, 0);
  std::vector<std::string> deferred{"librsvg", "libcairo", "libpango", "libX11", "libglib", "libsecret",
                                    "libgdk_pixbuf", "libsqlite3", "libfreetype", "libarchive"};
  if (ORVANE_STATIC_START) deferred.push_back("libm.so");
  for (const auto& name : deferred) EXPECT_EQ(libraries.output.find(name), std::string::npos) << name;
}

// A library that cannot be loaded (here an empty file found first on the
// search path) fails the preview that needs it with an error naming it; the
// process is not brought down. libarchive is part of orvane, but a xar
// archive's table of contents needs libxml2 and an lz4 stream liblz4.
TEST(OrvaneStartUp, AMissingDeferredLibraryFailsThePreviewWithAnError) {
  const orvane::testing::TemporaryDirectory folder;
  folder.write("a.txt", "hello");
  ASSERT_EQ(orvane::testing::runProgram({"zip", "-q", "x.zip", "a.txt"}, {.directory = folder.path()}).status, 0);
  ASSERT_EQ(orvane::testing::runProgram({"bsdtar", "--format", "xar", "-cf", "xar.zip", "a.txt"},
                                        {.directory = folder.path()}).status, 0);
  ASSERT_EQ(orvane::testing::runProgram({"bsdtar", "--lz4", "-cf", "lz4.zip", "a.txt"}, {.directory = folder.path()})
                .status, 0);
  for (const char* name : {"xar.zip", "lz4.zip"}) {
    const auto listed = runOrvane({"preview", "--raw", folder / name});
    EXPECT_EQ(listed.status, 0) << name << ": " << listed.error;
    EXPECT_NE(listed.output.find("a.txt"), std::string::npos) << name;
  }
  const orvane::testing::TemporaryDirectory libraries;
  for (const char* soname : {"libxml2.so.2", "liblz4.so.1", "libsqlite3.so.0", "libarchive.so.13"})
    libraries.write(soname, "");
  const orvane::testing::ProgramOptions broken{
      .environment = orvane::testing::childEnvironment({"LD_LIBRARY_PATH=" + libraries.path()})};

  const auto zip = runOrvane({"preview", "--raw", folder / "x.zip"}, broken);
  EXPECT_EQ(zip.status, 0) << "an ordinary archive needs no library of its own: " << zip.error;
  EXPECT_NE(zip.output.find("a.txt"), std::string::npos);

  const struct {
    std::vector<std::string> arguments;
    const char* library;
  } cases[] = {
      {{"preview", folder / "xar.zip"}, "libxml2.so.2"},
      {{"preview", folder / "lz4.zip"}, "liblz4.so.1"},
      {{"preview", folder.write("data.sqlite", std::string("SQLite format 3\0", 16) + std::string(4080, '\0'))},
       "libsqlite3.so.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    const auto result = runOrvane(c.arguments, broken);
    EXPECT_EQ(result.status, 1) << result.error;
    EXPECT_NE(result.error.find(std::string("cannot load ")), std::string::npos) << result.error;
    EXPECT_NE(result.error.find(c.library), std::string::npos) << result.error;
  }
}
