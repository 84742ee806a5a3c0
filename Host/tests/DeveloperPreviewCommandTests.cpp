// `orvane preview` on every developer file type, run as the real executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using orvane::testing::runOrvane;

TEST(DeveloperPreviewCommand, RendersEveryDeveloperFileType) {
  const orvane::testing::TemporaryDirectory folder;
  const std::string db = folder / "app.sqlite";
  // Made by the sqlite3 tool because a database cannot be written as a line of text like the other
  // samples. It is asserted, since the row that expects 42 depends on it.
  ASSERT_EQ(orvane::testing::runProgram({"sqlite3", db, "CREATE TABLE t(x); INSERT INTO t VALUES (42);"}).status, 0);
  // Each file is paired with a piece of HTML its page must contain. The last row reads a font
  // installed on the system, so it fails on a machine that lacks DejaVu Sans at that path.
  const std::pair<std::string, std::string> files[] = {
      {folder.write("data.json", "{\"a\": [1, true]}"), "<div class=tree>"},
      {folder.write("t.csv", "a,b\n1,2\n"), "<th class=row>2</th>"},
      {folder.write("t.tsv", "a\tb\n1\t2\n"), "<span class=badge>TSV</span>"},
      {folder.write("app.log", "ERROR boom\n"), "<tr class='error'>"},
      {folder.write("c.yaml", "k: v\n"), "<span class=key>k</span>"},
      {folder.write("c.toml", "k = 1\n"), "<span class=key>k </span>"},
      {folder.write("x.xml", "<a/>\n"), "<span class=badge>XML</span>"},
      {db, "<td>42</td>"},
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "<b>DejaVu Sans</b>"},
  };
  for (const auto& [file, fragment] : files) {
    // Each file is previewed twice: the summary shows which preview took it and at what size, and
    // the raw page shows that its content was really rendered.
    const auto summary = runOrvane({"preview", file});
    EXPECT_EQ(summary.status, 0) << file << ": " << summary.error;
    EXPECT_NE(summary.output.find("extension: developer\n"), std::string::npos) << summary.output;
    EXPECT_NE(summary.output.find("content size: 940 x 740\n"), std::string::npos) << summary.output;
    EXPECT_NE(summary.output.find("title: " + std::filesystem::path(file).filename().string() + "\n"),
              std::string::npos);
    const auto page = runOrvane({"preview", "--raw", file});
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
    // The files all hold the same text, so only the name can decide the route. "main.CPP" shows
    // that the case of an extension does not matter, and "Makefile" that a name without one can
    // still be known, unlike "README".
    const auto summary = runOrvane({"preview", folder.write(name, "text\n")});
    EXPECT_NE(summary.output.find("extension: " + extension + "\n"), std::string::npos) << name << summary.output;
  }
  // Forced to the developer preview, any text becomes a code page.
  const auto forced = runOrvane({"preview", "--developer", "--raw", folder.write("readme.md", "# hi\n")});
  // The table above sends this same name to the Markdown preview, so the badge can only be due to
  // --developer.
  EXPECT_NE(forced.output.find("<span class=badge>MD</span>"), std::string::npos);
  // Failures are reported with their text and a non-zero status.
  const auto error = runOrvane({"preview", folder.write("bad.json", "[1,]")});
  // The trailing comma makes the JSON invalid. The command line itself was correct, so the status
  // is 1 and not the 2 kept for misuse.
  EXPECT_EQ(error.status, 1);
  EXPECT_NE(error.error.find("This JSON file is malformed."), std::string::npos) << error.error;
}
