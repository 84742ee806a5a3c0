#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "Archives/ArchiveDestinationResolver.hpp"
#include "Archives/ArchiveJobModels.hpp"
#include "Archives/ArchiveServiceError.hpp"
#include "Archives/DriveZIPGroupDetector.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane;
using platform::FileURL;

namespace {

// A file manager whose Downloads folder the test chooses.
class DownloadsAt : public platform::FileOperations {
 public:
  // Passing nullopt plays a system that has no Downloads folder. Only that lookup is replaced;
  // everything else comes from the base class.
  explicit DownloadsAt(std::optional<std::string> folder) : folder_(std::move(folder)) {}
  std::optional<std::string> downloadsDirectory() const override { return folder_; }

 private:
  std::optional<std::string> folder_;
};

// The real file operations, for tests whose outcome depends on what is on disk.
const platform::FileOperations& files() { return platform::FileOperations::standard(); }

}  // namespace

TEST(ArchiveCreationFormat, IsKnownByItsExactNameString) {
  EXPECT_EQ(fromRawValue<ArchiveCreationFormat>("7z"), ArchiveCreationFormat::sevenZip);
  EXPECT_EQ(fromRawValue<ArchiveCreationFormat>("zip"), ArchiveCreationFormat::zip);
  // Matching is case-sensitive, so the upper-case display name cannot be read back as a raw value.
  EXPECT_EQ(fromRawValue<ArchiveCreationFormat>("7Z"), std::nullopt);
  EXPECT_EQ(fromRawValue<ArchiveCreationFormat>("ZIP"), std::nullopt);
  EXPECT_EQ(fileExtension(ArchiveCreationFormat::sevenZip), "7z");
  EXPECT_EQ(displayName(ArchiveCreationFormat::sevenZip), "7Z");
  EXPECT_EQ(displayName(ArchiveCreationFormat::zip), "ZIP");
  EXPECT_EQ(toJSON(ArchiveCreationFormat::sevenZip), "7z");
  EXPECT_EQ(archiveCreationFormatFromJSON("zip"), ArchiveCreationFormat::zip);
  // An unknown name in JSON throws, whereas fromRawValue answers nullopt, so callers of the two
  // must handle failure differently.
  EXPECT_THROW(archiveCreationFormatFromJSON("rar"), platform::json::DecodingError);
}

TEST(ArchiveJobPhase, RunningPhasesCompareTheirFractionsAsDoubles) {
  EXPECT_EQ(ArchiveJobPhase::running(0.5), ArchiveJobPhase::running(0.5));
  EXPECT_NE(ArchiveJobPhase::running(0.5), ArchiveJobPhase::running(0.25));
  // NaN is unequal to itself, and the phase passes this on: code waiting for a phase to equal its
  // earlier value would see a change each time.
  const auto nan = ArchiveJobPhase::running(std::nan(""));
  EXPECT_NE(nan, nan);
  EXPECT_EQ(ArchiveJobPhase::publishing(), ArchiveJobPhase::publishing());
  EXPECT_NE(ArchiveJobPhase::preparing(), ArchiveJobPhase::inspecting());
}

TEST(ArchiveServiceError, DescribesEachCaseWithItsPayload) {
  using E = ArchiveServiceError;
  // Sizes are counted in decimal units: 536870912 bytes divided by 1,000,000 is 536.87, shown as
  // 536.9 MB, and zero is spelled out as Zero KB. An engine failure shows the tool's own message
  // when there is one; an absent or empty message falls back to the exit code.
  const std::pair<E, std::string> cases[] = {
      {E::sourceStillDownloading("a.zip"),
       "a.zip has not finished downloading from iCloud. Check your network connection and try again."},
      {E::invalidArchiveName("x/y"), "\u201Cx/y\u201D is not a valid archive name."},
      {E::insufficientDiskSpace(0, 0), "Not enough free disk space: about Zero KB is needed but only Zero KB is available."},
      {E::insufficientDiskSpace(1'200'000'000, 5'000'000),
       "Not enough free disk space: about 1.2 GB is needed but only 5 MB is available."},
      {E::unsafeArchiveContent("link -> /etc"), "The archive contains unsafe content and was not extracted (link -> /etc)."},
      {E::tooManyEntries(500001), "The archive contains too many items to extract safely (500001)."},
      {E::extractedDataTooLarge(536870912),
       "Extraction stopped because the archive expanded beyond the safety limit (536.9 MB)."},
      {E::engineFailure(2, std::nullopt), "The archive tool failed (exit code 2)."},
      {E::engineFailure(2, ""), "The archive tool failed (exit code 2)."},
      {E::engineFailure(2, "ERROR: Data Error"), "ERROR: Data Error"},
      {E::destinationUnwritable("/ro"), "The destination folder is not writable (/ro)."},
      {E::archiveToolUnavailable(),
       "Orvane's built-in archive engine is missing or cannot be executed. Reinstall Orvane and try again."},
      {E::sourcesNotInSameFolder(), "All selected items must be in the same folder to compress them together."},
      {E::passwordRequired(), "This archive is password-protected. Enter the password to extract it."},
      {E::wrongPassword(), "The password is incorrect."},
      {E::archiveMetadataTooLarge(), "The archive metadata is too large to inspect safely."},
      {E::nothingExtracted(), "The archive produced no files. It may be empty or corrupted."},
      {E::cancelled(), "The operation was cancelled."},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.errorDescription(), text);
  // A payload that looks like a format is shown as it is.
  EXPECT_EQ(E::destinationUnwritable("/a %@ %d %%").errorDescription(),
            "The destination folder is not writable (/a %@ %d %%).");
}

TEST(ArchiveServiceError, EqualityComparesCaseAndPayload) {
  using E = ArchiveServiceError;
  EXPECT_EQ(E::engineFailure(2, "x"), E::engineFailure(2, "x"));
  // These two read the same to the user but stay different values, since equality looks at the
  // payload and not at the text.
  EXPECT_NE(E::engineFailure(2, ""), E::engineFailure(2, std::nullopt));
  EXPECT_NE(E::engineFailure(2, "x"), E::engineFailure(1, "x"));
  // The needed and the available size are both numbers, so swapping them compiles; this pins that
  // their order counts.
  EXPECT_NE(E::insufficientDiskSpace(1, 2), E::insufficientDiskSpace(2, 1));
  EXPECT_NE(E::invalidArchiveName("a"), E::sourceStillDownloading("a"));
  EXPECT_EQ(E::cancelled(), E::cancelled());
}

TEST(ArchiveDestinationResolver, ExtractionBaseFollowsThePreset) {
  orvane::testing::TemporaryDirectory dir;
  const std::string archive = dir.write("in/a.zip", "x");
  const std::string plainFile = dir.write("file.txt", "x");
  std::filesystem::create_directory(dir / "target");
  // The link leads to a real folder, so a resolver that resolved links would return target instead
  // of link.
  std::filesystem::create_directory_symlink(dir / "target", dir / "link");
  const FileURL archiveURL = FileURL::fileURL(archive);
  const DownloadsAt downloads("/home/u/Downloads");
  const DownloadsAt none(std::nullopt);
  using P = ArchiveDestinationPreset;
  using namespace ArchiveDestinationResolver;

  EXPECT_EQ(extractionBase(P::sameFolder, archiveURL, std::nullopt, none)->path, dir / "in");
  // The base is the archive's own folder here too; the new folder itself is not part of this
  // answer.
  EXPECT_EQ(extractionBase(P::newFolderNextToArchive, archiveURL, std::nullopt, none)->path, dir / "in");
  EXPECT_EQ(extractionBase(P::downloads, archiveURL, std::nullopt, downloads)->path, "/home/u/Downloads");
  EXPECT_EQ(extractionBase(P::downloads, archiveURL, std::nullopt, none), std::nullopt);
  // The custom path is used as given, through a link, untrimmed.
  EXPECT_EQ(extractionBase(P::custom, archiveURL, dir / "link", none)->path, dir / "link");
  // A custom path must name an existing folder: a plain file, an empty string and no path at all
  // each give nullopt.
  EXPECT_EQ(extractionBase(P::custom, archiveURL, plainFile, none), std::nullopt);
  EXPECT_EQ(extractionBase(P::custom, archiveURL, std::string(), none), std::nullopt);
  EXPECT_EQ(extractionBase(P::custom, archiveURL, std::nullopt, none), std::nullopt);
  // The leading space makes this a different, relative path that names no folder. Trimming it
  // would wrongly find target.
  EXPECT_EQ(extractionBase(P::custom, archiveURL, " " + (dir / "target"), none), std::nullopt);
}

TEST(ArchiveDestinationResolver, AvailableURLSkipsTakenAndReservedNames) {
  orvane::testing::TemporaryDirectory dir;
  std::filesystem::create_directory(dir / "Photos");
  std::filesystem::create_directory(dir / "Photos 2");
  dir.write("Report.tar.gz", "x");
  std::set<std::string> reserved;
  using ArchiveDestinationResolver::availableURL;

  // Photos and Photos 2 exist on disk, so 3 is the first free number. The call also adds the
  // chosen name to the set, in lower case.
  EXPECT_EQ(availableURL(FileURL::fileURL(dir / "Photos", true), reserved, files()).path, dir / "Photos 3");
  EXPECT_TRUE(reserved.count("photos 3"));
  // Nothing named Photos 3 was created, so only the reservation from the call before pushes this
  // one to 4. That keeps two jobs planned together from choosing one folder.
  EXPECT_EQ(availableURL(FileURL::fileURL(dir / "Photos", true), reserved, files()).path, dir / "Photos 4");
  EXPECT_TRUE(reserved.count("photos 4"));
  // The number goes before the last extension only, so tar counts as part of the name.
  EXPECT_EQ(availableURL(FileURL::fileURL(dir / "Report.tar.gz"), reserved, files()).path, dir / "Report.tar 2.gz");
  EXPECT_EQ(availableURL(FileURL::fileURL(dir / "free.txt"), reserved, files()).path, dir / "free.txt");

  // A decomposed accent meets its composed, lower-cased reservation.
  std::set<std::string> accents{"caf\u00E9.txt"};
  // No such file is on disk; the clash comes from the set alone. Names are composed and
  // lower-cased for comparison, but the result keeps the spelling it was given.
  EXPECT_EQ(availableURL(FileURL::fileURL(dir / "CAFE\u0301.txt"), accents, files()).path, dir / "CAFE\u0301 2.txt");
  // A dangling link takes its name too.
  std::filesystem::create_symlink(dir / "nowhere", dir / "gone");
  std::set<std::string> empty;
  // A check that follows links would report gone as missing, because its target does not exist,
  // and would hand out a name that is already in use.
  EXPECT_EQ(availableURL(FileURL::fileURL(dir / "gone"), empty, files()).path, dir / "gone 2");
}

TEST(DriveZIPGroupDetector, RecognisesZIPFilesByName) {
  EXPECT_TRUE(DriveZIPGroupDetector::isZIP(FileURL::fileURL("/d/ARCHIVE.Zip")));
  // The trailing slash marks a folder, so the extension does not count.
  EXPECT_FALSE(DriveZIPGroupDetector::isZIP(FileURL::fileURL("/d/bundle.zip/")));
  EXPECT_FALSE(DriveZIPGroupDetector::isZIP(FileURL::fileURL("/d/a.zip.part")));
  // A name that is nothing but a dot and zip is a hidden file without an extension.
  EXPECT_FALSE(DriveZIPGroupDetector::isZIP(FileURL::fileURL("/d/.zip")));
}

TEST(DriveZIPGroupDetector, SuggestsTheSharedNameWithoutPartNumbers) {
  const auto urls = [](std::initializer_list<const char*> names) {
    std::vector<FileURL> out;
    for (const char* name : names) out.push_back(FileURL::fileURL(std::string("/d/") + name));
    return out;
  };
  // Names are compared without regard to case and the first one's spelling is kept: Backup Part2
  // and backup PART3 share Backup Part, and the dangling part word goes too, leaving Backup.
  // Sharing only the letter a, or nothing, gives the default name, as does an empty list. In the
  // accent case the two names share the letter e and even the first byte of the accent, yet each e
  // with its accent is one character and they differ, so the result stops at Caf.
  const std::pair<std::vector<FileURL>, std::string> cases[] = {
      {urls({"drive-download-20240101T120000Z-001.zip", "drive-download-20240101T120000Z-002.zip"}),
       "drive-download-20240101T120000Z"},
      {urls({"Photos-20240101T000000Z-001.zip"}), "Photos-20240101T000000Z"},
      {urls({"Backup Part2.zip", "backup PART3.zip"}), "Backup"},
      {urls({"Backup-part0003.zip", "Backup-part0004.zip"}), "Backup"},
      {urls({"a1.zip", "a2.zip"}), "Google Drive Download"},
      {urls({"Holiday.zip", "Work.zip"}), "Google Drive Download"},
      {urls({"Caf\u00E9 trip-1.zip", "CAF\u00C9 TRIP-2.zip"}), "Caf\u00E9 trip"},
      // Characters are dropped whole: the shared prefix never ends inside one.
      {urls({"Cafe\u0301 a-1.zip", "Cafe\u0300 b-2.zip"}), "Caf"},
      {{}, "Google Drive Download"},
  };
  for (const auto& [input, name] : cases) EXPECT_EQ(DriveZIPGroupDetector::suggestedFolderName(input), name);
}
