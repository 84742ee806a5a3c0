/*
 * Runs archive extraction through ArchiveService with an engine whose unpacking each test supplies
 * as a function that fills the staging folder. The Extraction struct holds one job: it writes an
 * archive file beside the destination, runs the service with the chosen policy and answer, and
 * records the names asked about and the phases reported. Tests set its fields first, then call run
 * for the published name or failure for the error. Cases that need their own budget or callbacks
 * build a service directly on the same engine. Folder manifests taken before and after show that a
 * failed job changed nothing.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "Archives/ArchiveService.hpp"
#include "Archives/ArchiveServiceError.hpp"
#include "Archives/tests/FakeArchiveEngine.hpp"
#include "Platform/Process/Task.hpp"
#include "TestSupport/FolderManifest.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane;
using namespace std::chrono_literals;
using orvane::platform::FileURL;
using orvane::testing::FakeArchiveEngine;
using orvane::testing::folderManifest;
using orvane::testing::TemporaryDirectory;
namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, so a test can name a nested file in one call.
void write(const std::string& path, const std::string& content = "x") {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Unpacks the given files (relative paths) into the staging folder.
FakeArchiveEngine::Unpacking unpacking(std::vector<std::string> names) {
  // The names are captured by value because the function runs long after this call has returned.
  return [names](const FileURL& into, const ArchiveEngine::ProgressHandler& progress, std::stop_token) {
    for (const std::string& name : names) write(into.path + "/" + name);
    // These two values come back as running phases, scaled when the service makes two passes.
    progress(0.5);
    progress(1);
  };
}

// Builds `depth` nested folders with long names below `folder`, deeper than
// one path can name, and returns the deepest one open.
int openDeepFolder(const std::string& folder, int depth) {
  // Each level is made and opened relative to the descriptor of the one above, so no call ever
  // needs the full path, which would be too long. The caller owns the returned descriptor and
  // closes it; -1 means a level could not be opened.
  int at = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < depth && at >= 0; ++i) {
    // 200 characters stay below the usual limit of 255 for one name. With 24 levels the path grows
    // by 24 * 201 = 4824 bytes, beyond the 4096 that Linux allows for a path.
    const std::string name(200, static_cast<char>('a' + i % 26));
    ::mkdirat(at, name.c_str(), 0755);
    // Opened before the parent is closed, as the lookup starts from the parent. If it fails, at
    // becomes -1 and the loop condition ends the descent.
    const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    at = next;
  }
  return at;
}

// One extraction job with its settings and what it observed. By default the policy asks about a
// taken name and the answer is to keep both, so a collision is recorded in asked and leads to a
// numbered name. root comes first because destination is built from it.
struct Extraction {
  TemporaryDirectory root;
  std::string destination = root / "destination";
  std::shared_ptr<FakeArchiveEngine> engine = std::make_shared<FakeArchiveEngine>();
  ArchiveCollisionPolicy policy = ArchiveCollisionPolicy::ask;
  bool wrap = false;
  std::optional<std::string> password;
  std::vector<std::string> asked;
  ArchiveCollisionPolicy answer = ArchiveCollisionPolicy::keepBoth;
  std::mutex phasesLock;
  std::vector<ArchiveJobPhase> phases;

  Extraction() { fs::create_directories(destination); }

  // Writes the archive beside the destination, not in it, so the destination holds only what the
  // service puts there. The content is no real archive, as only the engine would read it. Returns
  // the path of the published item relative to the destination, such as "docs".
  std::string run(const std::string& archiveName, std::stop_token stop = {}) {
    const std::string archive = root.write(archiveName, "archive bytes");
    const ArchiveService service(engine, platform::FileAccessCoordinator());
    const ArchiveExtractionRequest request{FileURL::fileURL(archive), FileURL::fileURL(destination, true), policy, wrap,
                                           password};
    const ArchiveExtractionResult result = service.extract(
        request,
        [&](const std::string& name) {
          // Recording the name lets a test check both that the question was put and which name it
          // was about.
          asked.push_back(name);
          return answer;
        },
        [&](const ArchiveJobPhase& phase) {
          // Covers the writes while the job runs; the tests read phases only after run has
          // returned.
          std::lock_guard guard(phasesLock);
          phases.push_back(phase);
        },
        stop);
    EXPECT_EQ(result.publishedURLs.size(), 1u);
    return fs::path(result.publishedURLs.front().path).lexically_relative(destination);
  }

  // Catches ArchiveServiceError only. A platform::CancellationError is expected through
  // EXPECT_THROW on run instead, so the two ways a cancelled job can end stay apart.
  ArchiveServiceError failure(const std::string& archiveName, std::stop_token stop = {}) {
    try {
      run(archiveName, stop);
    } catch (const ArchiveServiceError& error) {
      return error;
    }
    ADD_FAILURE() << "the extraction did not fail";
    return ArchiveServiceError::cancelled();
  }

  // Looks at the top level of the destination, where staging folders appear under this prefix
  // while a job runs.
  bool leftNoStagingFolder() const {
    for (const auto& entry : fs::directory_iterator(destination))
      if (entry.path().filename().string().starts_with(".orvane-archive-")) return false;
    return true;
  }
};

}  // namespace

TEST(Extraction, PublishesASingleItemUnderItsOwnNameAndSeveralInAFolderNamedAfterTheArchive) {
  {
    Extraction job;
    // Two files but one top-level item, docs, so it is published under its own name and not under
    // "docs-2024".
    job.engine->unpack = unpacking({"docs/a.txt", "docs/b.txt"});
    EXPECT_EQ(job.run("docs-2024.zip"), "docs");
    EXPECT_TRUE(fs::exists(job.destination + "/docs/b.txt"));
    // Unlike compression, extraction inspects before the engine runs, since the archive already
    // exists.
    EXPECT_EQ(job.phases, (std::vector<ArchiveJobPhase>{ArchiveJobPhase::preparing(), ArchiveJobPhase::inspecting(),
                                                        ArchiveJobPhase::running(0.5), ArchiveJobPhase::running(1),
                                                        ArchiveJobPhase::publishing()}));
    EXPECT_TRUE(job.leftNoStagingFolder());
  }
  {
    Extraction job;
    // Wrapping adds the folder named after the archive even around a single item, which gives
    // docs-2024/docs/a.txt.
    job.wrap = true;
    job.engine->unpack = unpacking({"docs/a.txt"});
    EXPECT_EQ(job.run("docs-2024.zip"), "docs-2024");
    EXPECT_TRUE(fs::exists(job.destination + "/docs-2024/docs/a.txt"));
  }
  {
    // Set-user and set-group bits do not survive; shared data within the item does.
    Extraction job;
    job.engine->unpack = [](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token) {
      write(into.path + "/docs/bin/tool");
      ::chmod((into.path + "/docs/bin/tool").c_str(), 06755);
      ::chmod((into.path + "/docs/bin").c_str(), 02755);
      fs::create_hard_link(into.path + "/docs/bin/tool", into.path + "/docs/tool-too");
    };
    EXPECT_EQ(job.run("docs.zip"), "docs");
    // permissions() includes the set-user and set-group bits, so equality with 0755 shows that
    // 06755 lost both and kept the rest.
    EXPECT_EQ(fs::status(job.destination + "/docs/bin/tool").permissions(), static_cast<fs::perms>(0755));
    EXPECT_EQ(fs::status(job.destination + "/docs/bin").permissions(), static_cast<fs::perms>(0755));
    // Two names for one file, both inside docs: the link count of 2 shows that they were not split
    // into copies.
    EXPECT_EQ(fs::hard_link_count(job.destination + "/docs/tool-too"), 2u);
  }
  {
    // Links that stay inside the single item it publishes are its own.
    Extraction job;
    job.engine->unpack = [](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token) {
      write(into.path + "/docs/sub/a.txt");
      // chained leads to ../l, which is docs/l, and from there to sub/a.txt. up leads to docs
      // itself, so sub/up/l reaches the same file. is_regular_file follows links, so both checks
      // below need the whole chain to hold after publishing.
      fs::create_symlink("sub/a.txt", into.path + "/docs/l");
      fs::create_symlink("../l", into.path + "/docs/sub/chained");
      fs::create_symlink("..", into.path + "/docs/sub/up");
    };
    EXPECT_EQ(job.run("docs.zip"), "docs");
    EXPECT_TRUE(fs::is_regular_file(job.destination + "/docs/sub/chained"));
    EXPECT_TRUE(fs::is_regular_file(job.destination + "/docs/sub/up/l"));
  }
  {
    Extraction job;
    // Three top-level items call for a folder named "photos", which is already taken. The default
    // answer, keepBoth, makes it "photos 2", and the question is put exactly once.
    job.engine->unpack = unpacking({"a.jpg", "b.jpg", "c.jpg"});
    job.root.write("destination/photos/old.jpg", "old");
    EXPECT_EQ(job.run("photos.zip"), "photos 2");
    EXPECT_EQ(job.asked, std::vector<std::string>{"photos"});
  }
}

// A compressed tar, named by a shorthand or by ".tar." and its stream, shares
// its progress between two passes; a bare stream that held a tar goes on to
// unpack it; any other archive stops at what it held.
TEST(Extraction, ACompressedTarUnpacksInTwoPassesAndOtherArchivesInOne) {
  // firstProgress is what the engine's first report of 0.5 becomes: 0.25 when two passes are known
  // from the name and each gets half of the scale, otherwise 0.5.
  struct Case {
    const char* name;
    int passes;
    double firstProgress;
    const char* published;
  };
  // The mixed-case names show that case is ignored. A bare stream such as x.gz starts at 0.5
  // although it takes two passes, because its name does not tell that a tar is inside. In
  // x.tar.zip the last extension decides, so it is unpacked once.
  const Case cases[] = {
      {"x.tgz", 2, 0.25, "x"},      {"x.TBZ", 2, 0.25, "x"},      {"x.tbz2", 2, 0.25, "x"},
      {"x.txz", 2, 0.25, "x"},      {"x.tzst", 2, 0.25, "x"},     {"x.tar.gz", 2, 0.25, "x"},
      {"x.Tar.Bz2", 2, 0.25, "x"},  {"x.tar.xz", 2, 0.25, "x"},   {"x.tar.zst", 2, 0.25, "x"},
      {"x.tar.lz4", 2, 0.25, "x"},  {"x.tar.lzma", 2, 0.25, "x"}, {"x.tar.br", 2, 0.25, "x"},
      {"x.gz", 2, 0.5, "x"},        {"x.bz2", 2, 0.5, "x"},       {"x.XZ", 2, 0.5, "x"},
      {"x.zst", 2, 0.5, "x"},       {"x.lz4", 2, 0.5, "x"},       {"x.lzma", 2, 0.5, "x"},
      {"x.br", 2, 0.5, "x"},        {"x.zip", 1, 0.5, "inner.tar"}, {"x.7z", 1, 0.5, "inner.tar"},
      {"x.rar", 1, 0.5, "inner.tar"}, {"x.tar", 1, 0.5, "inner.tar"}, {"x.iso", 1, 0.5, "inner.tar"},
      {"x.cbz", 1, 0.5, "inner.tar"}, {"x.tar.zip", 1, 0.5, "inner.tar"},
  };
  for (const Case& c : cases) {
    Extraction job;
    // pass lives inside the function object and counts its calls, so each job needs a new one. The
    // first call leaves a lone inner.tar, the next leaves two files. One pass therefore publishes
    // "inner.tar" under its own name, while two passes publish a folder named "x".
    job.engine->unpack = [pass = 0](const FileURL& into, const ArchiveEngine::ProgressHandler& progress,
                                    std::stop_token) mutable {
      for (const char* name : pass++ == 0 ? std::vector<const char*>{"inner.tar"} : std::vector{"a.txt", "b.txt"})
        write(into.path + "/" + name);
      progress(0.5);
    };
    EXPECT_EQ(job.run(c.name), c.published) << c.name;
    EXPECT_EQ(job.engine->extractions, c.passes) << c.name;
    // Ends the test here if there are too few phases, as the next check reads index 2, the first
    // report after preparing and inspecting.
    ASSERT_GE(job.phases.size(), 3u) << c.name;
    EXPECT_EQ(job.phases[2], ArchiveJobPhase::running(c.firstProgress)) << c.name;
  }
}

TEST(Extraction, MergesWhenTheUserSaysSoButNeverAFolderIntoAFile) {
  Extraction job;
  job.engine->unpack = unpacking({"a.jpg", "b.jpg"});
  job.answer = ArchiveCollisionPolicy::merge;
  job.root.write("destination/photos/a.jpg", "old");
  EXPECT_EQ(job.run("photos.zip"), "photos");
  // The folder already holds an a.jpg, so the incoming one gets a number inside the merged folder
  // instead of replacing it.
  EXPECT_TRUE(fs::exists(job.destination + "/photos/a 2.jpg"));

  Extraction onFile;
  onFile.engine->unpack = unpacking({"a.jpg", "b.jpg"});
  onFile.answer = ArchiveCollisionPolicy::merge;
  // The taken name belongs to a file here, so the merge answer cannot be followed and the result
  // gets a numbered name, as with keepBoth.
  onFile.root.write("destination/photos", "a file");
  EXPECT_EQ(onFile.run("photos.zip"), "photos 2");
}

TEST(Extraction, RefusesCheaplyBeforeWritingAnything) {
  struct Case {
    const char* name;
    ArchiveInspection inspection;
    std::optional<std::string> password;
    ArchiveServiceError::Kind failure;
  };
  // Each inspection gives the entry count, the size in bytes and whether the archive is encrypted.
  // 500'001 is one above the limit, and 2 to the power of 60 bytes is more than a disk holds; the
  // shift needs the 64-bit type, as an int is too narrow.
  const Case cases[] = {
      {"encrypted, no password", {3, 10, true}, std::nullopt, ArchiveServiceError::Kind::passwordRequired},
      {"too many entries", {500'001, 10, false}, std::nullopt, ArchiveServiceError::Kind::tooManyEntries},
      {"too large for the disk", {1, std::int64_t{1} << 60, false}, std::nullopt,
       ArchiveServiceError::Kind::insufficientDiskSpace},
  };
  for (const Case& c : cases) {
    Extraction job;
    job.engine->inspection = c.inspection;
    job.password = c.password;
    EXPECT_EQ(job.failure("a.zip").kind(), c.failure) << c.name;
    // The engine was never asked to unpack, so the refusal came from the inspection alone.
    EXPECT_EQ(job.engine->extractions, 0) << c.name;
    EXPECT_TRUE(fs::is_empty(job.destination)) << c.name;
  }
  Extraction tooMany;
  // The table compares kinds only; this case also checks that the error carries the count.
  tooMany.engine->inspection = {500'001, 10, false};
  EXPECT_EQ(tooMany.failure("a.zip"), ArchiveServiceError::tooManyEntries(500'001));

  // The limits themselves pass, and an empty password counts as given.
  Extraction atLimits;
  atLimits.engine->inspection = {500'000, 10, true};
  atLimits.password = "";
  atLimits.engine->unpack = unpacking({"a.txt"});
  EXPECT_EQ(atLimits.run("a.zip"), "a.txt");
}

TEST(Extraction, AFailedOrRefusedJobLeavesNoTrace) {
  struct Case {
    const char* name;
    FakeArchiveEngine::Unpacking unpack;
    ArchiveServiceError::Kind failure;
  };
  const Case cases[] = {
      {"expands past the budget",
       [](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token) {
         // 3 MiB against the budget floor of 1 MiB set for the service below.
         write(into.path + "/docs/big", std::string(3 << 20, 'z'));
       },
       ArchiveServiceError::Kind::extractedDataTooLarge},
      {"links out",
       [](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token) {
         write(into.path + "/docs/a.txt");
         // The extracted folder lies two levels below the destination. From docs the first step up
         // reaches that folder, the second its parent and the third the destination, so the link
         // names a file beside the user's own.
         fs::create_symlink("../../../outside", into.path + "/docs/l");
       },
       ArchiveServiceError::Kind::unsafeArchiveContent},
      {"a single link published on its own",
       [](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token) {
         // The target stays inside the staging folder, but the link is itself the item to publish,
         // and once moved "." would mean the destination.
         fs::create_symlink(".", into.path + "/l");
       },
       ArchiveServiceError::Kind::unsafeArchiveContent},
      {"a single folder linking beside itself",
       [](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token) {
         write(into.path + "/docs/a.txt");
         // Resolves to a place inside the extracted folder but outside docs. Only docs is
         // published, so afterwards the link would point at whatever lies beside it in the
         // destination.
         fs::create_symlink("../neighbour", into.path + "/docs/l");
       },
       ArchiveServiceError::Kind::unsafeArchiveContent},
      {"a single folder linking up out of itself and back in, which a free numbered name would redirect",
       [](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token) {
         write(into.path + "/docs/sub/a.txt");
         // The link does come back to docs/sub/a.txt, but by way of the name docs. Published as
         // "docs 2", it would lead into the other docs.
         fs::create_symlink("../../docs/sub/a.txt", into.path + "/docs/sub/l");
       },
       ArchiveServiceError::Kind::unsafeArchiveContent},
      {"links out through a link to a folder inside, each harmless on its own",
       [](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token) {
         write(into.path + "/docs/s/a.txt");
         // up resolves to docs, so s/up/.. is the folder above docs. Read as plain text the same
         // target would shorten to s, so the check has to follow each link in turn.
         fs::create_symlink("..", into.path + "/docs/s/up");
         fs::create_symlink("s/up/..", into.path + "/docs/l");
       },
       ArchiveServiceError::Kind::unsafeArchiveContent},
      {"links out from deeper than one path can name",
       [](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token) {
         // A second top-level item makes the extracted folder as a whole the thing to publish, so
         // that folder is the boundary the links must not cross.
         write(into.path + "/a.txt");
         const int depth = 24;
         const int deep = openDeepFolder(into.path, depth);
         ASSERT_GE(deep, 0);
         // up climbs back to the extracted folder itself; l goes one step further.
         std::string climb;
         // One step more than depth: s lies below the deepest folder, so 25 steps lead from s back
         // to the extracted folder.
         for (int i = 0; i <= depth; ++i) climb += "../";
         ::mkdirat(deep, "s", 0755);
         ::symlinkat(climb.c_str(), deep, "s/up");
         ::symlinkat("s/up/..", deep, "l");
         ::close(deep);
       },
       ArchiveServiceError::Kind::unsafeArchiveContent},
      {"a hard link sharing its data with a file outside",
       [](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token) {
         write(into.path + "/docs/a.txt");
         // Three steps up from the extracted folder is the root, where the archive lies outside
         // the destination. Both names share one file, so writing to the published one would
         // change the archive.
         fs::create_hard_link(into.path + "/../../../a.zip", into.path + "/docs/linked");
       },
       ArchiveServiceError::Kind::unsafeArchiveContent},
      {"a FIFO in a single folder",
       [](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token) {
         write(into.path + "/docs/a.txt");
         // ASSERT macros return from the enclosing function, which must therefore return void.
         // Here that ends only this unpacking, not the test.
         ASSERT_EQ(::mkfifo((into.path + "/docs/pipe").c_str(), 0644), 0);
       },
       ArchiveServiceError::Kind::unsafeArchiveContent},
      {"a socket",
       [](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token) {
         write(into.path + "/docs/a.txt");
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string socketPath = into.path + "/docs/sock";
         // sun_path is a short fixed array, so the path has to fit. Strictly less leaves room for
         // the final zero, which the zero-initialised address supplies.
         ASSERT_LT(socketPath.size(), sizeof address.sun_path);
         socketPath.copy(address.sun_path, socketPath.size());
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         // Binding creates the socket's entry in the folder, and the entry stays there once the
         // descriptor is closed.
         ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       ArchiveServiceError::Kind::unsafeArchiveContent},
      {"expands past the budget and links out: the budget speaks first",
       [](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token) {
         // The link's folder sorts before the big file's, so a walk in name order would meet the
         // link first; the budget error is still the one expected.
         fs::create_directories(into.path + "/a");
         fs::create_symlink("/etc/passwd", into.path + "/a/l");
         write(into.path + "/z/big", std::string(3 << 20, 'z'));
       },
       ArchiveServiceError::Kind::extractedDataTooLarge},
      {"nothing", [](const FileURL&, const ArchiveEngine::ProgressHandler&, std::stop_token) {},
       ArchiveServiceError::Kind::nothingExtracted},
      {"the engine fails",
       [](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token) {
         // A file left before the throw, so the clean-up after an engine failure has something to
         // remove.
         write(into.path + "/partial");
         throw ArchiveServiceError::engineFailure(2, "ERROR: Data Error");
       },
       ArchiveServiceError::Kind::engineFailure},
  };
  for (const Case& c : cases) {
    Extraction job;
    job.root.write("destination/existing.txt", "mine");
    const std::string archive = job.root.write("a.zip", "bytes");
    // Taken after both files are written and over the whole root, so it also notices changes to
    // the archive or beside the destination.
    const std::string before = folderManifest(job.root.path());
    job.engine->unpack = c.unpack;
    // Built here because run uses the default budget. The floor is 1 MiB and the slack 0, which
    // lets 3 MiB of output go over it.
    ArchiveService budgeted(job.engine, platform::FileAccessCoordinator(), 1 << 20, 0);
    try {
      budgeted.extract({FileURL::fileURL(archive), FileURL::fileURL(job.destination, true),
                        ArchiveCollisionPolicy::keepBoth, false, std::nullopt},
                       [](const std::string&) { return ArchiveCollisionPolicy::keepBoth; }, [](const ArchiveJobPhase&) {});
      ADD_FAILURE() << c.name << ": extracted";
    } catch (const ArchiveServiceError& error) {
      EXPECT_EQ(error.kind(), c.failure) << c.name << ": " << error.message();
    }
    EXPECT_EQ(folderManifest(job.root.path()), before) << c.name;
  }
}

TEST(Extraction, CancellingStopsTheEngineOrPublishingAndLeavesNoTrace) {
  {
    // Cancelled once the engine is done: the cancellation, not what the
    // checks of the tree would find, is what the caller hears.
    Extraction job;
    std::stop_source stop;
    job.engine->unpack = [&](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token) {
      write(into.path + "/docs/a.txt");
      // This link would fail the content check, so a CancellationError shows that the stop is
      // looked at before the tree is.
      fs::create_symlink("/etc/passwd", into.path + "/docs/l");
      stop.request_stop();
    };
    EXPECT_THROW(job.run("a.zip", stop.get_token()), platform::CancellationError);
    EXPECT_TRUE(fs::is_empty(job.destination));
  }
  {
    Extraction job;
    std::stop_source stop;
    job.engine->unpack = [&](const FileURL& into, const ArchiveEngine::ProgressHandler&, std::stop_token token) {
      write(into.path + "/partial");
      stop.request_stop();
      while (!token.stop_requested()) std::this_thread::sleep_for(1ms);
      // Here the engine itself reports the cancellation. The caller gets that ArchiveServiceError
      // as it is, whereas a stop noticed by the service after the engine is done comes out as
      // CancellationError.
      throw ArchiveServiceError::cancelled();
    };
    EXPECT_EQ(job.failure("a.zip", stop.get_token()), ArchiveServiceError::cancelled());
    EXPECT_TRUE(fs::is_empty(job.destination));
  }
  {
    Extraction job;
    std::stop_source stop;
    job.engine->unpack = unpacking({"a.jpg", "b.jpg"});
    // Two unpacked files need a folder named "photos". This file takes that name, so the service
    // has to ask, and the question is where the stop is requested.
    job.root.write("destination/photos", "taken");
    job.answer = ArchiveCollisionPolicy::keepBoth;
    const std::string before = folderManifest(job.destination);
    const std::string archive = job.root.write("photos.zip", "bytes");
    const ArchiveService service(job.engine, platform::FileAccessCoordinator());
    EXPECT_THROW(service.extract({FileURL::fileURL(archive), FileURL::fileURL(job.destination, true),
                                  ArchiveCollisionPolicy::ask, false, std::nullopt},
                                 [&](const std::string&) {
                                   stop.request_stop();  // the user closes the window meanwhile
                                   // The answer is a valid one, so only the stop request can keep
                                   // the job from publishing.
                                   return ArchiveCollisionPolicy::keepBoth;
                                 },
                                 [](const ArchiveJobPhase&) {}, stop.get_token()),
                 platform::CancellationError);
    EXPECT_EQ(folderManifest(job.destination), before);
  }
}

TEST(Extraction, ACallbackThatFailsEndsTheJob) {
  Extraction job;
  job.engine->unpack = unpacking({"a.jpg", "b.jpg"});
  // Occupies the name so that the question is put and the callback gets to throw.
  job.root.write("destination/photos", "taken");
  const std::string before = folderManifest(job.destination);
  const std::string archive = job.root.write("photos.zip", "bytes");
  const ArchiveService service(job.engine, platform::FileAccessCoordinator());
  // The callback's exception reaches the caller with its own type and is not wrapped in an
  // ArchiveServiceError.
  EXPECT_THROW(service.extract({FileURL::fileURL(archive), FileURL::fileURL(job.destination, true),
                                ArchiveCollisionPolicy::ask, false, std::nullopt},
                               [](const std::string&) -> ArchiveCollisionPolicy { throw std::runtime_error("closed"); },
                               [](const ArchiveJobPhase&) {}),
               std::runtime_error);
  EXPECT_EQ(folderManifest(job.destination), before);
}

TEST(ArchiveServiceSettings, ClampTheBudgetFloorAndSlack) {
  const auto engine = std::make_shared<FakeArchiveEngine>();
  const ArchiveService defaults(engine, platform::FileAccessCoordinator());
  // 512 MiB, as 512 * 1'048'576 = 536'870'912; the slack below is 64 MiB by the same sum.
  EXPECT_EQ(defaults.extractionBudgetFloor(), 536'870'912);
  EXPECT_EQ(defaults.extractionBudgetSlack(), 67'108'864);
  const ArchiveService clamped(engine, platform::FileAccessCoordinator(), -4, -1);
  // A negative floor rises to 1, not 0, while a negative slack becomes 0.
  EXPECT_EQ(clamped.extractionBudgetFloor(), 1);
  EXPECT_EQ(clamped.extractionBudgetSlack(), 0);
}
