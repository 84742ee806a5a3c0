// `orvane junk-scan` as a person runs it: the JSON and table reports, and the
// exit statuses of misuse.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using orvane::testing::runOrvane;

TEST(JunkScanCommand, ReportsTheJunkOfEveryFolderAsJSONOrTable) {
  const orvane::testing::TemporaryDirectory root;
  root.write("one/.DS_Store", std::string(5000, 'x'));
  root.write("one/__MACOSX/._a", "x");
  root.write("two/Thumbs.db", "x");
  const auto json = runOrvane({"junk-scan", "--json", root / "one", root / "two", root / "missing"});
  ASSERT_EQ(json.status, 0) << json.error;
  const auto report = nlohmann::json::parse(json.output);
  ASSERT_EQ(report["candidates"].size(), 3u);
  std::map<std::string, nlohmann::json> byPath;
  for (const auto& candidate : report["candidates"]) byPath[candidate["path"]] = candidate;
  const auto& dsStore = byPath[root.path() + "/one/.DS_Store"];
  EXPECT_EQ(dsStore["kind"], "finderMetadata");
  EXPECT_GE(dsStore["byteCount"].template get<long long>(), 5000);
  EXPECT_EQ(dsStore["isDirectory"], false);
  EXPECT_EQ(byPath[root.path() + "/one/__MACOSX"]["isDirectory"], true);
  EXPECT_EQ(byPath[root.path() + "/two/Thumbs.db"]["kind"], "windowsMetadata");
  EXPECT_EQ(report["skippedRootCount"], 1);
  EXPECT_EQ(report["inaccessibleItemCount"], 0);

  const auto table = runOrvane({"junk-scan", "one"}, {.directory = root.path()});
  ASSERT_EQ(table.status, 0) << table.error;
  EXPECT_NE(table.output.find(root.path() + "/one/__MACOSX/\n"), std::string::npos) << table.output;
  EXPECT_NE(table.output.find("2 junk items"), std::string::npos) << table.output;
}

TEST(JunkScanCommand, ExitsWithTwoOnMisuseAndZeroForHelp) {
  EXPECT_EQ(runOrvane({"junk-scan"}).status, 2);
  EXPECT_EQ(runOrvane({"junk-scan", "--jsn", "/tmp"}).status, 2);
  EXPECT_EQ(runOrvane({"junk-scan", ""}).status, 2) << "not the working folder";
  const auto help = runOrvane({"junk-scan", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("usage: orvane junk-scan")) << help.output;
  EXPECT_EQ(runOrvane({"junk-scan", "/tmp"}, {.outputFile = "/dev/full"}).status, 1);
}
