/*
 * Drives the archive preview reader over fixture files and archives packed on the spot, and checks
 * the catalogue or the exception that comes back. Most cases go through one helper that builds a
 * fresh reader with given limits, so no reader state passes from one read to the next. A clock
 * that steps by count stands in for real time where a deadline or a cancellation must fall at a
 * known point of the walk. Long or blocking reads are bounded by waits, so that a reader that
 * hangs shows up as a failure. The last cases test the text helpers alone, without an archive.
 */
#include <locale.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string_view>
#include <thread>
#include <vector>

#include "Archives/ArchivePreviewError.hpp"
#include "Archives/InProcessArchivePreviewReader.hpp"
#include "Archives/PreviewText_p.hpp"
#include "ArchiveFixtures.hpp"
#include "Platform/Files/FileResources.hpp"
#include "Platform/Files/SecurityScope.hpp"
#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane;
using orvane::testing::archiveFixtures;
using ::testing::ElementsAre;
using ::testing::Field;

namespace {

// Built from its UTF-8 bytes and joined to ordinary strings, because the expected paths are
// compared byte by byte.
const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD

// Whatever the reader throws passes straight through, so callers can check for archive, file and
// cancellation errors separately.
ArchivePreviewCatalog readFixture(const std::string& name, ArchivePreviewLimits limits = ArchivePreviewLimits::quickLook()) {
  return InProcessArchivePreviewReader(limits).read(archiveFixtures() / name);
}

ArchivePreviewError readFailure(const std::string& name) {
  try {
    readFixture(name);
  } catch (const ArchivePreviewError& error) {
    return error;
  }
  ADD_FAILURE() << name << " was read";
  return ArchivePreviewError::unreadableArchive("(none)");
}

// Keeps the catalogue's own order, which the ZIP test relies on. Tests that care only about the
// set of names sort the result themselves.
std::vector<std::string> paths(const ArchivePreviewCatalog& catalog) {
  std::vector<std::string> out;
  for (const auto& entry : catalog.entries) out.push_back(entry.path);
  return out;
}

// A clock that moves one second forward each time it is read after `stillReads` reads.
class SteppingClock final : public platform::MonotonicClock {
 public:
  // The callback runs at every reading that steps, not only the first, so it must bear being
  // called repeatedly; requesting a stop twice is harmless.
  explicit SteppingClock(int stillReads, std::function<void()> onStep = {}) : stillReads_(stillReads), onStep_(std::move(onStep)) {}
  TimePoint now() const override {
    // Takes the old count, so readings are numbered from 0. With stillReads 2, readings 0 and 1
    // give the epoch, reading 2 gives 1 second and reading 3 gives 2 seconds.
    const int read = reads_++;
    if (read < stillReads_) return TimePoint{};
    // Called before the time is returned, so a stop requested here is already visible when the
    // reader gets its answer.
    if (onStep_) onStep_();
    return TimePoint{} + std::chrono::seconds(read - stillReads_ + 1);
  }

 private:
  int stillReads_;
  std::function<void()> onStep_;
  // Mutable because now() is const yet must count; atomic so that readings from different threads
  // would still get distinct numbers.
  mutable std::atomic<int> reads_{0};
};

}  // namespace

// The extension is compared without regard to case. "a.tar.gz" passes because of its final "gz"
// while "a.tar.xz" fails on "xz", and ".zip" is a bare name with no extension at all.
TEST(InProcessArchivePreviewReader, SupportsByTheLastExtensionOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"a.ZIP", true},        {"a.tgz", true},  {"a.tar.gz", true}, {"b.7z", true},    {"c.RaR", true},
      {"a.tar.xz", false},    {"a.tar", false}, {"README", false},  {"x.tar.bz2", false}, {".zip", false},
      {"notes.txt.GZ", true}, {"a.tbz2", false}, {"c.cbz", false},  {"d.iso", false},
  };
  for (const auto& [name, supported] : cases) EXPECT_EQ(InProcessArchivePreviewReader::supports(name), supported) << name;
}

// Zero, negative and too small values are raised separately to 1 entry, 1,024 bytes and 1 second,
// while larger values stay as given. The quick look byte limit of 16,777,216 is 16 × 1,024 ×
// 1,024.
TEST(InProcessArchivePreviewReader, LimitsAreRaisedToTheirFloors) {
  EXPECT_EQ(ArchivePreviewLimits(0, 100, 0), ArchivePreviewLimits(1, 1024, 1));
  EXPECT_EQ(ArchivePreviewLimits(-5, -5, -5), ArchivePreviewLimits(1, 1024, 1));
  EXPECT_EQ(ArchivePreviewLimits(7, 4096, 9).maximumOutputBytes, 4096);
  EXPECT_EQ(ArchivePreviewLimits::quickLook(), ArchivePreviewLimits(5000, 16777216, 5));
}

TEST(InProcessArchivePreviewReader, ListsEveryFormatWithNonASCIINamesOnAThreadInTheCLocale) {
  const std::vector<std::string> tree{"d/", "d/empty/", "d/sub/", "d/a.txt", "d/sub/café 日本.txt"};
  for (const std::string name : {"x.7z", "t.tar.gz", "t.tgz"}) {
    // A fresh thread starts in the C locale, where libarchive drops such names.
    auto listed = std::async(std::launch::async, [&] { return readFixture(name); }).get();
    // Both lists are sorted, so this checks the set of names and not the order in which a format
    // stores them.
    auto sorted = paths(listed);
    std::sort(sorted.begin(), sorted.end());
    auto expected = tree;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected) << name;
    EXPECT_FALSE(listed.isTruncated || listed.hasEncryptedEntries || listed.hasEncryptedHeaders) << name;
    for (const auto& entry : listed.entries) {
      // In these formats a listed folder keeps its trailing slash, and the flag must agree with
      // it.
      EXPECT_EQ(entry.isDirectory, entry.path.back() == '/') << entry.path;
      if (entry.path == "d/a.txt") {
        EXPECT_EQ(entry.uncompressedSize, 6);
      }
      EXPECT_TRUE(entry.modifiedAt.has_value()) << entry.path;
      // For these three archives the reader has no per-entry compressed size or method to show,
      // and must leave them empty instead of giving zero or a guess.
      EXPECT_EQ(entry.compressedSize, std::nullopt);
      EXPECT_EQ(entry.method, std::nullopt);
    }
  }
}

TEST(InProcessArchivePreviewReader, LeavesTheThreadsLocaleAsItFoundIt) {
  // A null argument only queries: it returns the thread's current locale handle and changes
  // nothing.
  const locale_t before = uselocale(static_cast<locale_t>(nullptr));
  readFixture("plain.zip");
  // The failing read matters as much as the good one above: the locale must be restored when an
  // exception leaves the reader too.
  EXPECT_THROW(readFixture("random.zip"), ArchivePreviewError);
  EXPECT_EQ(uselocale(static_cast<locale_t>(nullptr)), before);
}

TEST(InProcessArchivePreviewReader, ListsZIPNamesCleanedAndInArchiveOrder) {
  const auto catalog = readFixture("plain.zip");
  // Compared unsorted, so archive order is part of the check. Markup characters stay as they are,
  // since only the control and ill-formed parts of a name are replaced.
  EXPECT_EQ(paths(catalog), (std::vector<std::string>{
                                "docs/", "docs/readme.md", "Français/été.txt", "日本語/ファイル.txt",
                                "tab" + replacement + "here.txt", "a" + replacement + "b.txt", replacement + replacement,
                                "<script>alert(\"x\")</script> & 'q'.txt"}));
  EXPECT_TRUE(catalog.entries[0].isDirectory);
  EXPECT_EQ(catalog.entries[2].uncompressedSize, 1500);
  // ZIP keeps local times in two-second steps; the listing shows them in UTC.
  EXPECT_THAT(catalog.entries[1].modifiedAt.value_or(""), ::testing::MatchesRegex("2024-03-0[45]T[0-9:]{8}Z"));
}

// "tar czf x.tgz ." names its entries "./", "./sub/", "./sub/a.txt", and
// "tar czf x.tgz tree/." names them "tree/./sub/"; tar keeps a doubled slash
// as typed (".//sub", as "$dir/sub" with dir=./ gives). Listed as file
// managers show them: no "." step, no empty step, no "." folder.
TEST(InProcessArchivePreviewReader, ListsATarOfTheCurrentFolderWithoutItsDotSteps) {
  const std::vector<std::string> tree{".hidden", "sub/", "sub/a.txt"};
  const std::vector<std::string> named{"tree/", "tree/.hidden", "tree/sub/", "tree/sub/a.txt"};
  // "from" is the folder tar runs in, relative to the temporary one, and empty means the temporary
  // folder itself. "listed" must be written in byte order, as the result is sorted before the
  // comparison; "." sorts before "s", so ".hidden" comes first.
  const struct {
    std::string from;
    std::vector<std::string> items;
    std::vector<std::string> listed;
  } cases[] = {
      {"tree", {"."}, tree},
      {"tree", {".//sub", ".//.hidden"}, tree},
      {"", {"tree/."}, named},
      {"", {"tree//sub"}, {"tree/sub/", "tree/sub/a.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.items.front());
    const orvane::testing::TemporaryDirectory folder;
    folder.write("tree/sub/a.txt", "a");
    folder.write("tree/.hidden", "h");
    // The archive is written beside "tree", not inside it, so packing "." from within "tree"
    // cannot pick up the archive itself.
    std::vector<std::string> command{"tar", "czf", folder / "x.tgz"};
    command.insert(command.end(), c.items.begin(), c.items.end());
    ASSERT_EQ(orvane::testing::runProgram(command, {.directory = folder / c.from}).status, 0);
    auto listed = paths(InProcessArchivePreviewReader(ArchivePreviewLimits::quickLook()).read(folder / "x.tgz"));
    // Tar stores a folder's items in the order the file system returns them, which can differ
    // between machines.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, c.listed);
  }
}

TEST(InProcessArchivePreviewReader, ListsRARFourAndFive) {
  for (const auto& [name, folderName, fileName] : {std::tuple{"plain4.rar", "docs", "docs/hello.txt"},
                                                   std::tuple{"plain5.rar", "été", "été/ファイル.txt"}}) {
    const auto catalog = readFixture(name);
    // Stops the test here on a wrong count, because the lines below index both entries.
    ASSERT_EQ(catalog.entries.size(), 2u) << name;
    // RAR folders are listed without a trailing slash, unlike those of ZIP and tar, so callers
    // must use isDirectory and not the end of the path.
    EXPECT_EQ(catalog.entries[0].path, folderName);
    EXPECT_TRUE(catalog.entries[0].isDirectory);
    EXPECT_EQ(catalog.entries[1].path, fileName);
    EXPECT_FALSE(catalog.entries[1].isDirectory);
    EXPECT_EQ(catalog.entries[1].uncompressedSize, 6);
    EXPECT_FALSE(catalog.hasEncryptedEntries);
  }
  EXPECT_EQ(readFixture("plain5.rar").entries[1].modifiedAt, "2024-03-05T14:07:10Z");
}

TEST(InProcessArchivePreviewReader, FormatsModificationTimesAsInternetDateTimes) {
  const auto catalog = readFixture("dated.tar.gz");
  ASSERT_EQ(catalog.entries.size(), 1u);
  EXPECT_EQ(catalog.entries[0].modifiedAt, "2024-03-05T14:07:09Z");
  EXPECT_EQ(catalog.entries[0].uncompressedSize, 4);
}

TEST(InProcessArchivePreviewReader, PlainGzipListsAsTheFileInside) {
  // Short lines of text, which another format's bidder would claim.
  for (const auto& [name, inside, size] : {std::tuple{"notes.txt.gz", "notes.txt", 6}, {"data.csv.gz", "data.csv", 25}}) {
    const auto catalog = readFixture(name);
    ASSERT_EQ(catalog.entries.size(), 1u) << name;
    // The name comes from the file name with its last extension removed: "notes.txt.gz" gives
    // "notes.txt".
    EXPECT_EQ(catalog.entries[0].path, inside);
    EXPECT_FALSE(catalog.entries[0].isDirectory);
    EXPECT_EQ(catalog.entries[0].uncompressedSize, size);
  }
  // The file-name rule is for .gz alone: a plain gzip file named .tgz lists as libarchive names it.
  const auto tgz = readFixture("notes.txt.tgz");
  ASSERT_EQ(tgz.entries.size(), 1u);
  EXPECT_EQ(tgz.entries[0].path, "notes.txt");  // from the gzip header
  // Listed through libarchive's own entry, the same kind of content has no known size, so the
  // field is empty and not zero.
  EXPECT_EQ(tgz.entries[0].uncompressedSize, std::nullopt);
}

TEST(InProcessArchivePreviewReader, GzipNameOnAnotherFormatIsRefused) {
  // The kind is the same as for a damaged archive; only the message tells the user that the name
  // promised GZIP.
  const auto error = readFailure("fake.gz");
  EXPECT_EQ(error.kind(), ArchivePreviewError::Kind::unreadableArchive);
  EXPECT_STREQ(error.what(), "This is not a valid GZIP archive.");
}

TEST(InProcessArchivePreviewReader, EncryptedDataListsEveryEntryMarked) {
  for (const std::string name : {"aes.zip", "zipcrypto.zip", "data.7z"}) {
    const auto catalog = readFixture(name);
    EXPECT_EQ(catalog.entries.size(), 5u) << name;
    EXPECT_TRUE(catalog.hasEncryptedEntries) << name;
    EXPECT_FALSE(catalog.hasEncryptedHeaders) << name;
    // Folders hold no data to encrypt, so only files carry the mark. The names stay readable,
    // which is why all five entries are still listed.
    for (const auto& entry : catalog.entries) EXPECT_EQ(entry.isEncrypted, !entry.isDirectory) << name << " " << entry.path;
  }
}

TEST(InProcessArchivePreviewReader, EncryptedNamesGiveTheEncryptedCatalogue) {
  // The whole catalogue is compared, so a single entry leaking out of an archive with hidden names
  // would fail the test.
  const ArchivePreviewCatalog encrypted{{}, false, true, true};
  for (const std::string name : {"headers.7z", "headers4.rar", "headers5.rar", "directory.zip"})
    EXPECT_EQ(readFixture(name), encrypted) << name;
}

TEST(InProcessArchivePreviewReader, ToleratesHugeLimits) {
  // Adding this many seconds to a clock reading, or one to this entry count, would overflow a
  // 64-bit integer, so the reader has to cap its sums.
  const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(readFixture("exact.zip", ArchivePreviewLimits(huge, huge, huge)).entries.size(), 5000u);
}

TEST(InProcessArchivePreviewReader, StopsAtTheEntryLimit) {
  const auto overLimit = readFixture("many.zip");
  EXPECT_EQ(overLimit.entries.size(), 5000u);
  EXPECT_TRUE(overLimit.isTruncated);
  // Holds exactly 5,000 entries. Reaching the limit is not truncation; only a further entry beyond
  // it sets the flag.
  const auto atLimit = readFixture("exact.zip");
  EXPECT_EQ(atLimit.entries.size(), 5000u);
  EXPECT_FALSE(atLimit.isTruncated);
  const auto single = readFixture("notes.txt.gz", ArchivePreviewLimits(1, 1024, 5));
  EXPECT_EQ(single.entries.size(), 1u);
  EXPECT_FALSE(single.isTruncated);
}

TEST(InProcessArchivePreviewReader, StopsBeforeTheNameThatWouldPassTheByteLimit) {
  // "file-0000.txt" is 13 bytes, counted as 14: 73 of them fit in 1,024.
  const auto catalog = readFixture("many.zip", ArchivePreviewLimits(10000, 1024, 5));
  // 73 × 14 is 1,022, and a 74th name would make 1,036. The entry limit of 10,000 is set high so
  // that the byte limit is what stops the walk.
  EXPECT_EQ(catalog.entries.size(), 73u);
  EXPECT_TRUE(catalog.isTruncated);
  EXPECT_EQ(catalog.entries.back().path, "file-0072.txt");
}

TEST(InProcessArchivePreviewReader, EmptyArchivesListNothing) {
  // An archive with no entries is a success equal to a default catalogue, not an unreadable file.
  for (const std::string name : {"empty.zip", "empty.tar.gz"}) EXPECT_EQ(readFixture(name), ArchivePreviewCatalog{}) << name;
}

TEST(InProcessArchivePreviewReader, DamagedArchivesAreUnreadableWithLibarchivesMessage) {
  // Lines of text are no archive, whatever the name says.
  for (const std::string name : {"random.zip", "truncated.tar.gz", "lines.zip"}) {
    const auto error = readFailure(name);
    EXPECT_EQ(error.kind(), ArchivePreviewError::Kind::unreadableArchive) << name;
    EXPECT_FALSE(error.detail().empty()) << name;
    // The detail is cut to 500 characters, and a code point takes at most four bytes in UTF-8,
    // hence 2,000 bytes.
    EXPECT_LE(error.detail().size(), 500u * 4) << name;
  }
}

TEST(InProcessArchivePreviewReader, RefusesWhatIsNotARegularFileWithoutBlocking) {
  const auto& fixtures = archiveFixtures();
  for (const std::string name : {"fifo.zip", "d"}) {
    // Reading on a detached thread so that a blocking open fails the test instead of hanging it.
    auto outcome = std::make_shared<std::promise<std::string>>();
    auto answer = outcome->get_future();
    // The thread may outlive this test if the open blocks, so it owns a share of the promise and
    // its own copy of the path and refers to nothing on the test's stack.
    std::thread([outcome, path = fixtures / name] {
      try {
        InProcessArchivePreviewReader(ArchivePreviewLimits::quickLook()).read(path);
        outcome->set_value("read");
      } catch (const platform::FileError& error) {
        outcome->set_value(error.kind() == platform::FileError::Kind::notRegularFile ? "refused" : error.what());
      } catch (const std::exception& error) {
        // An exception leaving a thread ends the whole process, so other errors are passed back as
        // text and fail the comparison below.
        outcome->set_value(error.what());
      }
    }).detach();
    // Checked before get(), which would otherwise wait forever on a blocked reader.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready) << name << " blocked";
    EXPECT_EQ(answer.get(), "refused") << name;
  }
  try {
    readFixture("missing.zip");
    ADD_FAILURE() << "a missing file was read";
  } catch (const platform::FileError& error) {
    // A missing file is reported as the failed system call with its error code, distinct from the
    // refusal of a wrong file type.
    EXPECT_EQ(error.kind(), platform::FileError::Kind::systemCall);
    EXPECT_EQ(error.code(), ENOENT);
  }
}

TEST(InProcessArchivePreviewReader, ReleasesSecurityScopedAccessOnEveryExit) {
  const long started = platform::SecurityScopedAccess::startedCount();
  const long active = platform::SecurityScopedAccess::activeCount();
  readFixture("plain.zip");
  EXPECT_THROW(readFixture("random.zip"), ArchivePreviewError);
  EXPECT_THROW(readFixture("missing.zip"), platform::FileError);
  // One access is started for each of the three reads, the missing file included. Counts are taken
  // relative to the start because earlier tests in the same process may have raised them.
  EXPECT_EQ(platform::SecurityScopedAccess::startedCount(), started + 3);
  EXPECT_EQ(platform::SecurityScopedAccess::activeCount(), active);
}

TEST(InProcessArchivePreviewReader, TimesOutWhenTheWalkPassesTheDeadline) {
  // The deadline is taken at the clock's first reading; the third reading is one second later.
  const SteppingClock clock(2);
  const InProcessArchivePreviewReader reader(ArchivePreviewLimits(5000, 1 << 20, 1), clock);
  try {
    reader.read(archiveFixtures() / "exact.zip");
    ADD_FAILURE() << "no time-out";
  } catch (const ArchivePreviewError& error) {
    EXPECT_EQ(error, ArchivePreviewError::timedOut());
    EXPECT_STREQ(error.what(), "This archive took too long to inspect safely.");
  }
}

// Skipping one compressed entry can take far longer than the limit (here
// about 40 seconds); the walk must still end on time, not at the next header.
TEST(InProcessArchivePreviewReader, TimeLimitHoldsInsideOneLongEntry) {
  const auto started = std::chrono::steady_clock::now();
  try {
    readFixture("bomb.tar.gz", ArchivePreviewLimits(5000, 1 << 20, 1));
    ADD_FAILURE() << "no time-out";
  } catch (const ArchivePreviewError& error) {
    EXPECT_EQ(error, ArchivePreviewError::timedOut());
  }
  // Ten seconds leaves slack for a slow machine above the one-second limit, yet stays far below
  // the time the entry takes to skip.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(InProcessArchivePreviewReader, StopsWhenCancelled) {
  std::stop_source before;
  // Requested before the read begins, so even a small, valid archive must end in cancellation and
  // not in a catalogue.
  before.request_stop();
  EXPECT_THROW(InProcessArchivePreviewReader(ArchivePreviewLimits::quickLook()).read(archiveFixtures() / "plain.zip", before.get_token()),
               platform::CancellationError);

  // Cancelled from the clock while walking: the walk stops at its next check.
  std::stop_source during;
  // The fourth reading requests the stop. The limit of 1,000 seconds below keeps the stepped time
  // from reaching the deadline first, which would throw a time-out instead.
  const SteppingClock clock(3, [&] { during.request_stop(); });
  const InProcessArchivePreviewReader reader(ArchivePreviewLimits(5000, 1 << 20, 1000), clock);
  EXPECT_THROW(reader.read(archiveFixtures() / "exact.zip", during.get_token()), platform::CancellationError);

  // Through the task runtime, cancelled inside one long entry, the read ends promptly.
  platform::Task<ArchivePreviewCatalog> task([path = archiveFixtures() / "bomb.tar.gz"](std::stop_token stop) {
    // The 600-second limit lies well beyond the length of the entry, so a prompt end can only come
    // from the stop token.
    return InProcessArchivePreviewReader(ArchivePreviewLimits(5000, 1 << 20, 600)).read(path, stop);
  });
  // Gives the task time to get into the long entry before it is cancelled.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  task.cancel();
  // Waits with a bound first, so that get() below cannot hang on a read that ignores the stop.
  ASSERT_TRUE(task.waitFor(std::chrono::seconds(10)));
  EXPECT_THROW(task.get(), platform::CancellationError);
}

TEST(InProcessArchivePreviewReader, SanitizesNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain/name.txt", "plain/name.txt"},
      {"tab\there", "tab" + replacement + "here"},
      {"a\u200db", "a" + replacement + "b"},          // zero-width joiner (Cf)
      {"\x7f\x1b", replacement + replacement},        // control characters only
      {"bad\xff\xfe", "bad" + replacement + replacement},  // ill-formed UTF-8
      {"e\u0301\u202e", "e\u0301" + replacement},      // combining mark kept, bidi override replaced
      {"", ""},
  };
  // Replacement is one for one: two control characters or two ill-formed bytes give two marks, not
  // one for the run.
  for (const auto& [input, expected] : cases) EXPECT_EQ(InProcessArchivePreviewReader::sanitizePreviewPath(input), expected) << input;
  EXPECT_EQ(InProcessArchivePreviewReader::sanitizePreviewPath(std::string(9000, 'x')), std::string(8192, 'x'));
  // Characters, not bytes or scalars: 9,000 accented letters keep 8,192 of them.
  std::string accented;
  for (int i = 0; i < 9000; ++i) accented += "e\u0301";
  // An "e" with its combining accent is 1 + 2 bytes but one character, so 8,192 characters are
  // 24,576 bytes. A cut counted in bytes would give a shorter result.
  EXPECT_EQ(InProcessArchivePreviewReader::sanitizePreviewPath(accented).size(), 8192u * 3);
}

TEST(InProcessArchivePreviewReader, RecognisesEncryptionFailures) {
  const std::pair<const char*, bool> cases[] = {
      {"The 7z header is encrypted", true},  {"Encrypted archive is not supported", true},
      {"WRONG PASSWORD", true},              {"Incorrect passphrase", true},
      {"RAR encryption support unavailable.", true}, {"Encryption is not supported", true},
      {"", false},                           {"Truncated input file", false},
      {"Damaged tar archive", false},
  };
  // Matching ignores case and covers wording about encryption, passwords and passphrases. Messages
  // about plain damage, and an empty message, must not match, or a broken archive would pass for
  // an encrypted one.
  for (const auto& [message, encrypted] : cases)
    EXPECT_EQ(InProcessArchivePreviewReader::isEncryptionFailure(message), encrypted) << message;
}

TEST(InProcessArchivePreviewReader, CutsLongTextsByCharacters) {
  // How a 2,000-character libarchive message is cut to 500.
  EXPECT_EQ(previewtext::characterPrefix(std::string(2000, 'm'), 500), std::string(500, 'm'));
  std::string flags;
  for (int i = 0; i < 600; ++i) flags += "\U0001F1EB\U0001F1F7";  // one flag, two scalars, 8 bytes
  // The 600 flags take 4,800 bytes and the cut leaves 4,000. Counting scalars instead would keep
  // only 250 flags.
  EXPECT_EQ(previewtext::characterPrefix(flags, 500).size(), 500u * 8);
  EXPECT_EQ(previewtext::characterPrefix("short", 500), "short");
  // ASCII is one character per byte, except CR LF and a letter with a mark after it.
  EXPECT_EQ(previewtext::characterPrefix("2024-03-05T14:07:09Z", 19), "2024-03-05T14:07:09");
  // CR LF counts as one character, so the limit of 2 keeps three bytes and never splits the pair.
  EXPECT_EQ(previewtext::characterPrefix("a\r\nbc", 2), "a\r\n");
  // The accent belongs to the "e" before it, so four characters take six bytes. The literal is
  // split before "f" because that letter would otherwise be read as another hexadecimal digit of
  // the escape.
  EXPECT_EQ(previewtext::characterPrefix("abce\xCC\x81" "f", 4), "abce\xCC\x81");
}
