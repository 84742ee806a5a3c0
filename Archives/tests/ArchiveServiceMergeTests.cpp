// Merging a multi-part download through the service with an engine the test
// plays: which part lists are taken, the checks over all parts before
// anything is written, the merge of overlapping parts without overwriting,
// progress across parts, the published name, and a destination left as it
// was on every failure.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "Archives/ArchiveService.hpp"
#include "Archives/ArchiveServiceError.hpp"
#include "FakeArchiveEngine.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Files/FileOperations.hpp"
#include "TestSupport/FolderManifest.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane;
using platform::FileURL;
using orvane::testing::FakeArchiveEngine;
namespace support = orvane::testing;

namespace {

// Each list refused for its length or its file names gets this one message, so the test compares
// the whole error.
constexpr const char* notAPartList = "Select at least two ZIP files from the same Google Drive download.";
// An empty ZIP: only its end record.
const std::string emptyZIP = std::string("PK\x05\x06", 4) + std::string(18, '\0');

// The part an unpacking is for, from the folder the service made for it ("part-1" -> 1).
int partNumber(const FileURL& staging) { return std::stoi(std::string(platform::path::lastComponent(staging.path)).substr(5)); }

// The name may contain folders, such as "Photos/2020/a.jpg"; they are created first.
void write(const FileURL& folder, const std::string& name, const std::string& bytes) {
  const auto file = std::filesystem::path(folder.path) / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

struct Fixture {
  support::TemporaryDirectory temp;
  std::shared_ptr<FakeArchiveEngine> engine = std::make_shared<FakeArchiveEngine>();
  ArchiveService service{engine, platform::FileAccessCoordinator()};

  // Writes three parts that pass as ZIP files but hold nothing. What a part seems to contain comes
  // from the unpack function each test sets.
  Fixture() {
    std::filesystem::create_directories(temp / "out");
    for (int i = 1; i <= 3; ++i) temp.write("parts/drive-00" + std::to_string(i) + ".zip", emptyZIP);
  }

  // Takes the first parts of the three on disk in order; 0 gives an empty list for a test to fill
  // itself.
  DriveZIPMergeRequest request(int parts, std::string name = "Trip") const {
    DriveZIPMergeRequest r{{}, FileURL::fileURL(temp / "out", true), std::move(name), std::nullopt};
    for (int i = 1; i <= parts; ++i) r.archiveURLs.push_back(FileURL::fileURL(temp / ("parts/drive-00" + std::to_string(i) + ".zip")));
    return r;
  }

  DriveZIPMergeResult merge(const DriveZIPMergeRequest& r, std::vector<ArchiveJobPhase>* phases = nullptr,
                            std::stop_token stop = {}) const {
    return service.mergeGoogleDriveZIPs(r, [phases](const ArchiveJobPhase& phase) { if (phases) phases->push_back(phase); }, stop);
  }

  // Returns the error of a merge that is meant to fail. Success is recorded as a test failure, and
  // other exception types pass through.
  ArchiveServiceError failure(const DriveZIPMergeRequest& r, std::stop_token stop = {}) const {
    try {
      merge(r, nullptr, stop);
    } catch (const ArchiveServiceError& error) {
      return error;
    }
    ADD_FAILURE() << "the merge succeeded";
    return ArchiveServiceError::cancelled();
  }
};

TEST(DriveZIPMerge, TakesOnlyListsOfAtLeastTwoZIPFiles) {
  Fixture f;
  const auto parts = [&](std::initializer_list<const char*> names) {
    // Starts from a request with a usable destination and name, so only the part list can be the
    // reason for a refusal.
    DriveZIPMergeRequest r = f.request(0);
    for (const char* name : names) r.archiveURLs.push_back(FileURL::fileURL(f.temp / ("parts/" + std::string(name))));
    return r;
  };
  // Rejected before any part is looked at.
  const DriveZIPMergeRequest refused[] = {
      parts({}),
      parts({"drive-001.zip"}),
      parts({"archive.ZIP", "archive.rar"}),
      parts({"drive-001.zip", "drive-002.zip/"}),  // a folder by its form
      parts({"drive-001.zip", "drive-002.zip.part"}),
      parts({"drive-001.zip", ".zip"}),  // a hidden name, not an extension
      parts({"drive-001.zip", "drive-002.zipx"}),
  };
  for (const auto& request : refused) EXPECT_EQ(f.failure(request), ArchiveServiceError::engineFailure(0, notAPartList));
  // No part was opened for any of these lists, so it does not matter that some of the named files
  // do not exist.
  EXPECT_EQ(f.engine->inspections, 0);

  // Named as a ZIP is not enough: a tar so named is refused before it is looked into.
  f.temp.write("parts/tar.zip", std::string("notes.txt") + std::string(503, '\0'));
  // The file written for this is 9 + 503 = 512 bytes, one tar block that starts with a file name
  // and lacks the ZIP signature.
  EXPECT_EQ(f.failure(parts({"drive-001.zip", "tar.zip"})),
            ArchiveServiceError::engineFailure(0, "\u201Ctar.zip\u201D is not a ZIP file."));
  // The single inspection is that of drive-001.zip, which comes first in the list; tar.zip was
  // refused before its turn.
  EXPECT_EQ(f.engine->inspections, 1);

  f.temp.write("parts/archive.ZIP", emptyZIP);
  // Only the signature that starts a ZIP entry: the check accepts it as well as the end record of
  // an empty ZIP. Together with archive.ZIP it also shows that the case of the extension does not
  // matter.
  f.temp.write("parts/part2.zip", "PK\x03\x04");
  f.engine->unpack = [](const FileURL& staging, const auto&, std::stop_token) { write(staging, "f" + std::to_string(partNumber(staging)), "x"); };
  EXPECT_NO_THROW(f.merge(parts({"archive.ZIP", "part2.zip"})));
}

TEST(DriveZIPMerge, MergesOverlappingPartsWithoutOverwritingAndPublishesUnderTheSanitizedName) {
  Fixture f;
  f.engine->unpack = [](const FileURL& staging, const auto&, std::stop_token) {
    const int part = partNumber(staging);
    // Both parts write the same path with different bytes, so the contents tell which part kept
    // the name and which got a number.
    write(staging, "Photos/2020/a.jpg", "photo from part " + std::to_string(part));
    write(staging, "Photos/part" + std::to_string(part) + ".txt", "only in one part");
  };
  // The expected form of " Trip: Day/1 ": outer spaces dropped, colon and slash each turned into a
  // hyphen. As this name is taken, the merge has to publish under it with " 2" added.
  std::filesystem::create_directories(f.temp / "out/Trip- Day-1");
  const auto result = f.merge(f.request(2, " Trip: Day/1 "));

  EXPECT_EQ(result.publishedFolderURL.path, f.temp / "out/Trip- Day-1 2");
  EXPECT_EQ(support::folderManifest(f.temp / "out/Trip- Day-1"), "");  // the taken one is untouched
  const auto published = std::filesystem::path(result.publishedFolderURL.path);
  const auto& files = platform::FileOperations::standard();
  // Parts are numbered from 0 and merged in list order, so part 0 keeps a.jpg and part 1 gets "a
  // 2.jpg".
  EXPECT_EQ(files.readRegularFile(published / "Photos/2020/a.jpg", 100), "photo from part 0");
  EXPECT_EQ(files.readRegularFile(published / "Photos/2020/a 2.jpg", 100), "photo from part 1");
  EXPECT_TRUE(files.itemExists(published / "Photos/part0.txt"));
  EXPECT_TRUE(files.itemExists(published / "Photos/part1.txt"));
  // Only the two folders are left in the destination: no staging folder.
  int entries = 0;
  // Counts direct children only, so files inside the two folders do not matter.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(f.temp / "out")) ++entries;
  EXPECT_EQ(entries, 2);
}

TEST(DriveZIPMerge, ReportsProgressRisingAcrossThePartsOneThirdEach) {
  Fixture f;
  f.engine->unpack = [](const FileURL& staging, const ArchiveEngine::ProgressHandler& onProgress, std::stop_token) {
    // Each part reports its own scale from 0 to 1, and the service turns a value p of part n into
    // (n + p) / 3. For part 1, 0.5 becomes 1.5 / 3 = 0.5.
    onProgress(0);
    onProgress(0.5);
    onProgress(1);
    write(staging, "f" + std::to_string(partNumber(staging)), "x");
  };
  std::vector<ArchiveJobPhase> phases;
  f.merge(f.request(3), &phases);
  std::vector<double> fractions;
  for (const auto& phase : phases)
    if (phase.kind == ArchiveJobPhase::Kind::running) fractions.push_back(phase.fraction);
  // 1/3 and 2/3 appear twice: once as the end of one part and once as the start of the next.
  const std::vector<double> expected{0, 1.0 / 6, 1.0 / 3, 1.0 / 3, 0.5, 2.0 / 3, 2.0 / 3, 5.0 / 6, 1};
  // Stops the test on a different count, as the loop below reads both vectors by the same index.
  ASSERT_EQ(fractions.size(), expected.size());
  // The fractions come from divisions by 3, which doubles cannot hold exactly, hence the small
  // tolerance.
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(fractions[i], expected[i], 1e-12) << i;
  // Every part is inspected before any is unpacked; publishing comes last.
  EXPECT_EQ(phases.front(), ArchiveJobPhase::preparing());
  EXPECT_EQ(phases[5], ArchiveJobPhase::inspecting());
  EXPECT_EQ(phases[6].kind, ArchiveJobPhase::Kind::running);
  EXPECT_EQ(phases.back(), ArchiveJobPhase::publishing());
}

TEST(DriveZIPMerge, ChecksAllPartsTogetherBeforeWritingAnything) {
  struct Case {
    const char* what;
    // Called with the part, so one case can answer differently for each file.
    std::function<ArchiveInspection(const FileURL& part)> inspection;
    std::optional<std::string> password;
    ArchiveServiceError error;
  };
  // 300'000 entries are under the limit of 500'000 for one part, but two make 600'000. That is the
  // count expected, not 900'000, so the check stops at the part that crosses the limit. In the
  // last case three halves of INT64_MAX do not fit in 64 bits, so the sizes cannot simply be added
  // up.
  const Case cases[] = {
      {"entries over the limit only together", [](const FileURL&) { return ArchiveInspection{300'000, 10, false}; },
       std::nullopt, ArchiveServiceError::tooManyEntries(600'000)},
      {"the second part needs a password",
       [](const FileURL& part) { return ArchiveInspection{1, 10, part.path.ends_with("2.zip")}; }, std::nullopt,
       ArchiveServiceError::passwordRequired()},
      {"more than the disk holds", [](const FileURL&) { return ArchiveInspection{1, INT64_MAX / 2, false}; },
       std::nullopt, ArchiveServiceError::insufficientDiskSpace(0, 0)},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.engine->inspectionOf = c.inspection;
    auto request = f.request(3);
    request.password = c.password;
    const ArchiveServiceError error = f.failure(request);
    EXPECT_EQ(error.kind(), c.error.kind()) << c.what;
    // This error carries sizes that depend on the disk of the machine, so only its kind is
    // compared.
    if (c.error.kind() != ArchiveServiceError::Kind::insufficientDiskSpace) {
      EXPECT_EQ(error, c.error) << c.what;
    }
    // The second part's fault is found before the first part is unpacked.
    EXPECT_EQ(f.engine->extractions, 0) << c.what;
    EXPECT_EQ(support::folderManifest(f.temp / "out"), "") << c.what;
  }
}

TEST(DriveZIPMerge, APartBeyondItsBudgetFailsTheJobAndLeavesNoTraceOfTheOthers) {
  Fixture f;
  // A floor of 65536 bytes and no slack; a part declared as 100 bytes then gets a budget of
  // exactly the floor.
  ArchiveService tight(f.engine, platform::FileAccessCoordinator(), 65536, 0);
  f.engine->inspection = {1, 100, false};
  f.engine->unpack = [](const FileURL& staging, const auto&, std::stop_token) {
    // Part 0 writes 10 bytes and fits. Part 1 writes 1 MiB, 16 times the budget, when part 0 has
    // already been unpacked, so its output has to be removed as well.
    write(staging, "data.bin", std::string(partNumber(staging) == 1 ? 1 << 20 : 10, 'x'));
  };
  try {
    tight.mergeGoogleDriveZIPs(f.request(2), [](const ArchiveJobPhase&) {});
    ADD_FAILURE() << "the merge succeeded";
  } catch (const ArchiveServiceError& error) {
    // The error names the budget that was exceeded, not the amount written.
    EXPECT_EQ(error, ArchiveServiceError::extractedDataTooLarge(65536));
  }
  EXPECT_EQ(support::folderManifest(f.temp / "out"), "");
}

TEST(DriveZIPMerge, CancelledWhileAPartUnpacksLeavesNothingBehind) {
  Fixture f;
  std::atomic<bool> unpacking = false;
  f.engine->unpack = [&](const FileURL& staging, const auto&, std::stop_token stop) {
    write(staging, "partial", "x");
    // Part 0 finishes at once, so the stop arrives with one part complete and another half
    // written.
    if (partNumber(staging) == 0) return;
    unpacking = true;
    while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    throw ArchiveServiceError::cancelled();
  };
  std::stop_source stop;
  std::thread canceller([&] {
    while (!unpacking) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop.request_stop();
  });
  EXPECT_EQ(f.failure(f.request(2), stop.get_token()), ArchiveServiceError::cancelled());
  // Joined before the flag and the stop source go out of scope, as the thread refers to both.
  canceller.join();
  EXPECT_EQ(support::folderManifest(f.temp / "out"), "");
}

}  // namespace
