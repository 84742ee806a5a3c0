// `orvane preview` on every developer file type, run as the real executable.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Host/tests/RunCommand.hpp"

namespace {

using orvane::hosttest::Outcome;
using orvane::hosttest::run;

class DeveloperPreviewCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-preview-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string write(const std::string& name, const std::string& data) {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << data;
    return folder_ + "/" + name;
  }
  std::string folder_;
};

}  // namespace

TEST_F(DeveloperPreviewCommand, RendersEveryDeveloperFileType) {
  const std::string orvane = ORVANE_EXECUTABLE;
  const std::string db = folder_ + "/app.sqlite";
  ASSERT_EQ(run("sqlite3 " + db + " 'CREATE TABLE t(x); INSERT INTO t VALUES (42);'").status, 0);
  const std::pair<std::string, std::string> files[] = {
      {write("data.json", "{\"a\": [1, true]}"), "<div class=tree>"},
      {write("t.csv", "a,b\n1,2\n"), "<th class=row>2</th>"},
      {write("t.tsv", "a\tb\n1\t2\n"), "<span class=badge>TSV</span>"},
      {write("app.log", "ERROR boom\n"), "<tr class='error'>"},
      {write("c.yaml", "k: v\n"), "<span class=key>k</span>"},
      {write("c.toml", "k = 1\n"), "<span class=key>k </span>"},
      {write("x.xml", "<a/>\n"), "<span class=badge>XML</span>"},
      {db, "<td>42</td>"},
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "<b>DejaVu Sans</b>"},
  };
  for (const auto& [file, fragment] : files) {
    const auto summary = run(orvane + " preview " + file);
    EXPECT_EQ(summary.status, 0) << file;
    EXPECT_NE(summary.output.find("extension: developer\n"), std::string::npos) << summary.output;
    EXPECT_NE(summary.output.find("content size: 940 x 740\n"), std::string::npos) << summary.output;
    EXPECT_NE(summary.output.find("title: " + std::filesystem::path(file).filename().string() + "\n"),
              std::string::npos);
    const auto page = run(orvane + " preview --raw " + file);
    EXPECT_EQ(page.status, 0) << file;
    EXPECT_NE(page.output.find(fragment), std::string::npos) << file;
  }
  // Source code and plain text go to the developer preview's code page;
  // Markdown, archives and files nobody declares to the Markdown preview.
  const std::pair<std::string, std::string> routes[] = {
      {"tool.py", "developer"}, {"notes.txt", "developer"}, {"setup.ini", "developer"}, {".env", "developer"},
      {"Makefile", "developer"}, {"main.CPP", "developer"}, {"readme.md", "markdown"}, {"README", "markdown"},
      {"notes.mdx", "markdown"}, {"x.weird", "markdown"},
  };
  for (const auto& [name, extension] : routes) {
    const auto summary = run(orvane + " preview " + write(name, "text\n"));
    EXPECT_NE(summary.output.find("extension: " + extension + "\n"), std::string::npos) << name << summary.output;
  }
  // Forced to the developer preview, any text becomes a code page.
  const auto forced = run(orvane + " preview --developer --raw " + write("readme.md", "# hi\n"));
  EXPECT_NE(forced.output.find("<span class=badge>MD</span>"), std::string::npos);
  // Failures are reported with their text and a non-zero status.
  EXPECT_EQ(run(orvane + " preview " + write("bad.json", "[1,]") + " 2>/dev/null").status, 1);
  const auto error = run(orvane + " preview " + folder_ + "/bad.json 2>&1");
  EXPECT_NE(error.output.find("This JSON file is malformed."), std::string::npos);
}
