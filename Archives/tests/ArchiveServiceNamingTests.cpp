#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Archives/ArchiveServiceNaming_p.hpp"

using namespace orvane;

namespace {

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ArchiveFileName, AppendsTheExtensionAndRefusesNamesThatCannotBeFileNames) {
  struct Case {
    std::string name;
    std::string extension;
    std::optional<std::string> fileName;
  };
  const Case cases[] = {
      {"Photos", "zip", "Photos.zip"},
      {"backup.zip", "zip", "backup.zip.zip"},  // the extension is always appended
      {" .hidden ", "7z", " .hidden .7z"},       // neither trimmed nor otherwise changed
      {"", "zip", std::nullopt},
      {".", "zip", std::nullopt},
      {"..", "7z", std::nullopt},
      {"a/b", "zip", std::nullopt},
      {std::string("a\0b", 3), "zip", std::nullopt},
      {repeated("x", 251), "zip", repeated("x", 251) + ".zip"},  // 255 bytes in all
      {repeated("x", 252), "zip", std::nullopt},                 // 256 bytes
      {repeated("\xE6\x97\xA5", 100), "7z", std::nullopt},       // 100 characters, 303 bytes
  };
  for (const Case& c : cases) EXPECT_EQ(archivenaming::archiveFileName(c.name, c.extension), c.fileName) << c.name;
}

TEST(MergedFolderName, IsTrimmedFreedOfSeparatorsAndFallsBackWhenNothingIsLeft) {
  struct Case {
    std::string requested;
    std::string published;
  };
  const Case cases[] = {
      {" Trip: Day/1 ", "Trip- Day-1"},
      {"\n\tPhotos 2024\r\n", "Photos 2024"},
      {"\xE2\x80\x83Report\xE2\x80\xA8", "Report"},  // em space and line separator
      {"   ", "Google Drive Download"},
      {"", "Google Drive Download"},
      {".", "Google Drive Download"},
      {" .. ", "Google Drive Download"},
      {"/", "-"},
      {"...", "..."},
      // A NUL would end the name at that byte in every system call.
      {std::string("a\0/etc", 6), "a--etc"},
  };
  for (const Case& c : cases) EXPECT_EQ(archivenaming::sanitizedOutputFolderName(c.requested), c.published) << c.requested;
}

TEST(MergedFolderName, IsCutToOneHundredEightyCharactersWithinTheFileNameByteLimit) {
  EXPECT_EQ(archivenaming::sanitizedOutputFolderName(repeated("a", 200)), repeated("a", 180));
  EXPECT_EQ(archivenaming::sanitizedOutputFolderName(repeated("a", 180)), repeated("a", 180));
  // "e" + combining acute is one character of three bytes: never split.
  EXPECT_EQ(archivenaming::sanitizedOutputFolderName(repeated("e\xCC\x81", 200)), repeated("e\xCC\x81", 80));
  // 180 three-byte characters would take 540 bytes, beyond any file name.
  EXPECT_EQ(archivenaming::sanitizedOutputFolderName(repeated("\xE6\x97\xA5", 200)), repeated("\xE6\x97\xA5", 80));
  // One character longer than the byte limit leaves nothing of its own.
  EXPECT_EQ(archivenaming::sanitizedOutputFolderName("x" + repeated("\xCC\x81", 130)), "Google Drive Download");
}

}  // namespace
