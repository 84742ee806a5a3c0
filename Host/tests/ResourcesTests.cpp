// Where the installed command finds its resources: PREFIX/bin/orvane reads
// PREFIX/share/orvane. Laid out by hand here as `cmake --install` lays it,
// each tree a copy of the built command with some or all of its resources.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path builtResources = fs::path(ORVANE_EXECUTABLE).parent_path().parent_path() / "share" / "orvane";

struct Layout {
  const char* name;
  std::vector<const char*> resources;  // what of share/orvane the tree gets
  int status;
  std::string expected;  // in standard output when it works, else in the error
};

TEST(InstalledCommand, FindsItsResourcesBesideItsFolderOrSaysWhatIsMissing) {
  const std::vector<Layout> layouts = {
      {"installed", {"OrvaneKit_OrvaneActionKit.bundle", "vi.lproj"}, 0,
       "toolTip: Orvane: tìm kiếm và thao tác trong thư mục này\n"},
      {"alone", {}, 1, "OrvaneKit_OrvaneActionKit.bundle/OrvaneMenuIcon.svg\" in {prefix}/share/orvane"},
      {"without strings", {"OrvaneKit_OrvaneActionKit.bundle"}, 1,
       "cannot find the strings tables (\"<language>.lproj/Localizable.strings\") in {prefix}/share/orvane"},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    orvane::testing::TemporaryDirectory prefix;
    fs::create_directories(prefix / "bin");
    fs::copy_file(ORVANE_EXECUTABLE, prefix / "bin/orvane");
    if (!layout.resources.empty()) fs::create_directories(prefix / "share/orvane");
    for (const char* resource : layout.resources)
      fs::copy(builtResources / resource, fs::path(prefix / "share/orvane") / resource, fs::copy_options::recursive);

    const auto result = orvane::testing::runProgram(
        {prefix / "bin/orvane", "finder", "toolbar", "--png", prefix / "glyph.png"},
        {.environment = std::vector<std::string>{"LANGUAGE=vi", "ORVANE_TESTING=1", "XDG_DATA_HOME=" + prefix / "data",
                                                 "XDG_RUNTIME_DIR=" + prefix.path(), "HOME=" + prefix.path()},
         .captureError = true});
    std::string expected = layout.expected;
    if (const auto at = expected.find("{prefix}"); at != std::string::npos) expected.replace(at, 8, prefix.path());
    EXPECT_EQ(result.status, layout.status) << result.error;
    EXPECT_NE((layout.status == 0 ? result.output : result.error).find(expected), std::string::npos)
        << result.output << result.error;
    // A glyph is written only when it can be drawn.
    EXPECT_EQ(fs::exists(prefix / "glyph.png"), layout.status == 0);
  }
}

}  // namespace
