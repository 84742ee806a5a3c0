/*
 * Checks the junk scan against real directory trees in temporary folders. The main test builds a
 * tree full of junk and look-alikes, then compares the scan with an independent listing made by
 * GNU find under the same rules, both reduced to a map from path to disk space. The remaining
 * tests cover ordering, overlapping and unusable roots, unreadable folders, cancellation, and
 * folders that change or run very deep during a scan. Several use the progress callback to act at
 * an exact point of the walk.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "OrvaneActionKit/JunkFileScanner.hpp"
#include "TestSupport/Programs.hpp"
#include "Platform/Process/Task.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "TestSupport/Unprivileged.hpp"

using namespace orvane;
using platform::FileURL;
namespace fs = std::filesystem;

namespace {

FileURL folder(const std::string& path) { return FileURL::fileURL(path, true); }

// A tree with junk everywhere the scan must find it and everywhere it must
// not look: links out of the tree, protected folders, packages, junk inside
// junk folders, look-alike names.
void buildTree(const orvane::testing::TemporaryDirectory& root) {
  const std::string kilobyte(1024, 'k');
  root.write("tree/.DS_Store", kilobyte);
  // Needs a case-sensitive file system: elsewhere this write would land in the .DS_Store above and
  // change its size.
  root.write("tree/.ds_store", "not junk: the name is case-sensitive");
  root.write("tree/Thumbs.DB", "x");
  root.write("tree/a/Desktop.INI", kilobyte + kilobyte);
  // An empty file is still junk, with a size of zero.
  root.write("tree/a/ehthumbs.db", "");
  root.write("tree/a/._photo.jpg", "x");
  root.write("tree/a/b/c/d/.DS_Store", std::string(10000, 'd'));
  root.write("tree/Folder 10/.DS_Store", "x");
  root.write("tree/Folder 2/.DS_Store", "x");
  root.write("tree/._cache/inside.txt", "a folder named like an AppleDouble file is walked");
  root.write("tree/._cache/.DS_Store", "x");
  // A junk folder is reported once as a whole, so the file inside adds to its size and is not a
  // candidate of its own.
  root.write("tree/.AppleDouble/._x", kilobyte);
  root.write("tree/__MACOSX/.DS_Store", std::string(5000, 'm'));
  root.write("tree/__MACOSX/deep/._y", std::string(9000, 'm'));
  // The package is larger than the rest of __MACOSX together, so counting it by mistake shows
  // clearly in the total.
  root.write("tree/__MACOSX/Inner.app/Contents/big", std::string(50000, 'p'));
  root.write("tree/plain/.AppleDouble", "a file named like the folder is not junk");
  // From here to the Tool.app entries, real junk names sit in folders that must not be entered;
  // the prune list given to find names the same folders.
  root.write("tree/.Trashes/.DS_Store", "x");
  root.write("tree/.Spotlight-V100/Thumbs.db", "x");
  root.write("tree/$RECYCLE.BIN/desktop.ini", "x");
  root.write("tree/.Trash/__MACOSX/._z", "x");
  root.write("tree/Tool.app/Contents/.DS_Store", "x");
  root.write("tree/Tool.app/Contents/Resources/._icon", "x");
  root.write("outside/.DS_Store", "outside the tree");
  root.write("outside/__MACOSX/._o", "outside the tree");
  fs::create_symlink(root / "outside", root / "tree/link-to-outside");
  // This link and the next carry junk names themselves. They must not be reported, because the
  // type is that of a link and not of a file or folder.
  fs::create_symlink(root / "outside/.DS_Store", root / "tree/a/.DS_Store");
  fs::create_symlink(root / "outside/__MACOSX", root / "tree/a/__MACOSX");
  // Points back at an ancestor, so a walk that followed it would go round in circles. The pipe
  // made next has a junk prefix but is not a regular file.
  fs::create_symlink(root / "tree", root / "tree/a/loop");
  ::mkfifo((root / "tree/a/._fifo").c_str(), 0600);
}

// Path -> bytes of disk space, as GNU find sees the same rules.
std::map<std::string, std::int64_t> junkByFind(const std::string& root) {
  // These names are combined with a directory test where the script uses them, so an ordinary file
  // with such a name is not pruned.
  const std::string prune =
      R"(\( -name .Trash -o -name .Trashes -o -name .Spotlight-V100 -o -name .fseventsd )"
      R"(-o -name .DocumentRevisions-V100 -o -name .TemporaryItems -o -name '$RECYCLE.BIN' -o -name '*.app' \))";
  // The order of the branches matters: find stops at the first one that holds, so protected
  // folders are pruned before their contents can match. Junk folders are printed and pruned as
  // well, which keeps their contents off the list. The leading D or F tells the parser below which
  // kind of line it has.
  const std::string script =
      "find \"$1\" -mindepth 1 \\( -type d " + prune + " -prune \\) -o "
      "\\( -type d \\( -name .AppleDouble -o -name __MACOSX \\) -printf 'D %p\\n' -prune \\) -o "
      "\\( -type f \\( -name .DS_Store -o -name '._*' -o -iname thumbs.db -o -iname ehthumbs.db -o -iname desktop.ini "
      "\\) -printf 'F %b %p\\n' \\)";
  // The second "sh" fills $0 and the root becomes $1, so a path with spaces needs no quoting of
  // its own.
  const auto listing = orvane::testing::runProgram({"sh", "-c", script, "sh", root});
  EXPECT_EQ(listing.status, 0);
  std::map<std::string, std::int64_t> junk;
  std::istringstream lines(listing.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("F ")) {
      const auto space = line.find(' ', 2);
      // find prints disk use in 512-byte blocks. For "F 8 /t/x" the second space is at index 3, so
      // the count is "8", the path starts at index 4 and the size is 4096.
      junk[line.substr(space + 1)] = std::stoll(line.substr(2, space - 2)) * 512;
      continue;
    }
    // Drops the two characters "D "; a folder line carries no size, so a second find adds up the
    // contents.
    const std::string path = line.substr(2);
    // Everything inside but folders and links, packages not entered.
    const auto sizes = orvane::testing::runProgram(
        {"find", path, "-mindepth", "1", "(", "-type", "d", "-name", "*.app", "-prune", ")", "-o", "(", "!", "-type",
         "d", "!", "-type", "l", "-printf", "%b\\n", ")"});
    std::int64_t sum = 0;
    std::istringstream blocks(sizes.output);
    // Stops at the end of the output, so a folder with nothing to count gets 0.
    for (std::int64_t count; blocks >> count;) sum += count * 512;
    junk[path] = sum;
  }
  return junk;
}

std::map<std::string, std::int64_t> asMap(const JunkFileScanReport& report) {
  std::map<std::string, std::int64_t> junk;
  // Keyed by path, so a candidate reported twice would merge into one entry; tests that care about
  // duplicates check the size of the candidate list as well.
  for (const auto& candidate : report.candidates) junk[candidate.url.path] = candidate.byteCount;
  return junk;
}

}  // namespace

TEST(JunkFileScanner, ClassifiesNames) {
  using K = JunkFileKind;
  // The exact-case rule applies to .DS_Store only, while the Windows names match in any case. A
  // bare "._" is enough for the prefix rule, but the other names must match in full, so
  // "thumbs.db.bak" is not junk.
  const std::vector<std::pair<std::string, std::optional<K>>> files{
      {".DS_Store", K::finderMetadata}, {".ds_store", std::nullopt},   {"._photo.jpg", K::appleDouble},
      {"._", K::appleDouble},           {"Thumbs.DB", K::windowsMetadata}, {"EHTHUMBS.DB", K::windowsMetadata},
      {"Desktop.INI", K::windowsMetadata}, {"thumbs.db.bak", std::nullopt}, {".AppleDouble", std::nullopt},
      {"_.DS_Store", std::nullopt},     {"", std::nullopt}};
  for (const auto& [name, kind] : files) EXPECT_EQ(JunkFileScanner::kindForFileName(name), kind) << name;
  // File and folder names are judged separately: .AppleDouble is junk only as a folder and
  // .DS_Store only as a file.
  const std::vector<std::pair<std::string, std::optional<K>>> folders{{".AppleDouble", K::appleDouble},
                                                                      {"__MACOSX", K::archiveMetadata},
                                                                      {"__macosx", std::nullopt},
                                                                      {"._cache", std::nullopt},
                                                                      {".DS_Store", std::nullopt}};
  for (const auto& [name, kind] : folders) EXPECT_EQ(JunkFileScanner::kindForDirectoryName(name), kind) << name;
}

TEST(JunkFileScanner, FindsWhatFindFindsWithTheSameRulesAndNothingBeyondLinks) {
  const orvane::testing::TemporaryDirectory root;
  buildTree(root);
  const std::string tree = root / "tree";
  const auto report = JunkFileScanner::scan({folder(tree)});
  // Paths and sizes must both agree, so this also checks that the scan measures disk space and not
  // file length.
  EXPECT_EQ(asMap(report), junkByFind(tree));
  // Eight junk files plus the .AppleDouble and __MACOSX folders and the file in ._cache; the fixed
  // count would also catch both sides being empty.
  EXPECT_EQ(report.candidates.size(), 11u);
  EXPECT_EQ(report.inaccessibleItemCount, 0);
  EXPECT_EQ(report.skippedRootCount, 0);

  // Spot checks of what the comparison relies on.
  const auto junk = asMap(report);
  EXPECT_TRUE(junk.contains(tree + "/__MACOSX"));
  // The 5,000 and 9,000 byte files make 14,000, and whole blocks can raise that, hence a lower
  // bound. The upper bound works because the file in the package alone has 50,000 bytes.
  EXPECT_GE(junk.at(tree + "/__MACOSX"), 14000) << "the sum of its contents";
  EXPECT_LT(junk.at(tree + "/__MACOSX"), 50000) << "without the package inside it";
  EXPECT_TRUE(junk.contains(tree + "/._cache/.DS_Store"));
  for (const auto& [path, size] : junk) {
    EXPECT_TRUE(path.starts_with(tree + "/")) << path;
    EXPECT_EQ(path.find("/a/loop"), std::string::npos) << path;
  }
  for (const auto& candidate : report.candidates) {
    EXPECT_EQ(candidate.isDirectory, candidate.url.isDirectory);
    EXPECT_EQ(candidate.id(), candidate.url.path);
  }
}

TEST(JunkFileScanner, OrdersCandidatesAsFinderOrdersPaths) {
  const orvane::testing::TemporaryDirectory root;
  // Byte order would put "Folder 10" before "Folder 2" and "folder 3" last. The expected order
  // compares digits as numbers and ignores case.
  for (const std::string name : {"Folder 10", "folder 3", "Folder 2", "Folder 1"}) root.write(name + "/.DS_Store", "x");
  const auto report = JunkFileScanner::scan({folder(root.path())});
  std::vector<std::string> paths;
  for (const auto& candidate : report.candidates) paths.push_back(candidate.url.path.substr(root.path().size()));
  EXPECT_EQ(paths, (std::vector<std::string>{"/Folder 1/.DS_Store", "/Folder 2/.DS_Store", "/folder 3/.DS_Store",
                                             "/Folder 10/.DS_Store"}));
}

TEST(JunkFileScanner, WalksNestedRootsOnceAndSkipsRootsThatAreNoPlainFolders) {
  const orvane::testing::TemporaryDirectory root;
  root.write("a/b/.DS_Store", "x");
  root.write("a/.DS_Store", "x");
  root.write("file", "x");
  root.write("Tool.app/.DS_Store", "x");
  fs::create_symlink(root / "a", root / "link");
  // The last three are spellings of the same folder and the first lies inside it. The overlap is
  // dropped quietly: it adds neither duplicates nor skipped roots.
  const auto nested = JunkFileScanner::scan({folder(root / "a/b"), folder(root / "a"), folder(root / "a/"),
                                             folder(root / "a/./b/..")});
  EXPECT_EQ(nested.candidates.size(), 2u) << "each found once";
  EXPECT_EQ(nested.skippedRootCount, 0);
  EXPECT_TRUE(nested.candidates[0].url.path.starts_with(root / "a/")) << "paths start with the root as given";

  // Each skipped root is listed with why, in the order tried (shortest first).
  const auto skipped = JunkFileScanner::scan(
      {folder(root / "file"), folder(root / "link"), folder(root / "Tool.app"), folder(root / "missing")});
  // "missing" is given last but comes before the longer "Tool.app", while "file" and "link" have
  // equal length and keep their order. The 4 counts skipped roots; the 0 before it shows that they
  // do not count as inaccessible items.
  EXPECT_EQ(skipped, (JunkFileScanReport{{},
                                         0,
                                         4,
                                         {{folder(root / "file"), "not a folder"},
                                          {folder(root / "link"), "a symbolic link (links are not followed)"},
                                          {folder(root / "missing"), "No such file or directory"},
                                          {folder(root / "Tool.app"), "a package (packages are not entered)"}}}));
  // No roots is valid input and gives an empty report.
  EXPECT_EQ(JunkFileScanner::scan({}), JunkFileScanReport{});
}

TEST(JunkFileScanner, CountsUnreadableFoldersAndWalksOn) {
  const orvane::testing::TemporaryDirectory root;
  root.write("tree/locked/.DS_Store", "x");
  root.write("tree/open/.DS_Store", "x");
  ASSERT_EQ(::chmod((root / "tree/locked").c_str(), 0), 0);
  // Root reads every folder, so the scan runs as nobody in a child process.
  if (::geteuid() == 0) {
    // The other user must be able to pass through each folder above the junk, or the tree itself
    // would be unreachable. The locked folder is left out on purpose and keeps mode 0.
    for (const auto& path : {root.path(), root / "tree", root / "tree/open"}) ::chmod(path.c_str(), 0755);
    ::chmod((root / "tree/open/.DS_Store").c_str(), 0644);
  }
  // The counts come back as text because the report is built in another process and its objects do
  // not exist in this one.
  const auto summary = orvane::testing::runUnprivileged([&] {
    const auto report = JunkFileScanner::scan({folder(root / "tree")});
    return std::to_string(report.candidates.size()) + " " + std::to_string(report.inaccessibleItemCount) + " " +
           std::to_string(report.skippedRootCount);
  });
  ::chmod((root / "tree/locked").c_str(), 0700);
  // The mode is put back before this check, which can leave the test early, so that the temporary
  // folder can still be removed.
  ASSERT_TRUE(summary);
  EXPECT_EQ(*summary, "1 1 0") << "one found, one unreadable folder, no skipped root";
}

TEST(JunkFileScanner, StopsWithoutAReportWhenCancelled) {
  const orvane::testing::TemporaryDirectory root;
  for (int i = 0; i < 20; ++i) root.write("f" + std::to_string(i) + "/.DS_Store", "x");
  std::stop_source before;
  before.request_stop();
  // A request made before the scan starts also ends in the exception and not in an empty report.
  EXPECT_THROW(JunkFileScanner::scan({folder(root.path())}, before.get_token()), platform::CancellationError);

  std::stop_source during;
  int folders = 0;
  // The root and its 20 subfolders give 21 folders to visit, so stopping at 3 lands well inside
  // the walk.
  EXPECT_THROW(JunkFileScanner::scan({folder(root.path())}, during.get_token(),
                                     [&](const JunkFileScanProgress& progress) {
                                       folders = static_cast<int>(progress.foldersVisited);
                                       if (folders == 3) during.request_stop();
                                     }),
               platform::CancellationError);
  // Still 3 means that the callback did not run again after the request, so the scan noticed it
  // before reporting another folder.
  EXPECT_EQ(folders, 3);
}

TEST(JunkFileScanner, NeverWalksOutThroughAFolderSwappedForALinkMidScan) {
  const orvane::testing::TemporaryDirectory root;
  root.write("tree/sub/deeper/.DS_Store", "x");
  // Mirrors the layout of the tree, so opening "tree/sub/deeper" by its path after the swap would
  // succeed and find this file.
  root.write("outside/deeper/.DS_Store", "outside the tree");
  root.write("outside/deeper/more/.DS_Store", "outside the tree");
  // Once "tree/sub" has been read, "sub/deeper" waits to be walked; "sub"
  // then becomes a link out of the tree.
  const auto report = JunkFileScanner::scan({folder(root / "tree")}, {}, [&](const JunkFileScanProgress& progress) {
    // The root is the first folder visited and "sub" the second. The callback runs within the
    // scan, so the swap is complete before the walk goes on.
    if (progress.foldersVisited != 2) return;
    fs::rename(root / "tree/sub", root / "moved");
    fs::create_symlink(root / "outside", root / "tree/sub");
  });
  // Not even the original junk may appear, since by now it lies in "moved", outside the scanned
  // tree.
  for (const auto& candidate : report.candidates) ADD_FAILURE() << "reported " << candidate.url.path;
  EXPECT_EQ(report.inaccessibleItemCount, 1) << "the swapped folder";
}

TEST(JunkFileScanner, FindsJunkInFoldersDeeperThanTheLongestPathTheKernelTakes) {
  const orvane::testing::TemporaryDirectory root;
  // 1,400 nested folders make a path of 4,200 bytes, more than PATH_MAX.
  int folder = ::open(root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  // Each step names just "ab" relative to the open parent, so no long path is ever handed to the
  // kernel. A failed open leaves -1, which ends the loop and trips the assertion after it.
  for (int depth = 0; depth < 1400 && folder >= 0; ++depth) {
    ::mkdirat(folder, "ab", 0700);
    // The child has to be opened before the parent is closed, because its name is resolved through
    // the parent's descriptor.
    const int next = ::openat(folder, "ab", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    folder = next;
  }
  ASSERT_GE(folder, 0);
  const int junk = ::openat(folder, ".DS_Store", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(junk, 0);
  ::close(junk);
  ::close(folder);

  // Only the short root path is passed in; the scan has to get down to the file by itself.
  const auto report = JunkFileScanner::scan({FileURL::fileURL(root.path(), true)});
  // The temporary folder cannot remove a path this long by name.
  orvane::testing::runProgram({"rm", "-rf", "--", root / "ab"});
  // Checked after the removal, so a failure here does not leave the deep tree behind.
  ASSERT_EQ(report.candidates.size(), 1u);
  EXPECT_TRUE(report.candidates[0].url.path.ends_with("/ab/ab/.DS_Store"));
  // Each "/ab" adds 3 bytes and "/.DS_Store" adds 10, so the path is 4,210 bytes longer than the
  // root and must come back uncut.
  EXPECT_EQ(report.candidates[0].url.path.size(), root.path().size() + 1400 * 3 + 10);
  EXPECT_EQ(report.inaccessibleItemCount, 0);
}
