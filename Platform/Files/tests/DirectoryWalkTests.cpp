#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Files/DirectoryWalk.hpp"
#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "TestSupport/Unprivileged.hpp"

namespace {

namespace fs = std::filesystem;
using orvane::platform::DirectoryWalk;
using orvane::platform::FileDescriptor;
using Event = DirectoryWalk::Event;
using Type = orvane::platform::DirectoryReader::EntryType;

// A name longer than most, so that a few dozen levels pass PATH_MAX.
std::string longName(int level) { return std::string(70, 'n') + std::to_string(level); }

// Makes `levels` nested folders below `root` (each holding a file "f"),
// step by step: the whole path is longer than the kernel takes at once.
// Returns the relative path of each folder.
std::vector<std::string> makeDeepTree(const std::string& root, int levels) {
  std::vector<std::string> folders;
  FileDescriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string path;
  for (int level = 0; level < levels && folder.isValid(); ++level) {
    const std::string name = longName(level);
    ::mkdirat(folder.get(), name.c_str(), 0700);
    FileDescriptor next(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FileDescriptor(::openat(next.get(), "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    path += (path.empty() ? "" : "/") + name;
    folders.push_back(path);
    folder = std::move(next);
  }
  return folders;
}

// What a walk reported, one line per event: "+path" for an item ("@" after
// a link's path, "/" after a folder's), "[path" when it entered a folder,
// "!path errno" when one could not be read, "]path" when it was done.
using Hook = std::function<void(DirectoryWalk&, const DirectoryWalk::Entry&)>;

std::vector<std::string> transcript(const std::string& root, DirectoryWalk::Options options, const Hook& hook = {}) {
  const FileDescriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::vector<std::string> lines;
  DirectoryWalk walk(folder.get(), options);
  while (const auto* entry = walk.next()) {
    const std::string path = entry->relativePath();
    switch (entry->event) {
      case Event::item: {
        // Checked on every item: the parent is open and holds it.
        const struct stat* info = walk.status();
        struct stat there {};
        EXPECT_EQ(::fstatat(entry->folderDescriptor, std::string(entry->name).c_str(), &there, AT_SYMLINK_NOFOLLOW), 0)
            << path;
        if (info) {
          EXPECT_EQ(info->st_ino, there.st_ino) << path;
        }
        EXPECT_EQ(entry->depth, static_cast<std::size_t>(std::count(path.begin(), path.end(), '/') + 1)) << path;
        lines.push_back("+" + path + (entry->type == Type::symbolicLink ? "@" : entry->type == Type::directory ? "/" : ""));
        break;
      }
      case Event::folderEntered: lines.push_back("[" + path); break;
      case Event::unreadableFolder: lines.push_back("!" + path + " " + std::to_string(entry->error)); break;
      case Event::folderDone: lines.push_back("]" + path); break;
    }
    if (hook) hook(walk, *entry);
  }
  return lines;
}

std::vector<std::string> itemsOf(const std::vector<std::string>& lines) {
  std::vector<std::string> items;
  for (const auto& line : lines)
    if (line.starts_with('+')) items.push_back(line.substr(1));
  std::sort(items.begin(), items.end());
  return items;
}

// Depth first: whatever lies below an item comes right after it, before
// anything else.
void expectEachFolderRightBeforeItsContents(const std::vector<std::string>& lines) {
  std::vector<std::string> items;
  for (const auto& line : lines)
    if (line.starts_with('+')) items.push_back(line.substr(1, line.find_last_not_of("@/")));
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string prefix = items[i] + "/";
    std::size_t j = i + 1;
    while (j < items.size() && items[j].starts_with(prefix)) ++j;
    for (std::size_t k = j; k < items.size(); ++k)
      EXPECT_FALSE(items[k].starts_with(prefix)) << items[k] << " apart from " << items[i];
  }
}

}  // namespace

TEST(DirectoryWalk, ReportsEveryItemOnceDepthFirstAndNeverFollowsALink) {
  struct Case {
    const char* what;
    std::function<void(const orvane::testing::TemporaryDirectory&)> make;
    std::vector<std::string> items;
  };
  const std::vector<Case> cases{
      {"links to folders and files, dangling and leading out",
       [](const auto& root) {
         root.write("dir/file", "x");
         root.write("dir/sub/deep", "x");
         fs::create_directory_symlink("dir", root / "link-to-dir");
         fs::create_symlink("dir/file", root / "link-to-file");
         fs::create_symlink("missing", root / "dangling");
         fs::create_directory_symlink("/", root / "dir/out");
       },
       {"dangling@", "dir/", "dir/file", "dir/out@", "dir/sub/", "dir/sub/deep", "link-to-dir@", "link-to-file@"}},
      {"names with a newline, bytes that are no UTF-8, hidden ones",
       [](const auto& root) {
         root.write("new\nline/inner", "x");
         root.write("\xff\xfe latin/\x80", "x");
         root.write(".hidden/.x", "x");
       },
       {".hidden/", ".hidden/.x", "\xff\xfe latin/", "\xff\xfe latin/\x80", "new\nline/", "new\nline/inner"}},
      {"empty folders", [](const auto& root) { fs::create_directories(root / "a/b/c"); }, {"a/", "a/b/", "a/b/c/"}},
  };
  for (const auto& c : cases) {
    const orvane::testing::TemporaryDirectory root;
    c.make(root);
    auto expected = c.items;
    std::sort(expected.begin(), expected.end());
    for (const bool reportsFolders : {false, true}) {
      const auto lines = transcript(root.path(), {.reportsFolders = reportsFolders});
      EXPECT_EQ(itemsOf(lines), expected) << c.what;
      expectEachFolderRightBeforeItsContents(lines);
    }
  }
}

TEST(DirectoryWalk, PassesOverItemsThatVanishAfterTheListingAndWalksOn) {
  const orvane::testing::TemporaryDirectory root;
  for (int i = 0; i < 20; ++i) root.write("gone" + std::to_string(i), "x");
  root.write("keep", "x");
  root.write("sub/inner", "x");
  // The root is read whole before its first item comes: whatever that item
  // is, the other "gone" files vanish after the listing.
  std::string first;
  const auto lines = transcript(root.path(), {.statusOfEach = true}, [&](DirectoryWalk&, const auto& entry) {
    if (!first.empty()) return;
    first = entry.relativePath();
    for (int i = 0; i < 20; ++i) fs::remove(root / ("gone" + std::to_string(i)));
  });
  std::vector<std::string> expected{"keep", "sub/", "sub/inner"};
  if (first.starts_with("gone")) expected.insert(expected.begin(), first);
  EXPECT_EQ(itemsOf(lines), expected);
}

TEST(DirectoryWalk, WalksTreesDeeperThanItHoldsOpenAndThanTheKernelTakesAtOnce) {
  const orvane::testing::TemporaryDirectory root;
  const auto folders = makeDeepTree(root.path(), 70);
  ASSERT_EQ(folders.size(), 70u);
  ASSERT_GT(folders.back().size(), static_cast<std::size_t>(PATH_MAX));
  std::vector<std::string> expected;
  for (const auto& folder : folders) {
    expected.push_back(folder + "/");
    expected.push_back(folder + "/f");
  }
  std::sort(expected.begin(), expected.end());
  const auto lines = transcript(root.path(), {.statusOfEach = true, .reportsFolders = true});
  EXPECT_EQ(itemsOf(lines), expected);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with('!'); }), 0);
  // Post-order: each folder is done right after the last thing below it,
  // and the walk ends with the root.
  EXPECT_EQ(lines.back(), "]");
  for (const auto& folder : folders) {
    const auto done = std::find(lines.begin(), lines.end(), "]" + folder);
    ASSERT_NE(done, lines.end()) << folder;
    for (auto later = done + 1; later != lines.end(); ++later)
      EXPECT_FALSE(later->starts_with("+" + folder + "/")) << *later;
  }

  // Deleting while walking, each folder once done: nothing is left, however deep.
  transcript(root.path(), {.statusOfEach = true, .reportsFolders = true}, [](DirectoryWalk& walk, const auto& entry) {
    if (entry.event == Event::item && !S_ISDIR(walk.status()->st_mode)) {
      EXPECT_EQ(::unlinkat(entry.folderDescriptor, std::string(entry.name).c_str(), 0), 0);
    }
    if (entry.event == Event::folderDone && !entry.name.empty()) {
      EXPECT_EQ(::unlinkat(entry.folderDescriptor, std::string(entry.name).c_str(), AT_REMOVEDIR), 0)
          << entry.relativePath();
    }
  });
  EXPECT_TRUE(fs::is_empty(root.path()));
}

TEST(DirectoryWalk, SkipsWhatItIsToldToAndWhatWasSwappedMidWalk) {
  // tree: a/1, a/b/2, c/d/3, keep/4
  const auto make = [](const orvane::testing::TemporaryDirectory& root) {
    root.write("outside/secret/5", "x");
    root.write("tree/a/1", "x");
    root.write("tree/a/b/2", "x");
    root.write("tree/c/d/3", "x");
    root.write("tree/keep/4", "x");
  };
  struct Case {
    const char* what;
    std::function<void(const orvane::testing::TemporaryDirectory&, DirectoryWalk&, const DirectoryWalk::Entry&)> hook;
    std::vector<std::string> items;
    std::vector<std::string> unreadable;
  };
  const auto swapForLink = [](const orvane::testing::TemporaryDirectory& root, const std::string& folder) {
    fs::rename(root / ("tree/" + folder), root / "moved");
    fs::create_directory_symlink(root / "outside", root / ("tree/" + folder));
  };
  const std::vector<Case> cases{
      {"skip a folder's descendants",
       [](const auto&, DirectoryWalk& walk, const auto& entry) {
         if (entry.event == Event::item && entry.relativePath() == "a") walk.skipDescendants();
       },
       {"a/", "c/", "c/d/", "c/d/3", "keep/", "keep/4"},
       {}},
      {"a folder swapped for a link after it was listed",
       [&](const auto& root, DirectoryWalk&, const auto& entry) {
         if (entry.event == Event::item && entry.relativePath() == "c") swapForLink(root, "c");
       },
       {"a/", "a/1", "a/b/", "a/b/2", "c/", "keep/", "keep/4"},
       {"c"}},
      {"a folder on the way swapped for a link after it was entered",
       [&](const auto& root, DirectoryWalk&, const auto& entry) {
         if (entry.event == Event::folderEntered && entry.relativePath() == "c") swapForLink(root, "c");
       },
       {"a/", "a/1", "a/b/", "a/b/2", "c/", "c/d/", "keep/", "keep/4"},
       {"c/d"}},
  };
  for (const auto& c : cases) {
    const orvane::testing::TemporaryDirectory root;
    make(root);
    std::vector<std::string> unreadable;
    const auto lines = transcript(root / "tree", {.reportsFolders = true}, [&](DirectoryWalk& walk, const auto& entry) {
      if (entry.event == Event::unreadableFolder) {
        unreadable.push_back(entry.relativePath());
        EXPECT_EQ(entry.error, ELOOP) << c.what;
      }
      c.hook(root, walk, entry);
    });
    EXPECT_EQ(itemsOf(lines), c.items) << c.what;
    EXPECT_EQ(unreadable, c.unreadable) << c.what;
  }
}

TEST(DirectoryWalk, DoesNotReadOnInAFolderReplacedWhileTheWalkWasBelowIt) {
  // Deeper than the walk holds open: the folder at level 40 is closed while
  // the walk is below it, then replaced by another with the same names.
  const orvane::testing::TemporaryDirectory root;
  const auto folders = makeDeepTree(root.path(), 45);
  const std::string replaced = folders[40];
  std::set<ino_t> intruders;
  bool swapped = false;
  std::vector<std::string> unreadable;
  transcript(root.path(), {.statusOfEach = true, .reportsFolders = true}, [&](DirectoryWalk& walk, const auto& entry) {
    if (entry.event == Event::unreadableFolder) unreadable.push_back(entry.relativePath() + " " + std::to_string(entry.error));
    if (entry.event == Event::item && intruders.contains(walk.status()->st_ino))
      ADD_FAILURE() << "read in the replacement: " << entry.relativePath();
    if (swapped || entry.event != Event::folderEntered || entry.relativePath() != folders[42]) return;
    swapped = true;
    const FileDescriptor top(::open(root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const FileDescriptor parent(orvane::platform::openBeneath(top.get(), folders[39], O_RDONLY | O_DIRECTORY, false));
    ASSERT_EQ(::renameat(parent.get(), longName(40).c_str(), top.get(), "gone"), 0);
    ASSERT_EQ(::mkdirat(parent.get(), longName(40).c_str(), 0700), 0);
    const FileDescriptor intruder(::openat(parent.get(), longName(40).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ::mkdirat(intruder.get(), longName(41).c_str(), 0700);
    FileDescriptor file(::openat(intruder.get(), "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    struct stat info {};
    ::fstat(file.get(), &info);
    intruders.insert(info.st_ino);
    ::fstatat(intruder.get(), longName(41).c_str(), &info, 0);
    intruders.insert(info.st_ino);
  });
  ASSERT_TRUE(swapped);
  // Below the replaced folder nothing opens any more by its path; the
  // replaced folder itself is not taken up again.
  EXPECT_NE(std::find(unreadable.begin(), unreadable.end(), replaced + " " + std::to_string(ENOENT)), unreadable.end());
  // The temporary folder cannot remove paths this long by name.
  orvane::testing::runProgram({"rm", "-rf", "--", root / longName(0), root / "gone"});
}

TEST(DirectoryWalk, ReportsUnreadableFoldersAndWalksOn) {
  const orvane::testing::TemporaryDirectory root;
  root.write("locked/inside", "x");
  root.write("open/inside", "x");
  ASSERT_EQ(::chmod((root / "locked").c_str(), 0), 0);
  // Root reads every folder, so the walk runs as nobody in a child process.
  for (const auto& path : {root.path(), root / "open"}) ::chmod(path.c_str(), 0755);
  const auto said = orvane::testing::runUnprivileged([&] {
    std::string summary;
    for (const bool reportsFolders : {false, true}) {
      for (const auto& line : transcript(root.path(), {.reportsFolders = reportsFolders}))
        if (!line.starts_with('[') && !line.starts_with(']')) summary += line + ";";
      summary += "|";
    }
    return summary;
  });
  ::chmod((root / "locked").c_str(), 0700);
  ASSERT_TRUE(said);
  const std::string& summary = *said;
  // Order within a folder is the file system's: compare the items as sets.
  std::vector<std::string> runs;
  for (std::size_t start = 0, bar; (bar = summary.find('|', start)) != std::string::npos; start = bar + 1) {
    std::vector<std::string> lines;
    for (std::size_t at = start, semi; (semi = summary.find(';', at)) < bar; at = semi + 1)
      lines.push_back(summary.substr(at, semi - at));
    std::sort(lines.begin(), lines.end());
    std::string joined;
    for (const auto& line : lines) joined += line + ";";
    runs.push_back(joined);
  }
  EXPECT_EQ(runs, (std::vector<std::string>{"+locked/;+open/;+open/inside;",
                                            "!locked " + std::to_string(EACCES) + ";+locked/;+open/;+open/inside;"}));
}

namespace {

// Each item a walk with statuses reported, with the status it gave: the
// type bits, size, links and inode.
std::vector<std::string> statusTranscript(const std::string& root, orvane::platform::WalkHelper* helper) {
  const FileDescriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::vector<std::string> lines;
  DirectoryWalk walk(folder.get(), {.statusOfEach = true, .helper = helper, .reportsFolders = true});
  while (const auto* entry = walk.next()) {
    std::string line = std::to_string(static_cast<int>(entry->event)) + " " + entry->relativePath();
    if (entry->event == Event::item) {
      const struct stat& info = *walk.status();
      line += " " + std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
              std::to_string(info.st_nlink) + " " + std::to_string(info.st_ino);
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

TEST(DirectoryWalk, AHelperReadsTheSameStatusesAndNeverHoldsTheWalkUp) {
  // Folders long enough to be shared with a helper (one longer than what is
  // read ahead at once, with folders among its files), and one too small.
  const orvane::testing::TemporaryDirectory root;
  for (int i = 0; i < 900; ++i) root.write("big/f" + std::to_string(i), std::string(static_cast<std::size_t>(i), 'x'));
  for (int i = 0; i < 3; ++i) fs::create_directory(root / ("big/d" + std::to_string(i)));
  for (int i = 0; i < 80; ++i) fs::create_symlink("f" + std::to_string(i), root / ("big/l" + std::to_string(i)));
  fs::create_hard_link(root / "big/f7", root / "big/hard");
  for (int i = 0; i < 100; ++i) root.write("big/d1/g" + std::to_string(i), "yy");
  root.write("small/one", "z");
  const auto alone = statusTranscript(root.path(), nullptr);
  ASSERT_EQ(std::count_if(alone.begin(), alone.end(), [](const auto& line) { return line.starts_with("0 "); }),
            1 + 900 + 3 + 80 + 1 + 100 + 2);

  orvane::platform::WalkHelper idle;  // nobody serves it: the walk reads everything itself
  EXPECT_EQ(statusTranscript(root.path(), &idle), alone);

  orvane::platform::WalkHelper helper;
  std::thread serving([&] { helper.serve(); });
  for (int round = 0; round < 5; ++round) EXPECT_EQ(statusTranscript(root.path(), &helper), alone) << round;
  helper.close();
  serving.join();
  EXPECT_EQ(statusTranscript(root.path(), &helper), alone);  // closed: read alone again

  orvane::platform::WalkHelper ownThreads(2);  // lent none: it starts its own for the big folder
  for (int round = 0; round < 3; ++round) EXPECT_EQ(statusTranscript(root.path(), &ownThreads), alone) << round;
}

TEST(WalkHelper, RunsHandedWorkOnItsOwnThreadOrGivesItBackUnbegun) {
  orvane::platform::WalkHelper helper;
  EXPECT_FALSE(helper.hand([] { ADD_FAILURE() << "ran without a serving thread"; }));

  std::promise<std::thread::id> served;
  std::thread serving([&] {
    served.set_value(std::this_thread::get_id());
    helper.serve();
  });
  const std::thread::id servingThread = served.get_future().get();
  // Handed work runs on the serving thread; once begun, reclaim() waits for
  // its end.
  std::atomic<bool> ran{false};
  std::promise<void> begun;
  while (!helper.hand([&] {
    EXPECT_EQ(std::this_thread::get_id(), servingThread);
    begun.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ran = true;
  })) {
    std::this_thread::yield();  // until the thread has begun serving
  }
  begun.get_future().wait();
  helper.reclaim();
  EXPECT_TRUE(ran);

  // Once reclaim() returns, handed work has either ended or never runs:
  // whichever it was, it does not run later.
  for (int i = 0; i < 50; ++i) {
    std::atomic<int> runs{0};
    if (!helper.hand([&] { ++runs; })) continue;
    helper.reclaim();
    const int seen = runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(runs, seen);
  }
  helper.close();
  serving.join();
  EXPECT_FALSE(helper.hand([] {}));
}

TEST(WalkHelper, StartsItsOwnThreadsOnceForManyEntriesAndEachRunsAWorkOnce) {
  orvane::platform::WalkHelper helper(2);
  EXPECT_FALSE(helper.hand([] { ADD_FAILURE() << "a short share started threads"; }));
  std::set<std::thread::id> everyThread;
  for (int round = 0; round < 3; ++round) {
    std::mutex mutex;
    std::multiset<std::thread::id> ran;
    ASSERT_TRUE(helper.hand(
        [&] {
          const std::lock_guard lock(mutex);
          ran.insert(std::this_thread::get_id());
        },
        true));
    // Both threads take the work, each once, however long it is offered.
    for (int wait = 0; wait < 5000; ++wait) {
      {
        const std::lock_guard lock(mutex);
        if (ran.size() >= 2) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    helper.reclaim();
    const std::set<std::thread::id> distinct(ran.begin(), ran.end());
    EXPECT_EQ(ran.size(), 2u) << round;
    EXPECT_EQ(distinct.size(), 2u) << round;
    EXPECT_EQ(distinct.count(std::this_thread::get_id()), 0u);
    everyThread.insert(distinct.begin(), distinct.end());
  }
  EXPECT_EQ(everyThread.size(), 2u);  // started once, not per share
  helper.close();
  EXPECT_FALSE(helper.hand([] {}, true));
}
