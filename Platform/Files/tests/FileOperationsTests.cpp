/*
 * Checks the standard file operations on real files: moving, writing, reading, listing, dating,
 * creating and removing. The tests share one FileOperations object and each works in its own
 * temporary folder, so they do not depend on one another. Failures are compared by errno or by
 * kind through two small helpers. Two families of writes are told apart: the plain ones give
 * private modes, and those following the umask are for output the user asked for.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "Platform/Files/FileOperations.hpp"
#include "TestSupport/FileContents.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using orvane::testing::fileContents;
using orvane::testing::writeFile;

using namespace orvane::platform;
using orvane::testing::TemporaryDirectory;

namespace {

const FileOperations& files = FileOperations::standard();

// Runs the operation and gives the errno of its FileError, or 0 when nothing was thrown.
// Exceptions of other types pass through and fail the test.
int errorCode(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const FileError& error) {
    return error.code();
  }
  return 0;
}

// The default limit is far above the few bytes these tests write, so a failure without an explicit
// limit comes from what the entry is and not from its size.
FileError::Kind readFailure(const std::string& path, std::size_t limit = 1024) {
  try {
    files.readRegularFile(path, limit);
  } catch (const FileError& error) {
    return error.kind();
  }
  // Marks the test as failed without ending it; the value returned afterwards only satisfies the
  // signature.
  ADD_FAILURE() << "read succeeded: " << path;
  return FileError::Kind::systemCall;
}

// Uses lstat, so a link reports its own mode and not its target's. Should lstat fail, the zeroed
// struct gives mode 0, which no test expects.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

}  // namespace

TEST(FileOperations, MoveNeverReplaces) {
  TemporaryDirectory dir;
  writeFile(dir / "a", "A");
  writeFile(dir / "b", "B");
  EXPECT_EQ(errorCode([&] { files.moveItem(dir / "a", dir / "b"); }), EEXIST);
  // The refusal has to leave the destination as it was, not merely report an error.
  EXPECT_EQ(fileContents(dir / "b"), "B");
  EXPECT_EQ(errorCode([&] { files.moveItem(dir / "gone", dir / "c"); }), ENOENT);
  files.moveItem(dir / "a", dir / "c");
  EXPECT_EQ(fileContents(dir / "c"), "A");
  EXPECT_FALSE(files.itemExists(dir / "a"));
}

TEST(FileOperations, WritesAreWholeAndPrivate) {
  TemporaryDirectory dir;
  files.writeAtomically(dir / "f", "first");
  // The second write replaces the first, where writeNewFile below refuses an existing name with
  // EEXIST and keeps the old contents.
  files.writeAtomically(dir / "f", "second");
  EXPECT_EQ(fileContents(dir / "f"), "second");
  EXPECT_EQ(modeOf(dir / "f"), 0600u);
  // No side file is left behind, hidden or not.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  files.writeNewFile(dir / "n", "new");
  EXPECT_EQ(fileContents(dir / "n"), "new");
  EXPECT_EQ(errorCode([&] { files.writeNewFile(dir / "n", "again"); }), EEXIST);
  EXPECT_EQ(fileContents(dir / "n"), "new");
}

// The app group's files stay the user's alone whatever the umask; what the
// user asked to have written gets what their umask leaves, as any tool's
// output does.
TEST(FileOperations, OnlyWhatTheUserAskedForFollowsTheUmask) {
  // The umask can only be read by setting it, so it is swapped for 0 here and put back at the end.
  // It belongs to the whole process and would otherwise leak into later tests.
  const mode_t saved = ::umask(0);
  for (const mode_t mask : {0000, 0022, 0027, 0077}) {
    SCOPED_TRACE(mask);
    ::umask(mask);
    TemporaryDirectory dir;
    files.createDirectory(dir / "private/inner");
    files.writeAtomically(dir / "private/f", "x");
    files.createDirectoryFollowingUmask(dir / "shared/inner");
    files.writeAtomicallyFollowingUmask(dir / "shared/f", "first");
    // Writing twice covers both creating and replacing: the mode checked below must also hold for
    // a file that was already there.
    files.writeAtomicallyFollowingUmask(dir / "shared/f", "second");
    EXPECT_EQ(modeOf(dir / "private"), 0700u);
    EXPECT_EQ(modeOf(dir / "private/inner"), 0700u);
    EXPECT_EQ(modeOf(dir / "private/f"), 0600u);
    // With mask 0027 this is 0750 for folders, and 0640 for the file below, which starts from
    // 0666. The private entries stay at 0700 and 0600 under every mask.
    EXPECT_EQ(modeOf(dir / "shared"), 0777u & ~mask);
    EXPECT_EQ(modeOf(dir / "shared/inner"), 0777u & ~mask);
    EXPECT_EQ(modeOf(dir / "shared/f"), 0666u & ~mask);
    EXPECT_EQ(fileContents(dir / "shared/f"), "second");
    // The two entries are "inner" and "f".
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "shared"), {}), 2) << "no side file left";
  }
  ::umask(saved);
}

// An output named by the user that is a link or a special file (a pipe,
// a terminal, /dev/null) is written through, as a shell's ">" writes it;
// replacing it by a regular file would break the link, or, run as root on
// /dev/stdout or /dev/null, the system's own files.
TEST(FileOperations, WhatTheUserAskedForIsWrittenThroughLinksAndSpecialFiles) {
  TemporaryDirectory dir;
  // Longer than the new text on purpose: a write through the link that did not truncate would
  // leave the old tail behind.
  writeFile(dir / "target", "old contents, longer than the new");
  ASSERT_EQ(::symlink("target", (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink("created", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The pipe's reader is there before the write, as it would be in a shell.
  const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // O_NONBLOCK lets the reading end open while no writer exists; a blocking open would wait here
  // forever. The short text then fits in the pipe's buffer, so one thread can write and afterwards
  // read.
  ASSERT_GE(reader, 0);
  files.writeAtomicallyFollowingUmask(dir / "fifo", "through the pipe");
  std::string piped(64, '\0');
  // A failed read returns -1, which as a size would be enormous; it is raised to 0 so that the
  // comparison below fails plainly.
  piped.resize(static_cast<std::size_t>(std::max<ssize_t>(::read(reader, piped.data(), piped.size()), 0)));
  ::close(reader);
  files.writeAtomicallyFollowingUmask(dir / "link", "through the link");
  // The target does not exist yet. Writing creates it and leaves the link in place.
  files.writeAtomicallyFollowingUmask(dir / "dangling", "made at its target");

  // Looks at the entry itself through lstat, so a link replaced by a regular file would show.
  const auto type = [&](const char* name) {
    struct stat info {};
    EXPECT_EQ(::lstat((dir / name).c_str(), &info), 0) << name;
    return info.st_mode & S_IFMT;
  };
  EXPECT_EQ(type("fifo"), static_cast<mode_t>(S_IFIFO));
  EXPECT_EQ(piped, "through the pipe");
  EXPECT_EQ(type("link"), static_cast<mode_t>(S_IFLNK));
  EXPECT_EQ(fileContents(dir / "target"), "through the link");
  EXPECT_EQ(type("dangling"), static_cast<mode_t>(S_IFLNK));
  EXPECT_EQ(fileContents(dir / "created"), "made at its target");
  // A link to a folder is refused, as the folder itself is.
  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(::symlink("folder", (dir / "folder-link").c_str()), 0);
  // The link must survive the refusal too, which the last check of this test confirms.
  EXPECT_EQ(errorCode([&] { files.writeAtomicallyFollowingUmask(dir / "folder-link", "x"); }), EISDIR);
  EXPECT_NE(errorCode([&] { files.writeAtomicallyFollowingUmask(dir / "folder", "x"); }), 0);
  EXPECT_EQ(type("folder-link"), static_cast<mode_t>(S_IFLNK));
}

// A write that fails names the file asked for, never the hidden side file
// its bytes would have gone to first.
TEST(FileOperations, AFailedWriteNamesTheFileAskedFor) {
  TemporaryDirectory dir;
  // The parent folder is missing, so opening the side file is what fails, yet path and message
  // must both name the target.
  const std::string target = dir / "missing/f";
  for (const auto& write : std::vector<std::function<void()>>{
           [&] { files.writeAtomically(target, "x"); }, [&] { files.writeAtomicallyFollowingUmask(target, "x"); }}) {
    try {
      write();
      ADD_FAILURE() << "written";
    } catch (const FileError& error) {
      EXPECT_EQ(error.path(), target);
      EXPECT_EQ(error.code(), ENOENT);
      EXPECT_EQ(std::string(error.what()), "open \"" + target + "\": No such file or directory");
    }
  }
}

TEST(FileOperations, ReadsOnlyRegularFilesWithinTheBound) {
  TemporaryDirectory dir;
  writeFile(dir / "file", "12345");
  symlink((dir / "file").c_str(), (dir / "link").c_str());
  mkdir((dir / "folder").c_str(), 0700);
  mkfifo((dir / "fifo").c_str(), 0600);

  EXPECT_EQ(files.readRegularFile(dir / "file", 5), "12345");
  // Five bytes against a limit of 4 is an error here, not a shortened result as with the
  // lower-level reads.
  EXPECT_EQ(readFailure(dir / "file", 4), FileError::Kind::tooLarge);
  // The link leads to a readable regular file, so only its being a link can cause the refusal.
  EXPECT_EQ(readFailure(dir / "link"), FileError::Kind::notRegularFile);
  EXPECT_EQ(readFailure(dir / "folder"), FileError::Kind::notRegularFile);
  EXPECT_EQ(readFailure(dir / "fifo"), FileError::Kind::notRegularFile);  // and does not hang
  EXPECT_EQ(readFailure(dir / "missing"), FileError::Kind::systemCall);
}

TEST(FileOperations, ListingSkipsHiddenNames) {
  TemporaryDirectory dir;
  for (const char* name : {"b.json", ".pending-1", "a", ".drain.lock"}) writeFile(dir / name, "");
  auto names = files.contentsOfDirectory(dir.path());
  // Directory order is unspecified, so the names are sorted before they are compared.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b.json"}));
  EXPECT_EQ(errorCode([&] { files.contentsOfDirectory(dir / "missing"); }), ENOENT);
}

TEST(FileOperations, ModificationDateIsTheEntrysOwn) {
  TemporaryDirectory dir;
  writeFile(dir / "f", "");
  // The first entry is the access time and the second the modification time. They differ by half a
  // second, so reading the wrong field or dropping the nanoseconds gives 1000000000 and not
  // 1000000000.5.
  const timespec times[2] = {{1000000000, 0}, {1000000000, 500000000}};
  utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0);
  const auto date = files.modificationDate(dir / "f");
  ASSERT_TRUE(date);
  EXPECT_DOUBLE_EQ(date->unixTime(), 1000000000.5);
  EXPECT_EQ(files.modificationDate(dir / "missing"), std::nullopt);
  // A dangling link exists as an entry and has its own date.
  symlink("/nonexistent", (dir / "dangling").c_str());
  EXPECT_TRUE(files.itemExists(dir / "dangling"));
  EXPECT_TRUE(files.modificationDate(dir / "dangling"));
}

TEST(FileOperations, CreatesPrivateFoldersAndRemovesTreesWithoutFollowingLinks) {
  TemporaryDirectory dir;
  files.createDirectory(dir / "x/y/z");
  files.createDirectory(dir / "x/y/z");  // existing is fine
  EXPECT_EQ(modeOf(dir / "x"), 0700u);
  EXPECT_EQ(modeOf(dir / "x/y/z"), 0700u);
  writeFile(dir / "plain", "");
  // An existing folder is accepted above, but an existing file of that name is not.
  EXPECT_EQ(errorCode([&] { files.createDirectory(dir / "plain"); }), ENOTDIR);

  files.createDirectory(dir / "outside");
  writeFile(dir / "outside/keep", "keep");
  // A link inside the tree leads to a folder outside it. Removing the tree must delete the link
  // and leave "keep" alone.
  symlink((dir / "outside").c_str(), (dir / "x/y/z/link").c_str());
  writeFile(dir / "x/y/file", "");
  files.removeItem(dir / "x");
  EXPECT_FALSE(files.itemExists(dir / "x"));
  EXPECT_EQ(fileContents(dir / "outside/keep"), "keep");
  EXPECT_EQ(errorCode([&] { files.removeItem(dir / "x"); }), ENOENT);
}
