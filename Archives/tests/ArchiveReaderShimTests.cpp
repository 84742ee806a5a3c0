/*
 * Exercises the C interface over libarchive through its raw status codes and out-parameters.
 * `walk` opens a file, reads its headers to the end and gathers the results, while the tests of
 * null and failed readers call the functions directly. A reader works on a descriptor that the
 * caller opened, so the reader is closed first and the descriptor separately.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Archives/ArchiveReaderShim_p.h"
#include "ArchiveTestSupport.hpp"

using orvane::testing::TemporaryFolder;

namespace {

struct Entry {
  std::string path;
  int64_t size;
  int32_t sizeIsSet;
  int32_t isDirectory;
};

// Opens `file` and walks it to the end; the walk's last status in `status`.
struct Walk {
  int32_t openStatus = 0;
  int32_t status = 0;
  int32_t gzip = 0;
  int32_t raw = 0;
  std::vector<Entry> entries;
};

Walk walk(const std::string& file, bool includeRaw) {
  Walk result;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << file;
  orvane_archive_reader* reader = orvane_archive_reader_open_fd(fd, includeRaw ? 1 : 0);
  EXPECT_NE(reader, nullptr);
  result.openStatus = orvane_archive_reader_open_status(reader);
  // Bounds the loop, so a reader that never reports an end fails the test instead of hanging it.
  for (int guard = 0; guard < 100; ++guard) {
    const char* path = nullptr;
    int64_t size = 0, mtime = 0;
    int32_t sizeIsSet = 0, isDirectory = 0, mtimeIsSet = 0, isEncrypted = 0;
    result.status = orvane_archive_reader_next(reader, &path, &size, &sizeIsSet, &isDirectory, &mtime, &mtimeIsSet,
                                               &isEncrypted);
    // In libarchive 1 means the end and -20 a warning; lower values are failures. An entry read
    // with a warning is therefore still collected.
    if (result.status == 1 || result.status < -20) break;
    if (path != nullptr) result.entries.push_back({path, size, sizeIsSet, isDirectory});
  }
  // Both questions need the open reader, so they come before the close.
  result.gzip = orvane_archive_reader_uses_gzip_filter(reader);
  result.raw = orvane_archive_reader_is_raw_format(reader);
  orvane_archive_reader_close(reader);
  ::close(fd);
  return result;
}

}  // namespace

TEST(ArchiveReaderShim, NullRecordAnswersWithoutCrashing) {
  const char* path = nullptr;
  int64_t size = 0, mtime = 0;
  int32_t a = 0, b = 0, c = 0, d = 0;
  // -30 is libarchive's fatal status, so callers can treat a missing record like any other fatal
  // error.
  EXPECT_EQ(orvane_archive_reader_open_status(nullptr), -30);
  EXPECT_EQ(orvane_archive_reader_next(nullptr, &path, &size, &a, &b, &mtime, &c, &d), -30);
  EXPECT_EQ(path, nullptr);
  // -1 stands apart from 0, which would claim that there are no encrypted entries.
  EXPECT_EQ(orvane_archive_reader_has_encrypted_entries(nullptr), -1);
  EXPECT_EQ(orvane_archive_reader_uses_gzip_filter(nullptr), 0);
  EXPECT_EQ(orvane_archive_reader_is_raw_format(nullptr), 0);
  EXPECT_STREQ(orvane_archive_reader_error(nullptr), "Orvane could not initialize the archive reader.");
  orvane_archive_reader_close(nullptr);
}

TEST(ArchiveReaderShim, FailedOpenReportsLibarchivesMessageAndStaysSafeToQuery) {
  TemporaryFolder folder;
  const std::string file = folder.write("notes.txt", "just some words, not an archive\n");
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  // Raw reading is off. With it on, these words would be accepted as a single raw entry and the
  // open would not fail.
  orvane_archive_reader* reader = orvane_archive_reader_open_fd(fd, 0);
  // A failed open still returns a record, which carries the status and message and has to be
  // closed.
  ASSERT_NE(reader, nullptr);
  EXPECT_LT(orvane_archive_reader_open_status(reader), -20);
  EXPECT_STRNE(orvane_archive_reader_error(reader), "");
  // libarchive itself would dereference state that a failed open never set up.
  EXPECT_EQ(orvane_archive_reader_has_encrypted_entries(reader), -1);
  const char* path = nullptr;
  int64_t size = 0, mtime = 0;
  int32_t a = 0, b = 0, c = 0, d = 0;
  // Reading on is refused with the fatal status, so the loop in `walk` would end here at once.
  EXPECT_EQ(orvane_archive_reader_next(reader, &path, &size, &a, &b, &mtime, &c, &d), -30);
  orvane_archive_reader_close(reader);
  // The descriptor is still the caller's.
  EXPECT_EQ(::close(fd), 0);
}

TEST(ArchiveReaderShim, WalksHeadersWithDirectoryFlagsAndBoundedPaths) {
  TemporaryFolder folder;
  // The PAX format can store the 10,000-character name in full, so any shortening seen below
  // happens while reading.
  ASSERT_EQ(orvane::testing::runPython(R"py(
import tarfile, io
with tarfile.open('long.tar', 'w', format=tarfile.PAX_FORMAT) as tar:
    for name, kind in [('dir', tarfile.DIRTYPE), ('dir/file.txt', tarfile.REGTYPE), ('link', tarfile.SYMTYPE),
                       ('x' * 10000, tarfile.REGTYPE)]:
        info = tarfile.TarInfo(name)
        info.type = kind
        info.linkname = 'dir/file.txt' if kind == tarfile.SYMTYPE else ''
        data = b'hello' if kind == tarfile.REGTYPE else b''
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))
)py", folder.path()), 0);
  const Walk result = walk(folder / "long.tar", false);
  EXPECT_EQ(result.status, 1);
  ASSERT_EQ(result.entries.size(), 4u);
  // Python adds the slash when it writes a folder's header.
  EXPECT_EQ(result.entries[0].path, "dir/");
  EXPECT_EQ(result.entries[0].isDirectory, 1);
  EXPECT_EQ(result.entries[1].isDirectory, 0);
  EXPECT_EQ(result.entries[1].size, 5);
  EXPECT_EQ(result.entries[1].sizeIsSet, 1);
  EXPECT_EQ(result.entries[2].isDirectory, 0);  // a symbolic link is not a folder
  // The path is cut to 8192 of its 10,000 characters, and the entry is still reported.
  EXPECT_EQ(result.entries[3].path, std::string(8192, 'x'));
  EXPECT_EQ(result.gzip, 0);
  EXPECT_EQ(result.raw, 0);
}

TEST(ArchiveReaderShim, PlainGzipFileWithRawIsOneEntry) {
  TemporaryFolder folder;
  // Short lines of text: without care another format's bidder claims them.
  for (const std::string content : {"hello\n", "name,size\nalpha,1\nbeta,2\n"}) {
    const std::string file = folder.write("notes.txt", content);
    // gzip replaces "notes.txt" with "notes.txt.gz", so each round writes the text again. `-f`
    // lets the second round overwrite the first result.
    ASSERT_EQ(orvane::testing::runTool({"gzip", "-f", "notes.txt"}, folder.path()), 0);
    const Walk result = walk(file + ".gz", true);
    EXPECT_EQ(result.openStatus, 0);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.entries.size(), 1u) << content;
    // Both answers are needed to recognise a plain compressed file: the gzip filter was used, and
    // no archive format was found inside.
    EXPECT_EQ(result.gzip, 1);
    EXPECT_EQ(result.raw, 1) << content;
  }
}
