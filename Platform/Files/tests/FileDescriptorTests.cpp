/*
 * Checks how descriptors are opened and read: by path, beneath an already open folder, and up to a
 * byte limit. The opening tests walk a table of names, each with the kind of failure expected or
 * none, and read the text back when opening succeeds. Refusing anything but a regular file is part
 * of opening, so a caller never holds a descriptor for a folder or a FIFO.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "Platform/Files/FileDescriptor.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane::platform;
using orvane::testing::TemporaryDirectory;

TEST(FileDescriptor, OpensOnlyRegularFilesAndNeverWaitsOnAFIFO) {
  TemporaryDirectory dir;
  const std::string file = dir.write("file.md", "text");
  ASSERT_EQ(::symlink(file.c_str(), (dir / "link.md").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo.md").c_str(), 0600), 0);
  using Links = FileDescriptor::Links;
  struct Case {
    std::string name;
    Links links;
    std::optional<FileError::Kind> failure;
  } cases[] = {
      {"file.md", Links::refuse, std::nullopt},
      {"link.md", Links::follow, std::nullopt},
      {"link.md", Links::refuse, FileError::Kind::notRegularFile},
      {"fifo.md", Links::follow, FileError::Kind::notRegularFile},
      {"", Links::follow, FileError::Kind::notRegularFile},  // the folder itself
      {"missing.md", Links::follow, FileError::Kind::systemCall},
  };
  // Both outcomes are checked: an open that succeeds must have no failure listed, and one that
  // throws must match the listed kind. An unexpected error also fails, since an empty optional
  // never equals a kind.
  for (const auto& c : cases) {
    try {
      const auto fd = FileDescriptor::openRegularFile(dir / c.name, c.links);
      EXPECT_FALSE(c.failure) << c.name;
      EXPECT_EQ(fd.readAtMost(100), "text");
    } catch (const FileError& error) {
      EXPECT_EQ(c.failure, error.kind()) << c.name;
      // The error carries the path as the caller gave it, even when that path is a link.
      EXPECT_EQ(error.path(), dir / c.name);
    }
  }
}

// Below a held folder: the same checks, and nothing outside the folder or
// through a link is opened, even a regular file.
TEST(FileDescriptor, OpensBeneathAHeldFolderOnlyRegularFilesReachedWithoutLinks) {
  TemporaryDirectory dir;
  dir.write("held/file.md", "text");
  dir.write("outside.md", "text");
  // The target is relative and lies inside the held folder, so it is refused for being a link and
  // not for where it leads.
  ASSERT_EQ(::symlink("file.md", (dir / "held/link.md").c_str()), 0);
  // A link to its own folder: "here/file.md" reaches the very file that opens by its plain name,
  // yet a link in the middle of a path is refused too.
  ASSERT_EQ(::symlink(".", (dir / "held/here").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "held/fifo.md").c_str(), 0600), 0);
  const FileDescriptor held(::open((dir / "held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(held.isValid());
  const std::pair<std::string, std::optional<FileError::Kind>> cases[] = {
      {"file.md", std::nullopt},
      {"link.md", FileError::Kind::notRegularFile},
      {"here/file.md", FileError::Kind::notRegularFile},
      {"../outside.md", FileError::Kind::notRegularFile},
      {"fifo.md", FileError::Kind::notRegularFile},
      {".", FileError::Kind::notRegularFile},
      {"missing.md", FileError::Kind::systemCall},
  };
  for (const auto& [name, failure] : cases) {
    try {
      // Names are resolved from the held descriptor, so leaving by ".." is refused although
      // outside.md is a regular file.
      const auto fd = FileDescriptor::openRegularFileBeneath(held.get(), name);
      EXPECT_FALSE(failure) << name;
      EXPECT_EQ(fd.readAtMost(100), "text");
    } catch (const FileError& error) {
      EXPECT_EQ(failure, error.kind()) << name;
    }
  }
}

TEST(FileDescriptor, ReadsAtMostOneByteBeyondTheLimitWhateverTheReportedSize) {
  TemporaryDirectory dir;
  const auto fd = FileDescriptor::openRegularFile(dir.write("ten", "0123456789"));
  // The three reads share one descriptor and each starts at the first byte, whatever was read
  // before. The extra byte tells a caller that the file is longer than the limit: limit 4 gives
  // five bytes, limit 0 gives one.
  EXPECT_EQ(fd.readAtMost(4), "01234");
  EXPECT_EQ(fd.readAtMost(10), "0123456789");
  EXPECT_EQ(fd.readAtMost(0), "0");

  // Files in /proc report no size but have content.
  const auto status = FileDescriptor::openRegularFile("/proc/self/status");
  // A reader that trusted this size would stop at once and return nothing.
  EXPECT_EQ(status.size(), 0u);
  EXPECT_NE(status.readAtMost(1 << 20).find("Name:"), std::string::npos);
}
