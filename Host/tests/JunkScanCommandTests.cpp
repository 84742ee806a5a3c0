// `orvane junk-scan` as a person runs it: the JSON and table reports, and the
// exit statuses of misuse.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "Platform/Core/Base64.hpp"
#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using orvane::testing::runOrvane;

// Scans two folders in one run, once as JSON and once as a table, and holds both reports to the
// same three pieces of junk.
TEST(JunkScanCommand, ReportsTheJunkOfEveryFolderAsJSONOrTable) {
  const orvane::testing::TemporaryDirectory root;
  // 5000 bytes give the size check below a figure that a one-byte file could not reach.
  root.write("one/.DS_Store", std::string(5000, 'x'));
  // The file inside is not junk of its own in the report: the whole __MACOSX folder is one
  // candidate, which is why three are expected.
  root.write("one/__MACOSX/._a", "x");
  root.write("two/Thumbs.db", "x");
  const auto json = runOrvane({"junk-scan", "--json", root / "one", root / "two"});
  ASSERT_EQ(json.status, 0) << json.error;
  const auto report = nlohmann::json::parse(json.output);
  ASSERT_EQ(report["candidates"].size(), 3u);
  // Keyed by path, so the checks hold in whatever order the scan reports its candidates.
  std::map<std::string, nlohmann::json> byPath;
  for (const auto& candidate : report["candidates"]) byPath[candidate["path"]] = candidate;
  // A path that was not reported gets a null value here, and the comparison of its kind then
  // fails.
  const auto& dsStore = byPath[root.path() + "/one/.DS_Store"];
  EXPECT_EQ(dsStore["kind"], "finderMetadata");
  // Only a lower bound, so a count of the disk blocks the file takes passes as well as its exact
  // length.
  EXPECT_GE(dsStore["byteCount"].template get<long long>(), 5000);
  EXPECT_EQ(dsStore["isDirectory"], false);
  EXPECT_FALSE(dsStore.contains("pathBase64")) << "only a path that JSON cannot hold has one";
  EXPECT_EQ(byPath[root.path() + "/one/__MACOSX"]["isDirectory"], true);
  EXPECT_EQ(byPath[root.path() + "/two/Thumbs.db"]["kind"], "windowsMetadata");
  EXPECT_EQ(report["skippedRootCount"], 0);
  EXPECT_EQ(report["inaccessibleItemCount"], 0);

  // The table says the kinds in words; the JSON keeps the identifiers.
  const auto table = runOrvane({"junk-scan", "one", "two"}, {.directory = root.path()});
  ASSERT_EQ(table.status, 0) << table.error;
  // A row starts the output or follows a line break; the same words further along a line do not
  // count.
  const auto startsARow = [&](const std::string& words) {
    return table.output.starts_with(words) || table.output.find("\n" + words) != std::string::npos;
  };
  for (const std::string words : {"Finder metadata ", "archive metadata ", "Windows metadata "})
    EXPECT_TRUE(startsARow(words)) << words << table.output;
  EXPECT_EQ(table.output.find("finderMetadata"), std::string::npos) << table.output;
  // The folders were given as "one" and "two", yet the table prints absolute paths. A folder's
  // path ends with a slash, and the path is the last thing in its row.
  EXPECT_NE(table.output.find(root.path() + "/one/__MACOSX/\n"), std::string::npos) << table.output;
  // One total for both roots: two items from "one" and one from "two".
  EXPECT_NE(table.output.find("3 junk items"), std::string::npos) << table.output;
}

// As find does: the folders that could not be scanned are named with their
// reason, the others are still reported, and the run fails.
TEST(JunkScanCommand, NamesEveryFolderItCouldNotScanAndFails) {
  const orvane::testing::TemporaryDirectory root;
  root.write("one/.DS_Store", "x");
  root.write("file", "x");
  for (const bool json : {false, true}) {
    // The good folder stands between the two bad ones, so the scan has to go on after a failure to
    // report it.
    std::vector<std::string> arguments{"junk-scan", root / "missing", root / "one", root / "file"};
    // Position 1 is just after the command's name, ahead of the folders.
    if (json) arguments.insert(arguments.begin() + 1, "--json");
    const auto outcome = runOrvane(arguments);
    EXPECT_EQ(outcome.status, 1) << outcome.error;
    EXPECT_NE(outcome.output.find(root.path() + "/one/.DS_Store"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.error.find("orvane junk-scan: " + root / "missing" + ": No such file or directory\n"),
              std::string::npos)
        << outcome.error;
    EXPECT_NE(outcome.error.find("orvane junk-scan: " + root / "file" + ": not a folder\n"), std::string::npos)
        << outcome.error;
    // The summary line is looked for in the table alone.
    if (!json) {
      // The line break before the number keeps "11 junk item" from matching, and a single item
      // takes the singular.
      EXPECT_NE(outcome.output.find("\n1 junk item, "), std::string::npos) << outcome.output;
      EXPECT_NE(outcome.output.find("; 0 unreadable items, 2 folders not scanned\n"), std::string::npos) << outcome.output;
    }
  }
  // With nothing found there are no rows, so the summary is the entire output, here with "folder"
  // in the singular.
  const auto one = runOrvane({"junk-scan", root / "missing"});
  EXPECT_EQ(one.output, "0 junk items, 0 bytes; 0 unreadable items, 1 folder not scanned\n");
}

// JSON text cannot hold a name that is not UTF-8: such a path also comes as
// its exact bytes, in base64.
TEST(JunkScanCommand, APathThatIsNotUTF8ComesWholeInBase64) {
  const orvane::testing::TemporaryDirectory root;
  // A lone E9 byte would have to begin a three-byte UTF-8 sequence, but a slash follows it, so the
  // name is not valid UTF-8.
  const std::string folder = root.path() + "/caf\xe9";
  root.write("caf\xe9/.DS_Store", "x");
  const auto outcome = runOrvane({"junk-scan", "--json", folder});
  ASSERT_EQ(outcome.status, 0) << outcome.error;
  const auto candidate = nlohmann::json::parse(outcome.output)["candidates"].at(0);
  // The readable path shows U+FFFD in place of the bad byte, so it no longer names the real file;
  // only the base64 form does.
  EXPECT_EQ(candidate["path"], root.path() + "/caf\uFFFD/.DS_Store");
  ASSERT_TRUE(candidate.contains("pathBase64")) << candidate;
  EXPECT_EQ(orvane::platform::base64::decode(candidate["pathBase64"].get<std::string>()), folder + "/.DS_Store");
}

TEST(JunkScanCommand, ExitsWithTwoOnMisuseAndZeroForHelp) {
  EXPECT_EQ(runOrvane({"junk-scan"}).status, 2);
  EXPECT_EQ(runOrvane({"junk-scan", "--jsn", "/tmp"}).status, 2);
  EXPECT_EQ(runOrvane({"junk-scan", ""}).status, 2) << "not the working folder";
  const auto help = runOrvane({"junk-scan", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("usage: orvane junk-scan")) << help.output;
  // Every write to /dev/full fails for lack of space. A report that cannot be written is a
  // failure, status 1, not misuse.
  EXPECT_EQ(runOrvane({"junk-scan", "/tmp"}, {.outputFile = "/dev/full"}).status, 1);
}
