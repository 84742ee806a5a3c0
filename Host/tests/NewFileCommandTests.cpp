// `orvane new-file` as a person runs it: files under the next free name, the
// blank Office documents, and the exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using orvane::testing::runOrvane;

TEST(NewFileCommand, PrintsEachNewFilesPath) {
  const orvane::testing::TemporaryDirectory folder;
  // The cases share one folder and run in this order: the second text file becomes "Untitled
  // 2.txt" only because the first already took "Untitled.txt". The Word case gives --name before
  // --kind, as the options may come in either order.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--kind", "text"}, "Untitled.txt"},
      {{"--kind", "text"}, "Untitled 2.txt"},
      {{"--kind", "markdown", "--name", "Notes"}, "Notes.md"},
      {{"--name", "My Report", "--kind", "word"}, "My Report.docx"},
      {{"--kind", "excel"}, "Untitled.xlsx"},
  };
  for (const auto& [options, name] : cases) {
    std::vector<std::string> arguments{"new-file", folder.path()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const auto outcome = runOrvane(arguments);
    EXPECT_EQ(outcome.status, 0) << name << ": " << outcome.error;
    // The path and one line break are the whole output, so a script can use it as it is.
    EXPECT_EQ(outcome.output, folder / name + "\n");
  }
  // Exact sizes: a change to the contents of either blank Office document has to be matched here.
  // A text file starts empty.
  EXPECT_EQ(std::filesystem::file_size(folder / "Untitled.xlsx"), 3315u);
  EXPECT_EQ(std::filesystem::file_size(folder / "My Report.docx"), 1276u);
  EXPECT_EQ(std::filesystem::file_size(folder / "Untitled.txt"), 0u);
}

TEST(NewFileCommand, ExitsWithOneOnFailureAndTwoOnMisuse) {
  const orvane::testing::TemporaryDirectory folder;
  // A missing folder and a name that would lead out of the folder are well-formed requests that
  // cannot be carried out, so they end with 1, not 2.
  EXPECT_EQ(runOrvane({"new-file", folder / "missing", "--kind", "text"}).status, 1);
  EXPECT_EQ(runOrvane({"new-file", folder.path(), "--kind", "text", "--name", "../x"}).status, 1);
  // In turn: nothing at all, no folder, no kind, an unknown kind, --kind without its value, an
  // unknown option, and two folders.
  for (const auto& misuse : std::vector<std::vector<std::string>>{{},
                                                                  {"--kind", "text"},
                                                                  {folder.path()},
                                                                  {folder.path(), "--kind", "pdf"},
                                                                  {folder.path(), "--kind"},
                                                                  {folder.path(), "--kind", "text", "--force"},
                                                                  {folder.path(), folder.path(), "--kind", "text"}}) {
    std::vector<std::string> arguments{"new-file"};
    arguments.insert(arguments.end(), misuse.begin(), misuse.end());
    EXPECT_EQ(runOrvane(arguments).status, 2) << misuse.size() << " arguments";
  }
  const auto help = runOrvane({"new-file", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("usage: orvane new-file")) << help.output;
  // The refused calls above that named this folder must have left it empty, which is why this test
  // makes no file of its own.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "nothing made by a failed or misused call";
}
