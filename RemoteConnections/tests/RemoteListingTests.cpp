/*
 * Checks the readers that turn the text of directory listings and SMB share tables into entries
 * and shares, and the path helpers beside them. Fixed tables pin down single lines, one test reads
 * the output of the real ls, and long lines probe the cost of matching. The quick line readers are
 * held against slower pattern-based ones on 40,000 generated lines each, so the patterns serve as
 * the definition and a change to either side shows up as a disagreement. The generators use fixed
 * seeds, and they count outcomes to prove that the agreement was not reached on rejected lines
 * alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Platform/Core/Regex.hpp"
#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "RemoteConnections/RemoteDirectoryListing.hpp"
#include "Platform/Core/TextScanning.hpp"
#include "RemoteConnections/RemotePath.hpp"
#include "RemoteConnections/UnixListingLine_p.hpp"
#include "RemoteConnections/SMBShareListing.hpp"
#include "RemoteConnections/SMBShareLine_p.hpp"

using namespace orvane;
using Entry = RemoteDirectoryListing::Entry;
using Share = SMBShareListing::Share;
using Kind = SMBShareListing::Kind;

namespace {

std::vector<Entry> entriesOf(std::string_view line) { return RemoteDirectoryListing::entries(line); }

// The two line formats in their plain backtracking form, which the reader's
// own patterns must decide exactly as.
std::optional<Entry> entryByPlainPatterns(std::string_view line) {
  // Group 1 is the file type and group 2 the name. The mode is the type letter plus 9 to 11
  // characters, which leaves room for a trailing mark such as @ or +, and the second owner column
  // is optional because some listings have no group.
  static const platform::Regex unixLine(
      R"(^([-dl])[rwxsStT@+.\-]{9,11}\s+\d+\s+\S+(?:\s+\S+)?\s+\d+\s+\w{3}\s+\d{1,2}\s+(?:\d{1,2}:\d{2}|\d{4})\s+(.+)$)");
  // Here group 1 is either <DIR> or the size, and group 2 is again the name, so both patterns can
  // share the trimming below.
  static const platform::Regex dosLine(R"(^\d{2}-\d{2}-\d{2,4}\s+\d{1,2}:\d{2}(?:[AaPp][Mm])?\s+(<DIR>|\d+)\s+(.+)$)");
  // The dereference relies on group 2 taking part in any match, which holds because neither
  // pattern makes it optional.
  const auto trimmedName = [&](const platform::Regex::Match& m) {
    return std::string(platform::text::trimmingSpacesAndTabs(*m.group(line, 2)));
  };
  if (const auto m = unixLine.fullMatch(line)) {
    // A symbolic link ends the search here instead of falling through to the DOS pattern. There is
    // no check of the name in this function, so "." and ".." come back as entries, while the table
    // below expects the full reader to drop them.
    if (m->group(line, 1) == "l") return std::nullopt;
    return Entry{trimmedName(*m), m->group(line, 1) == "d"};
  }
  if (const auto m = dosLine.fullMatch(line)) return Entry{trimmedName(*m), m->group(line, 1) == "<DIR>"};
  return std::nullopt;
}

}  // namespace

TEST(RemoteDirectoryListing, ReadsUnixAndDOSLinesAndSkipsEverythingElse) {
  struct Case {
    const char* line;
    std::vector<Entry> expected;
  };
  // Points that are easy to break: the month may be any three word characters, so "Mär" counts; an
  // arrow in the name of a plain file belongs to the name; <DIR> must be in upper case although pm
  // need not be; and a name that is "." or ".." or holds a slash drops the line.
  const Case cases[] = {
      {"drwxr-xr-x  2 owner group 4096 Jan  5 12:30 Photos 2024", {{"Photos 2024", true}}},
      {"-rw-r--r--@ 1 owner staff 1200 Mar 14  2023 notes.txt", {{"notes.txt", false}}},
      {"-rw-r--r-- 1 owner 1200 Mar 14 2023 a", {{"a", false}}},
      {"-rw-r--r--+ 1 owner group 7 M\xC3\xA4r 3 09:05 \xC3\xBC ber", {{"\xC3\xBC ber", false}}},
      {"drwxrwsrwT. 1 o g 0 Dec 31 1999 sticky", {{"sticky", true}}},
      {"lrwxr-xr-x 1 owner group 11 Jan 5 12:30 link -> target", {}},
      {"-rw-r--r-- 1 owner group 11 Jan 5 12:30 a -> b", {{"a -> b", false}}},
      {"01-05-24  09:15AM  <DIR>  Reports", {{"Reports", true}}},
      {"01-05-2024  21:15  1200  a b.txt", {{"a b.txt", false}}},
      {"01-05-24  09:15pm  <dir>  lower", {}},
      {"drwxr-xr-x 2 o g 4096 Jan 5 12:30 .", {}},
      {"drwxr-xr-x 2 o g 4096 Jan 5 12:30 ..", {}},
      {"01-05-24  09:15AM  <DIR>  ..", {}},
      {"total 48", {}},
      {"   \t  ", {}},
      {"drwxr-xr-x 2 o g 4096 Jan 5 12:30 ../../etc", {}},  // not one path component
      {"drwxr-xr-x 2 o g 4096 Jan 5 12:30 a/b", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(entriesOf(c.line), c.expected);
  }
  const std::string nul("-rw-r--r-- 1 o g 1 Jan 5 12:30 a\0b", 33);
  EXPECT_TRUE(entriesOf(nul).empty());
}

TEST(RemoteDirectoryListing, LineEndingsAndBlankLinesDoNotChangeTheEntries) {
  // Two of these lines are entries. The total, the blank lines and the lone "b" at the end have to
  // vanish without disturbing their neighbours.
  const std::string unix = "total 8\ndrwxr-xr-x 2 o g 4096 Jan 5 12:30 b\n\n   \n-rw-r--r-- 1 o g 3 Jan 5 2020 a\nb\n";
  std::string crlf;
  // Each newline becomes a carriage return and a newline. If the return were not stripped, it
  // would end up as the last character of the names.
  for (char c : unix) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::vector<Entry> expected = {{"b", true}, {"a", false}};
  EXPECT_EQ(RemoteDirectoryListing::entries(unix), expected);
  EXPECT_EQ(RemoteDirectoryListing::entries(crlf), expected);
  // Duplicates stay, in listing order.
  EXPECT_EQ(RemoteDirectoryListing::entries(unix + unix).size(), 4u);
}

TEST(RemoteDirectoryListing, DirectoryNamesAreSortedAsNamesAreShown) {
  const std::string listing =
      "drwxr-xr-x 2 o g 1 Jan 5 12:30 file10\n"
      "drwxr-xr-x 2 o g 1 Jan 5 12:30 File2\n"
      "-rw-r--r-- 2 o g 1 Jan 5 12:30 file0\n"
      "drwxr-xr-x 2 o g 1 Jan 5 12:30 file1\n";
  // The order ignores case and compares digits as numbers: plain byte order would give File2,
  // file1, file10. The missing file0 is a plain file, not a directory.
  EXPECT_EQ(RemoteDirectoryListing::directoryNames(listing), (std::vector<std::string>{"file1", "File2", "file10"}));
}

TEST(RemoteDirectoryListing, ReadsRealLsOutputInTheCAndAUTF8Locale) {
  orvane::testing::TemporaryDirectory tree;
  // The names cover what a column-based format makes hard: spaces, an arrow like that of a link,
  // characters outside ASCII and a leading space.
  const std::vector<std::string> files = {"plain.txt", "with space.txt", "a -> b", "\xC3\xA9t\xC3\xA9 \xE2\x86\x92 2024.md",
                                          " leading"};
  const std::vector<std::string> folders = {"Photos 2024", "\xE6\x97\xA5\xE6\x9C\xAC", "old"};
  for (const auto& name : files) tree.write(name, "x");
  for (const auto& name : folders) std::filesystem::create_directory(tree / name);
  // The link is left out of the expected entries below, because links are skipped.
  std::filesystem::create_symlink("plain.txt", tree / "link");
  // One entry from long ago, listed with a year instead of a time.
  ASSERT_EQ(orvane::testing::runProgram({"touch", "-h", "-d", "2019-03-14", tree / "old"}).status, 0);

  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    const std::string listing =
        orvane::testing::runProgram({"ls", "-l", tree.path()},
                                    {.environment = orvane::testing::childEnvironment({std::string("LC_ALL=") + locale})})
            .output;
    // Guards against an empty or failed run, whose missing entries would otherwise look like a
    // fault of the reader.
    ASSERT_NE(listing.find("total"), std::string::npos) << listing;
    auto entries = RemoteDirectoryListing::entries(listing);
    std::vector<Entry> expected;
    // The gap before the name takes any run of white space, so a leading space cannot be told from
    // the gap and is lost.
    for (const auto& name : files) expected.push_back({name == " leading" ? "leading" : name, false});
    for (const auto& name : folders) expected.push_back({name, true});
    // The order of ls depends on the locale, so both sides are sorted by bytes before they are
    // compared.
    const auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    std::sort(entries.begin(), entries.end(), byName);
    std::sort(expected.begin(), expected.end(), byName);
    EXPECT_EQ(entries, expected) << listing;
  }
}

TEST(RemoteDirectoryListing, HostileLinesReturnWithoutCrashing) {
  // The name must come back whole: length alone is no reason to shorten or drop an entry.
  const std::string longName = "-rw-r--r-- 1 o g 1 Jan 5 12:30 " + std::string(200'000, 'n');
  const auto entries = RemoteDirectoryListing::entries(longName);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name.size(), 200'000u);

  // Lines built to make the patterns backtrack: at worst they count as no match.
  const std::string hostile[] = {
      "-rw-r--r-- " + std::string(200'000, '1'),
      "-rw-r--r--" + std::string(10'000, ' ') + "1" + std::string(10'000, ' ') + "x",
      "-rw-r--r-- 1" + [] {
        std::string s;
        for (int i = 0; i < 50'000; ++i) s += " a";
        return s;
      }(),
      std::string(10'000, ' ') + "x" + std::string(10'000, ' '),
      "01-05-24 " + std::string(200'000, '9'),
  };
  // Both readers get all of the lines. The results are not compared, since the point is that they
  // return at all and without an exception.
  for (const auto& line : hostile) {
    EXPECT_NO_THROW(RemoteDirectoryListing::entries(line));
    EXPECT_NO_THROW(SMBShareListing::shares(line));
  }
  EXPECT_TRUE(RemoteDirectoryListing::entries(std::string(10'000, ' ')).empty());
}

TEST(SMBShareListing, ReadsTheShareTableAndOffersTheMountableDisks) {
  const std::string table =
      "Share  Type  Comments\n"
      "---------------------\n"
      "Public  Disk  Shared files\r\n"
      "IPC$  Pipe  IPC Service\n"
      "Admin$  Disk\n"
      "Home Folder  Disk\n"
      "Laser\tJet \t  Printer\tSecond floor \n"
      "Team  disk\n"
      "One Disk\n"
      "..  Disk\n"
      "a/b  Disk\n";
  // The heading and the dashes carry no known type, "Team" has its type in lower case, and "One
  // Disk" has a single space where a wide gap is needed. The printer row shows that a lone tab may
  // stand inside a name, while a tab among spaces is part of the gap.
  const std::vector<Share> expected = {{"Public", Kind::disk, "Shared files"},
                                       {"IPC$", Kind::pipe, "IPC Service"},
                                       {"Admin$", Kind::disk, ""},
                                       {"Home Folder", Kind::disk, ""},
                                       {"Laser\tJet", Kind::printer, "Second floor"}};
  EXPECT_EQ(SMBShareListing::shares(table), expected);
  // Pipes and printers are not offered, nor is the disk Admin$ with its trailing dollar sign. The
  // rest is sorted, so Home Folder comes before Public although the table lists it later.
  EXPECT_EQ(SMBShareListing::mountableShareNames(table), (std::vector<std::string>{"Home Folder", "Public"}));
  EXPECT_EQ(SMBShareListing::shares("Team  Disk"), (std::vector<Share>{{"Team", Kind::disk, ""}}));
}

TEST(SMBShareListing, ALongRunOfSpacesInsideARowIsReadNotGivenUpOn) {
  // The name is everything before the last wide gap; finding that by
  // backtracking costs the square of the run's length.
  const std::string name = "x" + std::string(100'000, ' ') + "y";
  EXPECT_EQ(SMBShareListing::shares(name + "  Disk  far"), (std::vector<Share>{{name, Kind::disk, "far"}}));
  // Letters straight after the type word do not spoil the row: it still yields one share.
  EXPECT_EQ(SMBShareListing::shares(name + "  Diskette").size(), 1u);
  // The wide run inside the name does not help here, because the gap directly before the type is a
  // single space.
  EXPECT_TRUE(SMBShareListing::shares(name + " Disk").empty());
}

TEST(SMBShareListing, TheSinglePassAgreesWithTheShareLinePatternOnGeneratedLines) {
  using namespace SMBShareListing::detail;
  // Besides names and types, the pieces hold near misses such as "Dis" and "Pipes", various
  // Unicode spaces and line separators, and broken UTF-8, since those are the places where a
  // hand-written scan and a pattern are likely to part.
  const std::vector<std::string> pieces = {
      "Public", "a", "Home Folder", "IPC$", "Disk", "Printer", "Device", "Pipe", "disk", "Dis", "Pipes", " ", "  ",
      "   ", "\t", "\xC2\xA0", "\xE3\x80\x80", "\r", "\x0b", "\x0c", "\xC2\x85", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\x8B", "\xFF", "\xC3", "\x01", "\xC3\xA9t\xC3\xA9", "-", "x y", "\n"};
  // The fixed seed makes a failure repeatable. The standard fixes the output of mt19937, and
  // taking the remainder by hand avoids the library distributions, whose results may differ
  // between platforms.
  std::mt19937 random(20240106);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  int matches = 0;
  for (int i = 0; i < 40'000; ++i) {
    std::string line;
    for (std::size_t n = pick(9) + 1; n > 0; --n) line += pieces[pick(pieces.size())];
    // This is a view into line, so it must not outlive this round of the loop.
    const std::string_view trimmed = platform::text::trimmed(line);
    if (trimmed.empty()) continue;
    const auto quick = readShareLine(trimmed);
    const auto slow = readShareLineByPattern(trimmed);
    matches += slow.has_value();
    // Compared first and with ASSERT, because the lines below dereference both results.
    ASSERT_EQ(quick.has_value(), slow.has_value()) << ::testing::PrintToString(std::string(trimmed));
    if (!quick) continue;
    ASSERT_EQ(quick->name, slow->name) << ::testing::PrintToString(std::string(trimmed));
    ASSERT_EQ(quick->kind, slow->kind) << ::testing::PrintToString(std::string(trimmed));
    ASSERT_EQ(quick->comment, slow->comment) << ::testing::PrintToString(std::string(trimmed));
  }
  EXPECT_GT(matches, 2000);  // the generator reaches both outcomes
}

TEST(RemoteListings, EntriesAndSharesCompareTheirTextsByCanonicalEquivalence) {
  // The first form holds é as one code point, the second as e followed by the combining accent
  // U+0301. Their bytes differ, so a plain string comparison would call them unequal.
  const std::string composed = "Caf\xC3\xA9", decomposed = "Cafe\xCC\x81";
  EXPECT_EQ((Entry{composed, true}), (Entry{decomposed, true}));
  EXPECT_NE((Entry{composed, true}), (Entry{decomposed, false}));
  // Canonical equivalence does not fold case.
  EXPECT_NE((Entry{"cafe", true}), (Entry{"Cafe", true}));
  EXPECT_EQ((Share{composed, Kind::disk, decomposed}), (Share{decomposed, Kind::disk, composed}));
  EXPECT_NE((Share{composed, Kind::disk, ""}), (Share{composed, Kind::pipe, ""}));
  EXPECT_NE((Share{composed, Kind::disk, "a"}), (Share{composed, Kind::disk, "b"}));
}

TEST(SMBShareListing, KindsAreKnownByTheirExactNames) {
  EXPECT_EQ(fromRawValue<Kind>("Device"), Kind::device);
  EXPECT_EQ(rawValue(Kind::pipe), "Pipe");
  EXPECT_EQ(fromRawValue<Kind>("disk"), std::nullopt);
}

TEST(RemotePath, JoinsSplitsAndChecksPaths) {
  struct Join {
    const char *name, *path, *expected;
  };
  // One slash joins the two parts, whether or not the path already ends in one, and an empty path
  // is treated as the root. The name may itself hold a slash.
  for (const auto& c : {Join{"b", "/a/", "/a/b"}, Join{"b", "/a", "/a/b"}, Join{"b", "/", "/b"}, Join{"b", "", "/b"},
                        Join{"c/d", "/a", "/a/c/d"}})
    EXPECT_EQ(RemotePath::appending(c.name, c.path), c.expected) << c.name << " to " << c.path;

  struct Parent {
    const char *path, *expected;
  };
  // A trailing slash does not count as a level, so "/a/b/" has the parent "/a". Paths without a
  // parent of their own give "/", while the relative "a/b" stays relative.
  for (const auto& c : {Parent{"/a/b", "/a"}, Parent{"/a/b/", "/a"}, Parent{"/a", "/"}, Parent{"a", "/"},
                        Parent{"/", "/"}, Parent{"a/b", "a"}, Parent{"", "/"}, Parent{"//", "/"}})
    EXPECT_EQ(RemotePath::parent(c.path), c.expected) << c.path;

  EXPECT_TRUE(RemotePath::isRoot(""));
  EXPECT_TRUE(RemotePath::isRoot("/"));
  // The root test compares spellings and does not normalise, unlike parent, which takes "//" to
  // "/".
  EXPECT_FALSE(RemotePath::isRoot("//"));
  EXPECT_EQ(RemotePath::root, "/");

  // What counts is a whole component equal to "." or "..". Dots inside a longer name, as in "b..c"
  // or "...", and empty components are fine.
  for (const char* path : {"/a/./b", "../x", "..", "/a/.."}) EXPECT_FALSE(RemotePath::isContained(path)) << path;
  for (const char* path : {"/a/b..c", "", "/", "//a//b/", "...", ".hidden"}) EXPECT_TRUE(RemotePath::isContained(path)) << path;
}

TEST(RemoteDirectoryListing, TheQuickLineReaderAgreesWithThePatternsOnGeneratedLines) {
  using namespace RemoteDirectoryListing::detail;
  // Some modes are wrong on purpose: too short, too long at 13 characters, an unknown type letter,
  // or a no-break space stuck to the end.
  const std::vector<std::string> modes = {"-rw-r--r--", "drwxr-xr-x", "lrwxrwxrwx", "-rw-r--r--@", "drwxrwsrwT.",
                                          "-rw-r--r--+x", "-rw-r--", "xrw-r--r--", "d" + std::string(12, 'r'),
                                          "-rwxrwxrwx\xC2\xA0", "drwxr-xr-x+"};
  // The skeletons below refer to these strings by index, so new ones belong at the end. The last
  // string is split in two because the hex escape would otherwise swallow the letter b.
  const std::vector<std::string> columns = {"1", "12", "x", "\xD9\xA3", "owner", "staff", "j\xC3\xBCrgen", "123",
                                            "Jan", "M\xC3\xA4r", "Ja", "Janu", "1_2", "5", "14", "4096", "12k",
                                            "12:30", "1:05", "2023", "123:45", "12:3", "12345", "a\xC2\xA0" "b"};
  const std::vector<std::string> names = {"a", "a b", "Photos 2024", "\xC3\xA9t\xC3\xA9", "a -> b", "x\xE2\x80\xA8y",
                                          "\xC2\xA0lead", "tab\there", "..", ".", "a\rb", "\xFF\xFE", "\x01z", "-"};
  const std::vector<std::string> gaps = {" ", "  ", "\t", " \t ", "\xC2\xA0", "\xE3\x80\x80", "\x0b"};
  const std::vector<std::string> dates = {"01-05-24", "01-05-2024", "1-05-24", "01-05-20245", "\xD9\xA0\xD9\xA1-05-24"};
  const std::vector<std::string> times = {"09:15AM", "21:15", "9:15pm", "09:15 AM", "09:1", "09:15Am"};
  // The Arabic digit is there because a pattern's \d may accept more than ASCII, and the quick
  // reader has to agree with it.
  const std::vector<std::string> sizes = {"<DIR>", "1200", "<dir>", "12k", "\xD9\xA3", "<DIR>x"};
  // Well-formed skeletons, each column then perturbed at random.
  const std::vector<std::vector<int>> skeletons = {{0, 4, 5, 15, 8, 13, 17}, {0, 4, 15, 8, 13, 19},
                                                   {1, 7, 5, 15, 8, 14, 19}, {0, 4, 5, 7, 8, 13, 17}};
  std::mt19937 random(20240105);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::map<UnixLineReading::Verdict, int> verdicts;
  for (int i = 0; i < 40'000; ++i) {
    std::string line;
    if (pick(5) == 0) {  // a DOS line
      for (const auto* field : {&dates, &times, &sizes}) {
        line += (*field)[pick(field->size())];
        line += pick(6) == 0 ? gaps[pick(gaps.size())] : std::string(pick(3) + 1, ' ');
      }
      line += names[pick(names.size())];
    } else {
      line = modes[pick(modes.size())];
      const auto& skeleton = skeletons[pick(skeletons.size())];
      for (const int column : skeleton) {
        // One gap in six is drawn from the odd ones, and the others are one to three plain spaces.
        line += pick(6) == 0 ? gaps[pick(gaps.size())] : std::string(pick(3) + 1, ' ');
        // One column in five is replaced by a random one, so many lines stay well formed and
        // others fail in a single place.
        line += pick(5) == 0 ? columns[pick(columns.size())] : columns[static_cast<std::size_t>(column)];
      }
    }
    // Adds up to two more gaps and names. With none, a Unix line ends after its date or time,
    // which tests a missing name.
    for (std::size_t n = pick(3); n > 0; --n) line += gaps[pick(gaps.size())] + names[pick(names.size())];
    const std::string_view trimmed = platform::text::trimmed(line);
    if (trimmed.empty()) continue;
    ++verdicts[readUnixLine(trimmed).verdict];
    // The two assertions form a chain: the quick reader must equal the patterns in use, and those
    // must equal the plain forms at the top.
    ASSERT_EQ(entry(trimmed), entryByPatterns(trimmed)) << ::testing::PrintToString(std::string(trimmed));
    ASSERT_EQ(entryByPatterns(trimmed), entryByPlainPatterns(trimmed)) << ::testing::PrintToString(std::string(trimmed));
  }
  // The generator reaches every verdict, so the agreement means something.
  EXPECT_GT(verdicts[UnixLineReading::Verdict::match], 1000);
  EXPECT_GT(verdicts[UnixLineReading::Verdict::noMatch], 1000);
  EXPECT_GT(verdicts[UnixLineReading::Verdict::unsure], 1000);
}
