#include <gtest/gtest.h>

#include "OrvaneActionKit/ArchiveCatalog.hpp"

using namespace orvane;

TEST(ArchiveCatalog, IsArchivePath) {
  const std::pair<const char*, bool> cases[] = {{"a/B.ZIP", true},     {"x.tar.gz", true},   {"notes.7Z", true},
                                                {"README", false},     {"a.tar.gz.part", false}, {"image.jpeg", false},
                                                {"/dir/.zip", false},  {"disk.iso", true},   {"comic.cbz", true}};
  for (const auto& [path, expected] : cases) EXPECT_EQ(ArchiveCatalog::isArchivePath(path), expected) << path;
}

TEST(ArchiveCatalog, ArchiveStem) {
  const std::pair<const char*, const char*> cases[] = {
      {"Backup.TAR.GZ", "Backup"}, {"data.tgz", "data"},    {"photos.tar.lzma", "photos"}, {"a.b.zip", "a.b"},
      {"archive", "archive"},      {".zip", ".zip"},        {".tar.gz", ""},               {"x.tar.br", "x"},
      {"caf\xC3\xA9.Tar.Zst", "caf\xC3\xA9"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(ArchiveCatalog::archiveStem(name), stem) << name;
}

TEST(ArchiveCatalog, PresetsAndPolicies) {
  EXPECT_FALSE(providesMenuRow(ArchiveDestinationPreset::sameFolder));
  EXPECT_FALSE(providesMenuRow(ArchiveDestinationPreset::newFolderNextToArchive));
  EXPECT_TRUE(providesMenuRow(ArchiveDestinationPreset::downloads));
  EXPECT_TRUE(providesMenuRow(ArchiveDestinationPreset::custom));
  EXPECT_EQ(fromRawValue<ArchiveCollisionPolicy>("keepBoth"), ArchiveCollisionPolicy::keepBoth);
  EXPECT_EQ(fromRawValue<ArchiveCollisionPolicy>("KeepBoth"), std::nullopt);
  EXPECT_EQ(archiveDestinationPresetFromJSON(toJSON(ArchiveDestinationPreset::custom)), ArchiveDestinationPreset::custom);
  EXPECT_THROW(archiveCollisionPolicyFromJSON(platform::json::parse("\"replace\"")), platform::json::DecodingError);
}
