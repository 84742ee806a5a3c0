// Compression through the service with an engine the test plays: the checks
// before anything is written, the checks of what the engine left, the free
// name, the phases, and a destination left as it was on every failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Archives/ArchiveService.hpp"
#include "Archives/ArchiveServiceError.hpp"
#include "FakeArchiveEngine.hpp"
#include "Platform/Files/FileOperations.hpp"
#include "Platform/Process/Task.hpp"
#include "TestSupport/FolderManifest.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane;
using platform::FileURL;
using orvane::testing::FakeArchiveEngine;
namespace support = orvane::testing;

namespace {

// Members are initialised in the order they are declared, so engine must stay above service, which
// takes it at construction. The default pack captures this and writes into names and
// workingDirectory, so a Fixture has to stay where it was built.
struct Fixture {
  support::TemporaryDirectory temp;
  std::shared_ptr<FakeArchiveEngine> engine = std::make_shared<FakeArchiveEngine>();
  ArchiveService service{engine, platform::FileAccessCoordinator()};
  std::vector<std::string> names;  // what the engine was asked to pack
  std::string workingDirectory;

  Fixture() {
    temp.write("src/a.txt", "alpha");
    temp.write("src/b/c.txt", "gamma");
    std::filesystem::create_directories(temp / "out");
    // By default the engine writes a small archive and reports one entry.
    engine->pack = [this](const std::vector<std::string>& itemNames, const FileURL& working, const FileURL& staged,
                          const ArchiveEngine::ProgressHandler& onProgress, std::stop_token) {
      names = itemNames;
      workingDirectory = working.path;
      onProgress(0.5);
      // The unnamed stream closes at the end of the statement, so the two bytes are in the file
      // before full progress is reported.
      std::ofstream(staged.path) << "PK";
      onProgress(1);
    };
  }

  // Items are paths relative to the temporary folder; an empty list gives a request without items,
  // which the refusal test relies on.
  ArchiveCompressionRequest request(std::vector<std::string> items, std::string name = "Archive") const {
    ArchiveCompressionRequest r{{}, FileURL::fileURL(temp / "out", true), std::move(name), ArchiveCreationFormat::zip,
                                std::nullopt};
    for (const auto& item : items) r.itemURLs.push_back(FileURL::fileURL(temp / item));
    return r;
  }

  // An observer is passed even when the caller wants no phases; it then drops them. Errors go
  // through to the caller unchanged.
  FileURL compress(const ArchiveCompressionRequest& r, std::vector<ArchiveJobPhase>* phases = nullptr,
                   std::stop_token stop = {}) const {
    return service.compress(r, [phases](const ArchiveJobPhase& phase) { if (phases) phases->push_back(phase); }, stop);
  }

  // Turns only an ArchiveServiceError into a return value; another exception leaves the helper and
  // fails the test. A compression that succeeds is recorded as a test failure, and cancelled() is
  // then returned just to have a value.
  ArchiveServiceError failure(const ArchiveCompressionRequest& r) const {
    try {
      compress(r);
    } catch (const ArchiveServiceError& error) {
      return error;
    }
    ADD_FAILURE() << "the compression succeeded";
    return ArchiveServiceError::cancelled();
  }
};

TEST(Compression, PublishesTheStagedArchiveUnderAFreeNameAndReportsItsPhasesInOrder) {
  Fixture f;
  // Takes the first choice of name, so "Archive" has to move on to "Archive 2.zip".
  f.temp.write("out/Archive.zip", "older");
  std::vector<ArchiveJobPhase> phases;
  const FileURL published = f.compress(f.request({"src/a.txt", "src/b"}), &phases);

  EXPECT_EQ(published.path, f.temp / "out/Archive 2.zip");
  // Both items lie in src, so the engine gets that folder to work in and only the last component
  // of each path: src/b becomes "b".
  EXPECT_EQ(f.names, (std::vector<std::string>{"a.txt", "b"}));
  EXPECT_EQ(f.workingDirectory, f.temp / "src");
  // The older archive is untouched, and the staging folder is gone.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(f.temp / "out")) left.push_back(entry.path().filename());
  // A directory iterator gives no fixed order. Sorted, "Archive 2.zip" comes first because a space
  // sorts before a dot.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Archive 2.zip", "Archive.zip"}));
  EXPECT_EQ(platform::FileOperations::standard().readRegularFile(f.temp / "out/Archive.zip", 100), "older");

  // The pack reports only 0.5 and 1, so running(0) marks the start of packing and does not come
  // from it. Here inspecting follows the packing, as it is the finished archive that gets
  // inspected.
  EXPECT_EQ(phases, (std::vector<ArchiveJobPhase>{ArchiveJobPhase::preparing(), ArchiveJobPhase::running(0),
                                                  ArchiveJobPhase::running(0.5), ArchiveJobPhase::running(1),
                                                  ArchiveJobPhase::inspecting(), ArchiveJobPhase::publishing()}));
}

TEST(Compression, RefusesBadRequestsBeforeWritingAnything) {
  Fixture f;
  // Written before the manifest is taken, so that this second source folder counts as part of the
  // starting state.
  f.temp.write("other/z.txt", "zeta");
  const std::string before = support::folderManifest(f.temp.path());
  struct Case {
    const char* what;
    ArchiveCompressionRequest request;
    ArchiveServiceError error;
  };
  auto unwritable = f.request({"src/a.txt"});
  // Nothing creates "missing", so the destination cannot be written to, and the manifest
  // afterwards also shows that the service did not create it.
  unwritable.destinationDirectory = FileURL::fileURL(f.temp / "missing", true);
  const Case cases[] = {
      // No items is reported before the name is looked at.
      {"no items", f.request({}, ""), ArchiveServiceError::nothingExtracted()},
      {"empty name", f.request({"src/a.txt"}, ""), ArchiveServiceError::invalidArchiveName("")},
      {"name with a slash", f.request({"src/a.txt"}, "a/b"), ArchiveServiceError::invalidArchiveName("a/b")},
      {"two folders", f.request({"src/a.txt", "other/z.txt"}), ArchiveServiceError::sourcesNotInSameFolder()},
      {"unwritable destination", unwritable, ArchiveServiceError::destinationUnwritable(f.temp / "missing")},
  };
  // One fixture serves all the cases, since none of them may change it; the count and the manifest
  // below therefore speak for the whole table.
  for (const Case& c : cases) EXPECT_EQ(f.failure(c.request), c.error) << c.what;
  EXPECT_EQ(f.engine->compressions, 0);
  EXPECT_EQ(support::folderManifest(f.temp.path()), before);
}

TEST(Compression, TakesItemsWhoseFoldersAreTheSameOnceStandardized) {
  Fixture f;
  // Creates src/x, without which the path src/x/../a.txt would not resolve on disk.
  f.temp.write("src/x/y.txt", "y");
  auto request = f.request({});
  request.itemURLs = {FileURL::fileURL(f.temp / "src/x/../a.txt"), FileURL::fileURL(f.temp / "src/b")};
  f.compress(request);
  EXPECT_EQ(f.names, (std::vector<std::string>{"a.txt", "b"}));
  // The engine works in the first item's folder as given.
  EXPECT_EQ(f.workingDirectory, f.temp / "src/x/..");
}

TEST(Compression, FailsWithoutPublishingWhenTheEngineLeavesNoArchiveOrAnEmptyOne) {
  struct Case {
    const char* what;
    std::function<void(const FileURL& staged)> write;
    std::int64_t entries;
    std::string message;
  };
  // The first two cases report one entry, so only the state of the file can fail them. The last
  // leaves two bytes, which gets it past the file check and on to the entry count of 0.
  const Case cases[] = {
      {"no file", [](const FileURL&) {}, 1, "The archive tool produced no output file."},
      {"empty file", [](const FileURL& staged) { std::ofstream(staged.path).flush(); }, 1,
       "The archive tool produced no output file."},
      {"no entries", [](const FileURL& staged) { std::ofstream(staged.path) << "PK"; }, 0,
       "The archive contains no input items and was not published."},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, so the empty manifest below cannot be affected by the case
    // before.
    Fixture f;
    f.engine->inspection = {c.entries, 0, false};
    f.engine->pack = [&](const std::vector<std::string>&, const FileURL&, const FileURL& staged,
                         const ArchiveEngine::ProgressHandler&, std::stop_token) { c.write(staged); };
    // The pack returned normally, so this error is the service's own verdict, with code 0 and its
    // own message.
    EXPECT_EQ(f.failure(f.request({"src/a.txt"})), ArchiveServiceError::engineFailure(0, c.message)) << c.what;
    EXPECT_EQ(support::folderManifest(f.temp / "out"), "") << c.what;
  }
}

TEST(Compression, CancelledWhileTheEnginePacksLeavesNothingBehind) {
  Fixture f;
  std::atomic<bool> packing = false;
  f.engine->pack = [&](const std::vector<std::string>&, const FileURL&, const FileURL& staged,
                       const ArchiveEngine::ProgressHandler&, std::stop_token stop) {
    std::ofstream(staged.path) << "partial";
    // Set only after the partial file is written, so the stop request arrives while there is
    // something to clean up.
    packing = true;
    while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    throw ArchiveServiceError::cancelled();
  };
  std::stop_source stop;
  std::thread canceller([&] {
    while (!packing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop.request_stop();
  });
  EXPECT_THROW(f.compress(f.request({"src/a.txt"}), nullptr, stop.get_token()), ArchiveServiceError);
  // A std::thread that is still joinable when destroyed ends the program, so the join comes before
  // the end of the scope.
  canceller.join();
  EXPECT_EQ(support::folderManifest(f.temp / "out"), "");
}

}  // namespace
