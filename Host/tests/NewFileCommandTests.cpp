// `orvane new-file` as a person runs it: files under the next free name, the
// blank Office documents, and the exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Host/tests/RunCommand.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace {

const std::string orvaneCommand = ORVANE_EXECUTABLE;

}  // namespace

TEST(NewFileCommand, PrintsEachNewFilesPath) {
  const orvane::testing::TemporaryDirectory folder;
  const std::vector<std::pair<std::string, std::string>> cases{
      {"--kind text", "Untitled.txt"},
      {"--kind text", "Untitled 2.txt"},
      {"--kind markdown --name Notes", "Notes.md"},
      {"--name 'My Report' --kind word", "My Report.docx"},
      {"--kind excel", "Untitled.xlsx"},
  };
  for (const auto& [options, name] : cases) {
    const auto outcome = orvane::hosttest::run(orvaneCommand + " new-file " + folder.path() + " " + options);
    EXPECT_EQ(outcome.status, 0) << options;
    EXPECT_EQ(outcome.output, folder / name + "\n");
  }
  EXPECT_EQ(std::filesystem::file_size(folder / "Untitled.xlsx"), 3315u);
  EXPECT_EQ(std::filesystem::file_size(folder / "My Report.docx"), 1276u);
  EXPECT_EQ(std::filesystem::file_size(folder / "Untitled.txt"), 0u);
}

TEST(NewFileCommand, ExitsWithOneOnFailureAndTwoOnMisuse) {
  const orvane::testing::TemporaryDirectory folder;
  const std::string command = orvaneCommand + " new-file ";
  EXPECT_EQ(orvane::hosttest::run(command + folder / "missing" + " --kind text 2>/dev/null").status, 1);
  EXPECT_EQ(orvane::hosttest::run(command + folder.path() + " --kind text --name ../x 2>/dev/null").status, 1);
  for (const auto& misuse : std::vector<std::string>{"", "--kind text", folder.path(), folder.path() + " --kind pdf",
                                   folder.path() + " --kind", folder.path() + " --kind text --force",
                                   folder.path() + " " + folder.path() + " --kind text"})
    EXPECT_EQ(orvane::hosttest::run(command + misuse + " 2>/dev/null").status, 2) << misuse;
  const auto help = orvane::hosttest::run(command + "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("usage: orvane new-file")) << help.output;
  EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "nothing made by a failed or misused call";
}
