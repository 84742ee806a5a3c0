// Archive jobs, with the real 7zz, against a destination that earlier jobs or
// another local user have shaped: links that earlier archives left there,
// parts of one download that build on each other, and a staging folder
// renamed and replaced by a link while the tool runs. Whatever happens,
// nothing around the destination changes and nothing published in it leads
// out of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Archives/ArchiveService.hpp"
#include "Archives/ArchiveServiceError.hpp"
#include "Archives/SevenZipEngine.hpp"
#include "Platform/Process/ProcessRunner.hpp"
#include "TestSupport/FolderManifest.hpp"
#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane;
using orvane::platform::FileURL;
using orvane::testing::folderManifest;
using orvane::testing::TemporaryDirectory;
namespace fs = std::filesystem;

namespace {

// Three archives of the same name, each harmless alone: the first leaves a
// folder link to its own folder (x/q), the second a deep link that stays in
// its own tree only as long as it stays as deep (x/q/q/l, made relative by
// the service), the third a file below a folder named like that link (x/l).
// The absolute link targets are the ones the tool re-points into the tree.
// The same three as ZIP parts of one download, one level deeper for the
// staging folder the parts are merged in.
constexpr const char* archivesProgram = R"PY(
import io, os, sys, tarfile, zipfile
os.chdir(sys.argv[1])
def tar(name, entries):
    os.makedirs(os.path.dirname(name), exist_ok=True)
    with tarfile.open(name, "w", format=tarfile.GNU_FORMAT) as t:
        for path, link, data in entries:
            info = tarfile.TarInfo(path)
            if link is not None:
                info.type, info.linkname = tarfile.SYMTYPE, link
            elif data is None:
                info.type, info.mode = tarfile.DIRTYPE, 0o755
            else:
                info.size = len(data)
            t.addfile(info, io.BytesIO(data) if data else None)
def zip(name, entries):
    os.makedirs(os.path.dirname(name), exist_ok=True)
    with zipfile.ZipFile(name, "w") as z:
        for path, link, data in entries:
            if link is not None:
                info = zipfile.ZipInfo(path); info.create_system = 3; info.external_attr = 0o120777 << 16
                z.writestr(info, link)
            elif data is None:
                info = zipfile.ZipInfo(path + "/"); info.external_attr = 0o40755 << 16 | 0x10
                z.writestr(info, b"")
            else:
                z.writestr(path, data)
d = lambda path: (path, None, None)
f = lambda path, data=b"x": (path, None, data)
l = lambda path, target: (path, target, None)
tar("1/w.tar", [d("x"), l("x/q", "/x"), f("one.txt")])
tar("2/w.tar", [d("x"), d("x/q"), d("x/q/q"), l("x/q/q/l", "/l"), f("two.txt")])
tar("3/w.tar", [d("x"), d("x/l"), f("x/l/pwned.txt", b"pwned"), f("three.txt")])
zip("parts/drive-001.zip", [d("x"), l("x/q", "/x"), f("one.txt")])
zip("parts/drive-002.zip", [d("x"), d("x/q"), d("x/q/q"), d("x/q/q/q"), l("x/q/q/q/l", "/l"), f("two.txt")])
zip("parts/drive-003.zip", [d("x"), d("x/l"), f("x/l/pwned.txt", b"pwned"), f("three.txt")])
zip("single/a.zip", [f("a.txt", b"mine")])
)PY";

// The tool as the product finds it: beside the running executable.
SevenZipInstallation installation() {
  return SevenZipEngine::detect({}, FileURL::fileURL(orvane::testing::selfExecutable(), false)).installation();
}

// A world around the destination: a folder and a file a link or a write
// might aim at, and the archives, all outside the destination.
struct World {
  TemporaryDirectory root;
  std::string world = root / "world";
  std::string destination = world + "/destination";
  std::string archives = root / "archives";
  std::string before;

  World() {
    fs::create_directories(destination);
    fs::create_directories(world + "/l");
    fs::create_directories(world + "/victim/out");  // named like the extraction's work folder
    std::ofstream(world + "/outside.txt") << "the user's file";
    fs::create_directories(archives);
    const auto made = orvane::testing::runProgram({"/usr/bin/python3", "-c", archivesProgram, archives},
                                                  {.captureError = true});
    if (made.status != 0) throw std::runtime_error("the archives could not be made: " + made.error);
    before = around();
  }
  // Everything but the destination.
  std::string around() const { return folderManifest(root.path(), destination); }
};

// The links below `folder` whose targets, resolved, leave `root`.
std::vector<std::string> linksLeading(const std::string& folder, const std::string& root) {
  std::vector<std::string> out;
  const fs::path inside = fs::canonical(root);
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_symlink()) continue;
    const fs::path resolved = fs::weakly_canonical(it->path());
    const auto [end, ignored] = std::mismatch(inside.begin(), inside.end(), resolved.begin(), resolved.end());
    if (end != inside.end()) out.push_back(it->path().string() + " -> " + fs::read_symlink(it->path()).string());
  }
  return out;
}

// The system's runner, with another local user racing it: just before the
// tool starts, the staging folder in `destination` is renamed and a link to
// `elsewhere` put in its place. What `elsewhere` holds right after the tool
// ran shows whether the tool followed the link.
class RacingRunner : public platform::ProcessRunning {
 public:
  RacingRunner(std::string destination, std::string elsewhere)
      : destination_(std::move(destination)), elsewhere_(std::move(elsewhere)) {}
  mutable int swaps = 0;
  mutable std::vector<std::string> elsewhereAfterTool;

  platform::ProcessRunResult run(const std::string& executable, const std::vector<std::string>& arguments,
                                 const platform::WorkingFolder& currentDirectory,
                                 const std::optional<std::string>& standardInput,
                                 const platform::OutputLineHandler& onOutputLine, std::stop_token stop) const override {
    if (arguments.front() == "x" || arguments.front() == "a") {
      for (const auto& entry : fs::directory_iterator(destination_)) {
        const std::string name = entry.path().filename();
        if (!name.starts_with(".orvane-archive-") || entry.is_symlink()) continue;
        fs::rename(entry.path(), destination_ + "/moved away");
        fs::create_directory_symlink(elsewhere_, entry.path());
        ++swaps;
        break;
      }
    }
    auto result = platform::SystemProcessRunner().run(executable, arguments, currentDirectory, standardInput,
                                                      onOutputLine, stop);
    elsewhereAfterTool.push_back(folderManifest(elsewhere_));
    return result;
  }

 private:
  std::string destination_;
  std::string elsewhere_;
};

ArchiveService serviceOver(std::shared_ptr<const platform::ProcessRunning> runner) {
  return ArchiveService(std::make_shared<SevenZipEngine>(installation(), std::move(runner)),
                        platform::FileAccessCoordinator());
}

}  // namespace

TEST(ArchiveJobContainment, AMergeNeverFollowsALinkAnEarlierArchiveLeft) {
  World w;
  const ArchiveService service = serviceOver(std::make_shared<platform::SystemProcessRunner>());
  for (const char* archive : {"1/w.tar", "2/w.tar", "3/w.tar"}) {
    try {
      service.extract({FileURL::fileURL(w.archives + "/" + archive), FileURL::fileURL(w.destination, true),
                       ArchiveCollisionPolicy::merge, false, std::nullopt},
                      [](const std::string&) { return ArchiveCollisionPolicy::merge; }, [](const ArchiveJobPhase&) {});
    } catch (const ArchiveServiceError& error) {
      // Refusing is fine; reaching out is not.
      EXPECT_EQ(error.kind(), ArchiveServiceError::Kind::unsafeArchiveContent) << archive << ": " << error.message();
    }
    EXPECT_EQ(w.around(), w.before) << "after " << archive;
    EXPECT_EQ(linksLeading(w.destination, w.destination), std::vector<std::string>{}) << "after " << archive;
  }
  // The merged folder was never merged through its own link.
  EXPECT_TRUE(fs::is_symlink(w.destination + "/w/x/q"));
  EXPECT_FALSE(fs::exists(w.world + "/l/pwned.txt"));
}

TEST(ArchiveJobContainment, AMultiPartMergeNeverFollowsALinkAnEarlierPartLeft) {
  World w;
  const ArchiveService service = serviceOver(std::make_shared<platform::SystemProcessRunner>());
  DriveZIPMergeRequest request{{}, FileURL::fileURL(w.destination, true), "Drive", std::nullopt};
  for (const char* part : {"drive-001.zip", "drive-002.zip", "drive-003.zip"})
    request.archiveURLs.push_back(FileURL::fileURL(w.archives + "/parts/" + part));
  std::optional<DriveZIPMergeResult> result;
  try {
    result = service.mergeGoogleDriveZIPs(request, [](const ArchiveJobPhase&) {});
  } catch (const ArchiveServiceError& error) {
    // Whatever it refuses, it refuses before anything was published.
    EXPECT_NE(error.kind(), ArchiveServiceError::Kind::nothingExtracted) << error.message();
  }
  EXPECT_EQ(w.around(), w.before);
  EXPECT_EQ(linksLeading(w.destination, w.destination), std::vector<std::string>{});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->publishedFolderURL.path, w.destination + "/Drive");
  EXPECT_TRUE(fs::exists(w.destination + "/Drive/x/l/pwned.txt"));
}

TEST(ArchiveJobContainment, AStagingFolderSwappedForALinkRedirectsNoOutput) {
  struct Case {
    const char* job;
    std::function<void(const ArchiveService&, const World&)> run;
    std::string published;  // relative to the destination
  };
  const Case cases[] = {
      {"extraction",
       [](const ArchiveService& service, const World& w) {
         service.extract({FileURL::fileURL(w.archives + "/single/a.zip"), FileURL::fileURL(w.destination, true),
                          ArchiveCollisionPolicy::keepBoth, false, std::nullopt},
                         [](const std::string&) { return ArchiveCollisionPolicy::keepBoth; },
                         [](const ArchiveJobPhase&) {});
       },
       "a.txt"},
      {"compression",
       [](const ArchiveService& service, const World& w) {
         service.compress({{FileURL::fileURL(w.archives + "/single/a.zip")},
                           FileURL::fileURL(w.destination, true),
                           "packed",
                           ArchiveCreationFormat::zip,
                           std::nullopt},
                          [](const ArchiveJobPhase&) {});
       },
       "packed.zip"},
  };
  for (const Case& c : cases) {
    World w;
    const auto runner = std::make_shared<RacingRunner>(w.destination, w.world + "/victim");
    const std::string victim = folderManifest(w.world + "/victim");
    try {
      c.run(serviceOver(runner), w);
    } catch (const std::exception& error) {
      ADD_FAILURE() << c.job << ": " << error.what();
    }
    EXPECT_EQ(runner->swaps, 1) << c.job;
    for (const std::string& seen : runner->elsewhereAfterTool) EXPECT_EQ(seen, victim) << c.job;
    EXPECT_EQ(w.around(), w.before) << c.job;
    EXPECT_TRUE(fs::is_regular_file(w.destination + "/" + c.published)) << c.job;
  }
}
