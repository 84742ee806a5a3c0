#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "DeveloperQuickLook/DeveloperPreviewKinds.hpp"
#include "Platform/Core/Text.hpp"

using namespace orvane;

// Every row is what the lookup finds for each of its names, in either letter
// case and behind a folder; a whole name counts only as the last component.
TEST(DeveloperPreviewKinds, EachRowIsFoundByItsOwnNames) {
  for (const DeveloperPreviewKindRow& row : DeveloperPreviewKinds::rows) {
    for (std::string_view extension : row.extensions)
      for (const std::string& name : {"a/Notes." + std::string(extension), "Notes." + platform::text::uppercased(extension)})
        EXPECT_EQ(DeveloperPreviewKinds::kindOf(name), &row) << name;
    for (std::string_view fileName : row.fileNames) {
      for (const std::string& name : {"dir/" + std::string(fileName), platform::text::uppercased(fileName)})
        EXPECT_EQ(DeveloperPreviewKinds::kindOf(name), &row) << name;
      EXPECT_EQ(DeveloperPreviewKinds::kindOf(std::string(fileName) + "/notes.md"), nullptr) << fileName;
    }
  }
  for (const char* path : {"notes.md", "README", "a.", "", "json", "archive.tar.gz"})
    EXPECT_EQ(DeveloperPreviewKinds::kindOf(path), nullptr) << path;
}
