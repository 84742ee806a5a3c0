/*
 * Checks the free functions that measure and read files by path. A temporary folder supplies
 * regular files, a folder, a missing name and a FIFO, and each function is tried on the ones where
 * its answer differs. size and read throw FileError for a missing file, while readStart turns the
 * same failure into an absent value.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "Platform/Files/FileData.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane::platform;

namespace {
using TempFolder = orvane::testing::TemporaryDirectory;
}  // namespace

TEST(FileData, SizeAndBoundedRead) {
  TempFolder folder;
  const auto file = folder.write("ten.txt", "0123456789");
  EXPECT_EQ(file::size(file), 10u);
  // A folder exists but has no file size, so the answer is empty; only a failing system call
  // throws.
  EXPECT_EQ(file::size(folder.path()), std::nullopt);
  EXPECT_EQ(file::read(file, 100), "0123456789");
  EXPECT_EQ(file::read(file, 10), "0123456789");
  EXPECT_EQ(file::read(file, 4), "01234");  // limit + 1: enough to tell "too long"
  EXPECT_EQ(file::read(folder.write("empty", ""), 4), "");
}

TEST(FileData, FailuresAreFileErrors) {
  TempFolder folder;
  const auto missing = folder.path() + "/missing.json";
  try {
    file::size(missing);
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.kind(), FileError::Kind::systemCall);
    EXPECT_EQ(e.code(), ENOENT);
    EXPECT_NE(std::string(e.what()).find("missing.json"), std::string::npos);
  }
  EXPECT_THROW(file::read(missing, 10), FileError);
  try {
    // The path exists and can be examined, so this is a refusal by type and not a system call
    // error.
    file::read(folder.path(), 10);
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.kind(), FileError::Kind::notRegularFile);
  }
  const std::string fifo = folder.path() + "/pipe.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(file::read(fifo, 10), FileError);  // refused, not a hang
}

// Unlike read, readStart returns exactly the limit and no extra byte: limit 4 gives "0123", where
// read gives "01234". A limit of 0 gives an empty string, which is still distinct from absent.
TEST(FileData, TheStartOfARegularFileIsItsFirstBytesOrAbsent) {
  TempFolder dir;
  dir.write("ten", "0123456789");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const struct {
    std::string name;
    std::size_t limit;
    std::optional<std::string> start;
  } cases[] = {
      {"ten", 4, "0123"},
      {"ten", 10, "0123456789"},
      {"ten", 100, "0123456789"},
      {"ten", 0, ""},
      {"missing", 100, std::nullopt},
      {"fifo", 100, std::nullopt},  // never waits for a writer
      {"", 100, std::nullopt},      // the folder itself
  };
  // The name and limit are printed because several cases share a file and differ only in the
  // limit.
  for (const auto& c : cases) EXPECT_EQ(file::readStart(dir / c.name, c.limit), c.start) << c.name << " " << c.limit;
  // Files in /proc report no size but have content.
  EXPECT_NE(file::readStart("/proc/self/mountinfo", 1 << 20).value_or("").find(" / "), std::string::npos);
}
