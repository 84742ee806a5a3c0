/*
 * Checks the three line parsers that read the console output of curl and sftp: two yield a
 * percentage, one the path being uploaded. Three of the tests walk a table of literal lines, each
 * paired with its expected value or with nullopt where the line has to be refused. The remaining
 * test feeds the parser the meter of a real curl process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RemoteConnections/TransferProgressMeter.hpp"
#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane;
using namespace orvane::TransferProgressMeter;

TEST(TransferProgressMeter, ReadsCurlMeterLines) {
  // Accepted lines have at least nine fields. The first, third and fifth must be numbers, and the
  // first and fifth must lie within 0 to 100: 150 in the first field or 101 in the fifth refuses
  // the line, and so does "--" in the third.
  const std::pair<std::string, std::optional<int>> cases[] = {
      {"  % Total    % Received % Xferd  Average Speed   Time    Time     Time  Current", std::nullopt},
      {"                                 Dload  Upload   Total   Spent    Left  Speed", std::nullopt},
      {"100  2048    0     0  100  2048      0   1500  0:00:01  0:00:01 --:--:--  1500", 100},
      {"45 1000k    0     0   45  450k      0   100k  0:00:10  0:00:04  0:00:06  100k", 45},
      {"45 1000k    0     0  101  450k      0   100k  0:00:10  0:00:04  0:00:06  100k", std::nullopt},
      {"45 1000k    0     0   -1  450k      0   100k  0:00:10  0:00:04  0:00:06  100k", std::nullopt},
      {"150 1000k    0     0   50  450k      0   100k  0:00:10  0:00:04  0:00:06  100k", std::nullopt},
      {"45 1000k   --     0   45  450k      0   100k  0:00:10  0:00:04  0:00:06  100k", std::nullopt},
      {"45 1000k    0     0   45  450k      0   100k", std::nullopt},      // 8 fields
      {"45 1000k    0     0   45  450k      0   100k  x", 45},             // 9
      {"+45\t1000k\u00a00\n0 +45 450k 0 100k 0:00:10", 45},                // Unicode white space
      {"99999999999999999999 1 0 0 45 1 1 1 1", std::nullopt},           // beyond 64 bits
      {"", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(curlPercentage(line), expected) << line;
}

TEST(TransferProgressMeter, ReadsCurlsRealProgressMeterOfALocalUpload) {
  orvane::testing::TemporaryDirectory dir;
  const std::string source = dir.write("source.bin", std::string(600 * 1024, 'x'));
  const auto curl = orvane::testing::runProgram({"curl", "-T", source, "file://" + (dir / "copy.bin")},
                                                {.captureError = true, .timeout = std::chrono::seconds(60)});
  ASSERT_EQ(curl.status, 0) << curl.error;
  const std::string& meter = curl.error;

  std::vector<int> readings;
  std::size_t lines = 0;
  std::size_t start = 0;
  while (start < meter.size()) {  // the meter rewrites its line after each carriage return
    // A "\r\n" pair leaves an empty piece between its two characters, which the count below
    // ignores.
    auto end = meter.find_first_of("\r\n", start);
    if (end == std::string::npos) end = meter.size();
    const std::string line = meter.substr(start, end - start);
    // Adds 1 for a piece that holds anything but spaces, 0 otherwise.
    lines += line.find_first_not_of(' ') != std::string::npos;
    if (const auto percent = curlPercentage(line)) readings.push_back(*percent);
    start = end + 1;
  }
  // Has to stop the test here, since back() on an empty vector is undefined.
  ASSERT_FALSE(readings.empty()) << meter;
  EXPECT_EQ(readings.back(), 100) << meter;
  // Repeated values pass: 0, 45, 45, 100 counts as sorted.
  EXPECT_TRUE(std::is_sorted(readings.begin(), readings.end())) << meter;
  EXPECT_EQ(readings.size(), lines - 2) << meter;  // every line but the two header lines
}

TEST(TransferProgressMeter, ReadsSftpProgressLines) {
  // The last field made of a number and a percent sign decides, because a file name may hold one
  // too: "my 50% file.txt 0% ..." gives 0. Fields such as "x%" or a bare "%" are passed over,
  // whereas 150% yields nothing instead of falling back to the earlier 10%.
  const std::pair<std::string, std::optional<int>> cases[] = {
      {"report.pdf   45%  512KB 256.0KB/s   00:02 ETA", 45},
      {"report.pdf 100% 1024KB 1.0MB/s 00:01", 100},
      {"45% 1KB 1KB/s 00:01", std::nullopt},
      {"a 10% b 150% c", std::nullopt},
      {"a 10% b x% c", 10},
      {"a +7% b c d", 7},
      {"a 10% b % c", 10},
      {"my 50% file.txt 0% 0KB 0.0KB/s --:--", 0},
      {"a b c d e", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(sftpPercentage(line), expected) << line;
}

TEST(TransferProgressMeter, FindsTheSourceSftpAnnouncesUploading) {
  // The source runs from "Uploading " to the last " to ", with outer white space trimmed. A
  // destination that itself contains " to " therefore lengthens the result, as the third row
  // shows. The word is case-sensitive, and a blank source counts as none.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Uploading /Users/me/report.pdf to /upload/report.pdf", "/Users/me/report.pdf"},
      {"sftp> Uploading a b.txt to /r/a b.txt", "a b.txt"},
      {"Uploading old to new.txt to /r/old to new.txt", "old to new.txt to /r/old"},
      {"Uploading \t spaced\t  to /x", "spaced"},
      {"uploading a to b", std::nullopt},
      {"Uploading a", std::nullopt},
      {"Uploading  to /x", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(sftpUploadingSource(line), expected) << line;
}
