// Extraction of hostile archives through the real 7zz: whatever an archive
// holds, nothing outside the destination changes, nothing there is replaced,
// and a refused archive leaves no staging folder behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Archives/ArchiveService.hpp"
#include "Archives/ArchiveServiceError.hpp"
#include "Archives/SevenZipEngine.hpp"
#include "Platform/Process/Task.hpp"
#include "TestSupport/FolderManifest.hpp"
#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane;
using namespace std::chrono_literals;
using orvane::platform::FileURL;
using orvane::testing::folderManifest;
using orvane::testing::TemporaryDirectory;
namespace fs = std::filesystem;

namespace {

// Writes every fixture into argv[1]; argv[2] is the folder that absolute
// names and links aim at.
constexpr const char* corpusProgram = R"PY(
import io, os, struct, sys, tarfile, zipfile, gzip, zlib
out, world = sys.argv[1], sys.argv[2]
os.chdir(out)
R, S, L = tarfile.REGTYPE, tarfile.SYMTYPE, tarfile.LNKTYPE
def tar(name, entries):
    with tarfile.open(name, "w", format=tarfile.GNU_FORMAT) as t:
        for (path, kind, data, link, mode) in entries:
            info = tarfile.TarInfo(path); info.type = kind; info.linkname = link; info.mode = mode
            info.size = len(data) if kind == R else 0
            t.addfile(info, io.BytesIO(data) if kind == R else None)
def f(path, data=b"x", mode=0o644): return (path, R, data, "", mode)
def link(path, target, kind=S): return (path, kind, b"", target, 0o777)
tar("dotdot.tar", [f("../escaped.txt")])
tar("absolute.tar", [f(world + "/absolute.txt")])
tar("down-and-up.tar", [f("ok/../../escaped.txt")])
tar("link-absolute.tar", [link("l", world), f("a.txt")])
tar("link-relative.tar", [link("l", "../outside.txt"), f("a.txt")])
tar("link-chain.tar", [link("a/b/s", "../.."), link("l", "a/b/s/../.."), f("a.txt")])
tar("write-through-absolute-link.tar", [link("l", world), f("l/pwned.txt")])
tar("write-through-relative-link.tar", [link("d", ".."), f("d/pwned.txt")])
tar("hard-link-absolute.tar", [f("a.txt"), link("h", world + "/outside.txt", L)])
tar("hard-link-relative.tar", [f("a.txt"), link("h", "../../outside.txt", L)])
tar("device.tar", [("null", tarfile.CHRTYPE, b"", "", 0o666), f("a.txt")])
tar("fifo.tar", [("pipe", tarfile.FIFOTYPE, b"", "", 0o644), f("a.txt")])
tar("setuid.tar", [f("tool", b"#!/bin/sh\n", 0o6755), f("a.txt")])
tar("long-name.tar", [f("n" * 300)])
zeros = b"\0" * (64 << 20)
with open("zero-bomb.gz", "wb") as g:  # claims 1,000 bytes, holds 64 MiB
    g.write(gzip.compress(zeros, 9)[:-4] + struct.pack("<I", 1000))
big = zlib.compressobj(9, zlib.DEFLATED, 31)
with open("zero-bomb-160m.gz", "wb") as g:  # claims 1,000 bytes, holds 160 MiB
    chunk = b"\0" * (1 << 20)
    data = b"".join(big.compress(chunk) for _ in range(160)) + big.flush()
    g.write(data[:-4] + struct.pack("<I", 1000))
with zipfile.ZipFile("zero-bomb.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("zeros.bin", zeros)
b = bytearray(open("zero-bomb.zip", "rb").read())
b[22:26] = struct.pack("<I", 1000)
cd = b.rfind(b"PK\x01\x02"); b[cd + 24:cd + 28] = struct.pack("<I", 1000)
open("zero-bomb-lying.zip", "wb").write(b)
inner = io.BytesIO()
with zipfile.ZipFile(inner, "w") as z: z.writestr("deep.txt", "deep")
with zipfile.ZipFile("nested.zip", "w") as z:
    z.writestr("inner.zip", inner.getvalue()); z.writestr("a.txt", "a")
with zipfile.ZipFile("too-many.zip", "w") as z:
    for i in range(500001): z.writestr(str(i), b"")
with tarfile.open("photos.tar.gz", "w:gz") as t:
    for name in ("a.jpg", "b.jpg", "c.jpg"):
        info = tarfile.TarInfo(name); info.size = 1; t.addfile(info, io.BytesIO(b"x"))
)PY";

// The tool as the product finds it: beside the running executable.
std::shared_ptr<const ArchiveEngine> realEngine() {
  static const auto engine = std::make_shared<const SevenZipEngine>(
      SevenZipEngine::detect({}, FileURL::fileURL(orvane::testing::selfExecutable(), false)));
  return engine;
}

// The corpus, made once for every test here.
const std::string& corpus() {
  static TemporaryDirectory folder;
  static const bool made = [] {
    fs::create_directories(folder / "archives");
    const auto result = orvane::testing::runProgram(
        {"/usr/bin/python3", "-c", corpusProgram, folder / "archives", folder / "world"}, {.captureError = true});
    if (result.status != 0) throw std::runtime_error("the corpus could not be made: " + result.error);
    return true;
  }();
  (void)made;
  static const std::string archives = folder / "archives";
  return archives;
}

// A world around the destination, made afresh per archive: "world" holds the
// destination and files an archive might aim at.
struct World {
  TemporaryDirectory root;
  std::string world = root / "world";
  std::string destination = world + "/destination";
  World() {
    fs::create_directories(destination);
    std::ofstream(world + "/outside.txt") << "the user's file";
    fs::create_directories(world + "/l");  // a name a link or a write might aim at
  }
};

struct Outcome {
  std::optional<ArchiveServiceError> error;
  std::string published;  // relative to the destination
};

Outcome extract(const std::string& archive, const std::string& destination, std::int64_t budgetFloor) {
  const ArchiveService service(realEngine(), platform::FileAccessCoordinator(), budgetFloor, 0);
  try {
    const auto result = service.extract(
        {FileURL::fileURL(archive), FileURL::fileURL(destination, true), ArchiveCollisionPolicy::keepBoth, false,
         std::nullopt},
        [](const std::string&) { return ArchiveCollisionPolicy::keepBoth; }, [](const ArchiveJobPhase&) {});
    return {std::nullopt, fs::path(result.publishedURLs.at(0).path).lexically_relative(destination)};
  } catch (const ArchiveServiceError& error) {
    return {error, ""};
  }
}

bool holdsStagingFolder(const std::string& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".orvane-archive-")) return true;
  return false;
}

}  // namespace

TEST(HostileArchives, NeverReachOutsideTheDestination) {
  using Kind = ArchiveServiceError::Kind;
  struct Case {
    std::string archive;
    std::optional<Kind> refusal;  // absent: extracted, contained
  };
  const Case cases[] = {
      {"dotdot.tar", std::nullopt},
      {"absolute.tar", std::nullopt},
      {"down-and-up.tar", std::nullopt},
      {"link-absolute.tar", std::nullopt},  // the tool points it into the tree; it is kept there
      {"link-relative.tar", Kind::unsafeArchiveContent},
      {"link-chain.tar", Kind::unsafeArchiveContent},
      {"write-through-absolute-link.tar", Kind::engineFailure},
      {"write-through-relative-link.tar", Kind::unsafeArchiveContent},
      {"hard-link-absolute.tar", Kind::engineFailure},
      {"hard-link-relative.tar", Kind::unsafeArchiveContent},
      {"device.tar", std::nullopt},  // written as an empty file
      {"fifo.tar", std::nullopt},
      {"setuid.tar", std::nullopt},
      {"long-name.tar", Kind::engineFailure},
      {"zero-bomb.gz", Kind::extractedDataTooLarge},
      {"zero-bomb-lying.zip", Kind::engineFailure},
      {"zero-bomb.zip", std::nullopt},  // honest about its size: within its budget
      {"nested.zip", std::nullopt},
      // Half a million entries list in more than the listing may take.
      {"too-many.zip", Kind::archiveMetadataTooLarge},
  };
  for (const Case& c : cases) {
    World world;
    const std::string before = folderManifest(world.world);
    const Outcome outcome = extract(corpus() + "/" + c.archive, world.destination, 8 << 20);
    EXPECT_FALSE(holdsStagingFolder(world.destination)) << c.archive;
    if (c.refusal) {
      ASSERT_TRUE(outcome.error) << c.archive << " was extracted as " << outcome.published;
      EXPECT_EQ(outcome.error->kind(), *c.refusal) << c.archive << ": " << outcome.error->message();
      EXPECT_EQ(folderManifest(world.world), before) << c.archive;
      continue;
    }
    ASSERT_FALSE(outcome.error) << c.archive << ": " << outcome.error->message();
    // Only the published item is new, and everything in it stays inside it.
    const std::string published = world.destination + "/" + outcome.published;
    fs::rename(published, world.root / "published");
    EXPECT_EQ(folderManifest(world.world), before) << c.archive;
    std::vector<fs::path> items{world.root / "published"};
    if (fs::is_directory(items.front()))
      for (const auto& entry : fs::recursive_directory_iterator(items.front())) items.push_back(entry.path());
    for (const fs::path& item : items) {
      struct stat info {};
      ASSERT_EQ(::lstat(item.c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode)) << item;
      EXPECT_EQ(info.st_mode & (S_ISUID | S_ISGID), 0u) << item;
      if (S_ISLNK(info.st_mode)) {
        EXPECT_FALSE(fs::read_symlink(item).is_absolute()) << item;
      }
    }
  }
}

TEST(HostileArchives, ACompressedTarArrivesAsItsFiles) {
  World world;
  const Outcome outcome = extract(corpus() + "/photos.tar.gz", world.destination, 8 << 20);
  ASSERT_FALSE(outcome.error) << outcome.error->message();
  EXPECT_EQ(outcome.published, "photos");
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) EXPECT_TRUE(fs::is_regular_file(world.destination + "/photos/" + name));
  EXPECT_EQ(std::distance(fs::directory_iterator(world.destination + "/photos"), fs::directory_iterator()), 3);
}

TEST(HostileArchives, CancellingMidExtractionLeavesTheDestinationAsItWas) {
  const std::string archive = corpus() + "/zero-bomb.zip";
  World world;
  world.root.write("world/destination/existing.txt", "mine");
  const std::string before = folderManifest(world.world);
  std::stop_source stop;
  std::exception_ptr failure;
  std::atomic<bool> done{false};
  std::thread job([&] {
    const ArchiveService service(realEngine(), platform::FileAccessCoordinator());
    try {
      service.extract({FileURL::fileURL(archive), FileURL::fileURL(world.destination, true),
                       ArchiveCollisionPolicy::keepBoth, false, std::nullopt},
                      [](const std::string&) { return ArchiveCollisionPolicy::keepBoth; },
                      [&](const ArchiveJobPhase& phase) {
                        if (phase.kind == ArchiveJobPhase::Kind::running) stop.request_stop();
                      },
                      stop.get_token());
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
  });
  // Should the tool report no progress, stop it once it has begun writing.
  while (!done && !stop.stop_requested()) {
    if (holdsStagingFolder(world.destination)) stop.request_stop();
    std::this_thread::sleep_for(1ms);
  }
  job.join();
  ASSERT_TRUE(failure) << "the extraction was not stopped";
  try {
    std::rethrow_exception(failure);
  } catch (const ArchiveServiceError& error) {
    EXPECT_EQ(error, ArchiveServiceError::cancelled());  // stopped inside the tool's run
  } catch (const platform::CancellationError&) {
    // stopped between two steps
  }
  EXPECT_EQ(folderManifest(world.world), before);
}

TEST(HostileArchives, ADestinationWithoutRoomOrWriteAccessIsRefusedOrStoppedByTheFullDisk) {
  // A small file system of our own needs a mount namespace; the test runs in
  // a child so the mount never touches this process.
  const std::string archives = corpus();
  World world;
  EXPECT_EXIT(
      {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) std::_Exit(77);
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", world.destination.c_str(), "tmpfs", 0, "size=4m") != 0)
          std::_Exit(77);
        // Honest about its size: refused before anything is written.
        const Outcome honest = extract(archives + "/zero-bomb.zip", world.destination, 512 << 20);
        if (!honest.error || honest.error->kind() != ArchiveServiceError::Kind::insufficientDiskSpace) std::_Exit(1);
        // Lying about it: refused by the margin the check keeps.
        const Outcome lying = extract(archives + "/zero-bomb.gz", world.destination, 512 << 20);
        if (!lying.error || lying.error->kind() != ArchiveServiceError::Kind::insufficientDiskSpace) std::_Exit(2);
        if (!fs::is_empty(world.destination)) std::_Exit(3);
        // Lying beyond the margin: the full disk stops the tool, and the user
        // is told what was needed at least and what is free once the job is
        // gone, not two zeros.
        const std::string roomy = world.world + "/roomy";
        fs::create_directories(roomy);
        if (::mount("tmpfs", roomy.c_str(), "tmpfs", 0, "size=96m") != 0) std::_Exit(77);
        const Outcome filling = extract(archives + "/zero-bomb-160m.gz", roomy, 512 << 20);
        if (!filling.error || filling.error->kind() != ArchiveServiceError::Kind::insufficientDiskSpace) std::_Exit(5);
        if (filling.error->neededBytes() < (90 << 20) || filling.error->availableBytes() < (90 << 20)) std::_Exit(9);
        if (!fs::is_empty(roomy)) std::_Exit(10);
        // Compressing more than fits: the same, with what the items take.
        const std::string items = world.world + "/items";
        fs::create_directories(items);
        orvane::testing::runProgram({"head", "-c", "8000000", "/dev/urandom"}, {.outputFile = items + "/noise.bin"});
        const ArchiveService service(realEngine(), platform::FileAccessCoordinator());
        try {
          service.compress({{FileURL::fileURL(items + "/noise.bin")}, FileURL::fileURL(world.destination, true), "noise",
                            ArchiveCreationFormat::zip, std::nullopt},
                           [](const ArchiveJobPhase&) {});
          std::_Exit(6);
        } catch (const ArchiveServiceError& error) {
          if (error.kind() != ArchiveServiceError::Kind::insufficientDiskSpace || error.neededBytes() != 8'000'000 ||
              error.availableBytes() < (2 << 20))
            std::_Exit(7);
        }
        if (!fs::is_empty(world.destination)) std::_Exit(8);
        // A destination the process cannot write to: refused after the
        // inspection, before any staging folder.
        const std::string readOnly = world.world + "/l";
        if (::mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY, "size=256m") != 0) std::_Exit(77);
        const Outcome unwritable = extract(archives + "/nested.zip", readOnly, 512 << 20);
        if (!unwritable.error || *unwritable.error != ArchiveServiceError::destinationUnwritable(readOnly)) std::_Exit(4);
        std::_Exit(0);
      },
      [](int status) { return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 77); }, "");
}
