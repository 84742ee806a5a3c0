/*
 * Checks how file names map to archive formats and to the stem left when the archive extension is
 * removed. Some tests use fixed tables of names, while one walks the catalog's own format table,
 * so a row added there is tested without a new case here. The last test covers the destination
 * presets and the collision policy, including their JSON forms. Names are plain strings, and no
 * archive is opened.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "OrvaneActionKit/ArchiveCatalog.hpp"
#include "Platform/Core/Text.hpp"

using namespace orvane;

// Only the last extension counts, in either letter case: "a.tar.gz.part" ends in "part" and is no
// archive. "/dir/.zip" is refused because its only dot begins the name, which leaves no extension.
TEST(ArchiveCatalog, IsArchivePath) {
  const std::pair<const char*, bool> cases[] = {{"a/B.ZIP", true},     {"x.tar.gz", true},   {"notes.7Z", true},
                                                {"README", false},     {"a.tar.gz.part", false}, {"image.jpeg", false},
                                                {"/dir/.zip", false},  {"disk.iso", true},   {"comic.cbz", true}};
  for (const auto& [path, expected] : cases) EXPECT_EQ(ArchiveCatalog::isArchivePath(path), expected) << path;
}

// The list is compared in order, so adding, removing or moving an extension in the catalog has to
// be repeated here.
TEST(ArchiveCatalog, ExtractableExtensionsAreTheFormatsInTableOrder) {
  const std::vector<std::string_view> expected{"zip", "7z",  "rar",  "tar", "gz",  "tgz", "bz2",  "tbz", "tbz2", "xz",  "txz",
                                               "zst", "tzst", "lz4", "lzma", "br", "jar", "cbz", "cbr", "cb7",  "iso"};
  EXPECT_EQ(std::vector<std::string_view>(ArchiveCatalog::extractableExtensions.begin(),
                                          ArchiveCatalog::extractableExtensions.end()),
            expected);
  const std::pair<const char*, ArchiveFormat> formats[] = {
      {"a/B.ZIP", ArchiveFormat::zip},    {"x.tar.gz", ArchiveFormat::gzip},     {"x.TBZ", ArchiveFormat::tarBzip2},
      {"x.tbz2", ArchiveFormat::tarBzip2}, {"disk.iso", ArchiveFormat::diskImage}, {"a.tar", ArchiveFormat::tar}};
  for (const auto& [path, format] : formats) {
    // Asserted rather than expected, as the next line dereferences the result.
    ASSERT_NE(ArchiveCatalog::formatOf(path), nullptr) << path;
    EXPECT_EQ(ArchiveCatalog::formatOf(path)->format, format) << path;
  }
  for (const char* path : {"README", "a.tar.gz.part", "/dir/.zip", "a.", ""})
    EXPECT_EQ(ArchiveCatalog::formatOf(path), nullptr) << path;
}

// Every row is what the lookups find for each of its extensions, in either
// letter case; a bare stream also names a compressed tar after ".tar.", and
// no other row does.
TEST(ArchiveCatalog, EachRowIsFoundByItsOwnNamesOnly) {
  for (const ArchiveFormatRow& row : ArchiveCatalog::formats) {
    const bool namesCompressedTars = row.stream != ArchiveStream::none && !row.tarShorthand;
    for (std::string_view extension : row.extensions) {
      // A blank extension would build "Notes.", and a name ending in a dot has no format, as "a."
      // shows above.
      if (extension.empty()) continue;
      for (const std::string& name : {"Notes." + std::string(extension), "Notes." + platform::text::uppercased(extension)}) {
        // Compares addresses, not contents: formatOf must return this very row, so an extension
        // listed in two rows fails for one of them.
        EXPECT_EQ(ArchiveCatalog::formatOf(name), &row) << name;
        EXPECT_TRUE(ArchiveCatalog::hasFormat("a/" + name, row.format)) << name;
        EXPECT_EQ(ArchiveCatalog::archiveStem(name), "Notes") << name;
        EXPECT_FALSE(ArchiveCatalog::compressedTarName(name)) << name;
        // "Notes." is six characters, so "Notes.gz" becomes "Notes.Tar.gz". The capital T also
        // shows that the ".tar." part is matched in either letter case.
        const std::string tarName = "Notes.Tar." + name.substr(6);
        const auto compressedTar = ArchiveCatalog::compressedTarName(tarName);
        EXPECT_EQ(compressedTar.has_value(), namesCompressedTars) << tarName;
        if (compressedTar) {
          EXPECT_EQ(compressedTar->stream, &row) << tarName;
          EXPECT_EQ(compressedTar->stem, "Notes") << tarName;
        }
      }
    }
  }
}

// ".tar" goes together with a bare compression suffix but stays before a format that is a tar or
// container by itself: "x.tar.xz" gives "x", while "x.tar.tgz" and "x.tar.zip" give "x.tar". A
// lone ".zip" is kept whole, yet ".tar.gz" leaves an empty stem, which callers must expect.
TEST(ArchiveCatalog, ArchiveStem) {
  const std::pair<const char*, const char*> cases[] = {
      {"Backup.TAR.GZ", "Backup"}, {"data.tgz", "data"},    {"photos.tar.lzma", "photos"}, {"a.b.zip", "a.b"},
      {"archive", "archive"},      {".zip", ".zip"},        {".tar.gz", ""},               {"x.tar.br", "x"},
      {"caf\xC3\xA9.Tar.Zst", "caf\xC3\xA9"},
      {"x.tar.bz2", "x"},          {"x.tar.xz", "x"},       {"x.tar.lz4", "x"},            {"x.tbz2", "x"},
      {"x.tar.tgz", "x.tar"},      {"x.tar.zip", "x.tar"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(ArchiveCatalog::archiveStem(name), stem) << name;
}

TEST(ArchiveCatalog, PresetsAndPolicies) {
  EXPECT_FALSE(providesMenuRow(ArchiveDestinationPreset::sameFolder));
  EXPECT_FALSE(providesMenuRow(ArchiveDestinationPreset::newFolderNextToArchive));
  EXPECT_TRUE(providesMenuRow(ArchiveDestinationPreset::downloads));
  EXPECT_TRUE(providesMenuRow(ArchiveDestinationPreset::custom));
  EXPECT_EQ(fromRawValue<ArchiveCollisionPolicy>("keepBoth"), ArchiveCollisionPolicy::keepBoth);
  // Raw values are matched by exact case, unlike file extensions.
  EXPECT_EQ(fromRawValue<ArchiveCollisionPolicy>("KeepBoth"), std::nullopt);
  EXPECT_EQ(archiveDestinationPresetFromJSON(toJSON(ArchiveDestinationPreset::custom)), ArchiveDestinationPreset::custom);
  // The text is valid JSON, so parsing succeeds and the error comes from the unknown policy name.
  EXPECT_THROW(archiveCollisionPolicyFromJSON(platform::json::parse("\"replace\"")), platform::json::DecodingError);
}
