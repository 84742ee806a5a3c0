// Compression and merging through the service with the real 7zz: what goes in
// comes out byte for byte, links stay links, staging folders (the job's own
// and other jobs') never end up inside an archive while everything else the
// user selected does, and overlapping parts of a real multi-part download
// keep both copies.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "Archives/ArchiveService.hpp"
#include "Archives/ArchiveServiceError.hpp"
#include "Archives/ArchiveStaging_p.hpp"
#include "Archives/SevenZipEngine.hpp"
#include "ArchiveTestSupport.hpp"
#include "Platform/Files/FileOperations.hpp"
#include "TestSupport/FolderManifest.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane;
using platform::FileURL;
namespace support = orvane::testing;
namespace fs = std::filesystem;

namespace {

// The tool as the product finds it: beside the running executable.
std::shared_ptr<const SevenZipEngine> realEngine() {
  // Each call builds a new engine, so the one that later inspects an archive is not the one the
  // shared service compresses with. The location handed over is the path of the running test
  // binary.
  return std::make_shared<SevenZipEngine>(SevenZipEngine::detect({}, FileURL::fileURL(support::selfExecutable(), false)));
}

// Built on the first call and kept until the process ends. C++ lets one thread run this
// initialisation while others wait, which matters when the two-job test runs alone and both its
// threads arrive here first.
const ArchiveService& service() {
  static const ArchiveService shared(realEngine(), platform::FileAccessCoordinator());
  return shared;
}

void ignorePhase(const ArchiveJobPhase&) {}

// Returns the URL the service reports, not one worked out here, so callers can check the published
// name. A failed job throws through this helper.
FileURL compress(const std::vector<std::string>& items, const std::string& destination, std::string name,
                 ArchiveCreationFormat format = ArchiveCreationFormat::zip,
                 std::optional<std::string> password = std::nullopt) {
  // The braces fill the request by position, so a reordered or added member there has to be
  // matched here. The item list starts empty and is filled in the loop below.
  ArchiveCompressionRequest request{{}, FileURL::fileURL(destination, true), std::move(name), format, std::move(password)};
  for (const auto& item : items) request.itemURLs.push_back(FileURL::fileURL(item));
  return service().compress(request, ignorePhase);
}

// Unpacks with the tool itself into `folder`; true when it succeeded.
bool unpack(const std::string& archive, const std::string& folder, const std::string& password = "") {
  fs::create_directories(folder);
  // With -y and an always present -p the tool has nothing to ask, so a wrong password ends in a
  // failure and not in a wait for input. -snld permits links that lead outside the folder, which
  // the link test needs, and -- keeps a path from being read as a switch.
  return support::runTool({"7zz", "x", "-y", "-snld", "-p" + password, "-o" + folder, "--", archive}, folder) == 0;
}

// Holds each value from 0 to 255 once, NUL, CR and LF among them, so any text conversion on the
// way would alter the file.
std::string bytesOfEveryValue() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

TEST(SevenZipCompression, WhatGoesInComesOutByteForByteInEveryFormatWithAndWithoutPassword) {
  support::TemporaryDirectory temp;
  // This name and the next spell é as one code point and as e plus a combining accent. A step that
  // normalised names would change one of them.
  temp.write("src/caf\u00E9 composed.txt", "NFC");
  temp.write("src/cafe\u0301 decomposed.txt", "NFD");
  temp.write("src/empty.txt", "");
  temp.write("src/nested/deep/every byte.bin", bytesOfEveryValue());
  temp.write("src/\u65E5\u672C\u8A9E.txt", std::string(300'000, 'z'));
  // An empty folder has no file to imply it, so it comes back only if it was stored as an entry of
  // its own.
  fs::create_directories(temp / "src/empty folder");
  fs::create_directories(temp / "out");

  struct Case {
    ArchiveCreationFormat format;
    std::optional<std::string> password;
  };
  const Case cases[] = {{ArchiveCreationFormat::zip, std::nullopt},
                        {ArchiveCreationFormat::zip, "s3cret pass"},
                        {ArchiveCreationFormat::sevenZip, std::nullopt},
                        {ArchiveCreationFormat::sevenZip, "s3cret pass"}};
  for (const Case& c : cases) {
    // The label also names the unpacking folder, for example "unpacked zip with password", so no
    // case unpacks over the output of another.
    const std::string label = std::string(fileExtension(c.format)) + (c.password ? " with password" : "");
    const FileURL archive = compress({temp / "src"}, temp / "out", "Backup", c.format, c.password);
    EXPECT_EQ(archive.path, temp / ("out/Backup." + std::string(fileExtension(c.format)))) << label;

    const std::string unpacked = temp / ("unpacked " + label);
    ASSERT_TRUE(unpack(archive.path, unpacked, c.password.value_or(""))) << label;
    // The item itself is the top level of the archive, hence the comparison with unpacked/src and
    // not with the unpacking folder.
    EXPECT_EQ(support::folderManifest(unpacked + "/src"), support::folderManifest(temp / "src")) << label;
    // Encrypted archives are encrypted: the engine sees that they need a password.
    EXPECT_EQ(realEngine()->inspect(archive, std::nullopt).needsPassword, c.password.has_value()) << label;
    // Both cases of a format publish under the same name, so the first archive has to go before
    // the second job runs.
    fs::remove(archive.path);
  }
}

TEST(SevenZipCompression, StoresALinkAsALinkAndNothingOfTheFolderItPointsTo) {
  support::TemporaryDirectory temp;
  temp.write("private/secret.txt", "not for sharing");
  temp.write("share/readme.txt", "hello");
  // One relative and one absolute link lead to the same sibling folder. Following either would
  // bring secret.txt into the archive.
  fs::create_directory_symlink("../private", temp / "share/private link");
  fs::create_directory_symlink(temp / "private", temp / "share/absolute link");
  fs::create_directories(temp / "out");
  const FileURL archive = compress({temp / "share"}, temp / "out", "share");

  ASSERT_TRUE(unpack(archive.path, temp / "unpacked"));
  EXPECT_TRUE(fs::is_symlink(temp / "unpacked/share/private link"));
  // The link text has to come back unchanged. Seen from the unpacked copy it would lead to
  // unpacked/private, which must not exist.
  EXPECT_EQ(fs::read_symlink(temp / "unpacked/share/private link"), "../private");
  EXPECT_FALSE(fs::exists(temp / "unpacked/private"));
  // Catches contents stored below a link's own name, which the check for a separate private folder
  // would miss.
  EXPECT_EQ(support::folderManifest(temp / "unpacked").find("secret"), std::string::npos);
}

TEST(SevenZipCompression, LeavesOutStagingFoldersAndNothingElse) {
  support::TemporaryDirectory temp;
  temp.write("project/main.c", "int main(void) { return 0; }\n");
  // The user's own items whose names begin like staging folders.
  temp.write("project/.orvane-archive-notes/todo.txt", "mine");
  // A regular file, where the item above is a folder: the shared prefix alone must not exclude
  // either kind.
  temp.write("project/sub/.orvane-archive-1234", "mine too");

  // This job's staging folder lies inside the item: the destination is in it.
  const FileURL archive = compress({temp / "project"}, temp / "project", "project");
  EXPECT_EQ(archive.path, temp / "project/project.zip");

  ASSERT_TRUE(unpack(archive.path, temp / "unpacked"));
  // The archive was published into its own source folder after packing. Removing it brings the
  // source back to what was packed, so the manifests can be equal.
  fs::remove(temp / "project/project.zip");
  EXPECT_EQ(support::folderManifest(temp / "unpacked/project"), support::folderManifest(temp / "project"));
}

TEST(SevenZipCompression, TwoJobsAtOnceEachPublishOnlyTheirOwnItems) {
  support::TemporaryDirectory temp;
  // Two hundred files of 20,000 bytes, four million in all, give the jobs time to overlap. The
  // fill letter repeats after 26 files, so file 26 holds 'a' again.
  for (int i = 0; i < 200; ++i) temp.write("tree/sub/file-" + std::to_string(i) + ".txt", std::string(20'000, 'a' + i % 26));
  // One job packs the whole tree beside it while another packs a part of it
  // into the tree itself, its staging folder appearing inside the first job's item.
  std::exception_ptr innerFailure;
  std::thread inner([&] {
    try {
      compress({temp / "tree/sub"}, temp / "tree", "inner");
    } catch (...) {
      // An exception leaving a thread function ends the whole process, so it is kept here and
      // examined after the join.
      innerFailure = std::current_exception();
    }
  });
  std::optional<FileURL> outer;
  try {
    outer = compress({temp / "tree"}, temp.path(), "outer");
  } catch (const std::exception& error) {
    // Caught here because unwinding past a thread that has not been joined would end the process.
    ADD_FAILURE() << "the outer job failed: " << error.what();
  }
  inner.join();
  EXPECT_FALSE(innerFailure);
  ASSERT_TRUE(outer);

  ASSERT_TRUE(unpack(outer->path, temp / "unpacked"));
  EXPECT_EQ(support::folderManifest(temp / "unpacked").find(staging::folderPrefix), std::string::npos);
  for (int i = 0; i < 200; ++i)
    EXPECT_TRUE(fs::exists(temp / ("unpacked/tree/sub/file-" + std::to_string(i) + ".txt"))) << i;
  // Whether the outer archive also caught inner.zip depends on timing, so only its presence on
  // disk is checked.
  EXPECT_TRUE(fs::exists(temp / "tree/inner.zip"));
  for (const auto& entry : fs::directory_iterator(temp / "tree"))
    EXPECT_FALSE(entry.path().filename().string().starts_with(staging::folderPrefix)) << entry.path();
}

TEST(SevenZipMerge, MergesRealPartsKeepingBothCopiesOfAnOverlappingEntry) {
  support::TemporaryDirectory temp;
  // The script writes to relative names, so it has to run in the temporary folder. The parts share
  // a.jpg with different bytes, and each has one text file of its own, holding "x" in part 1 and
  // "xx" in part 2.
  ASSERT_EQ(support::runPython(R"py(
import zipfile
for n, photo in ((1, b'first'), (2, b'second')):
    with zipfile.ZipFile('Trip-20240101T000000Z-00%d.zip' % n, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('Trip/Photos/2020/a.jpg', photo)
        z.writestr('Trip/only-in-%d.txt' % n, b'x' * n)
)py",
                                temp.path()),
            0);
  fs::create_directories(temp / "out");
  const DriveZIPMergeRequest request{{FileURL::fileURL(temp / "Trip-20240101T000000Z-001.zip"),
                                      FileURL::fileURL(temp / "Trip-20240101T000000Z-002.zip")},
                                     FileURL::fileURL(temp / "out", true),
                                     "Trip",
                                     std::nullopt};
  const auto result = service().mergeGoogleDriveZIPs(request, ignorePhase);
  // The merged folder bears the requested name and the parts' own top folder stays below it, which
  // gives Trip/Trip in the paths that follow.
  EXPECT_EQ(result.publishedFolderURL.path, temp / "out/Trip");
  const auto& files = platform::FileOperations::standard();
  EXPECT_EQ(files.readRegularFile(temp / "out/Trip/Trip/Photos/2020/a.jpg", 100), "first");
  // The copy from the later part gets the number, placed before the extension.
  EXPECT_EQ(files.readRegularFile(temp / "out/Trip/Trip/Photos/2020/a 2.jpg", 100), "second");
  EXPECT_EQ(files.readRegularFile(temp / "out/Trip/Trip/only-in-2.txt", 100), "xx");
  // The destination holds the merged folder and nothing else.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp / "out"), fs::directory_iterator()), 1);
}

}  // namespace
