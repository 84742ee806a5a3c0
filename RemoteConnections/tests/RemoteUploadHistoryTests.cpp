#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "Platform/Core/Json.hpp"
#include "RemoteConnections/RemoteJSON_p.hpp"
#include "RemoteConnections/RemoteUploadHistory.hpp"
#include "TestSupport/FileContents.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using orvane::testing::fileContents;

using namespace orvane;
using platform::Uuid;
using State = RemoteUploadState;

namespace {

RemoteUploadJob job(State state, std::int64_t done, std::int64_t total, int n = 1) {
  RemoteUploadRequest request{*Uuid::parse("00000000-0000-4000-8000-" + std::string(11, '0') + std::to_string(n % 10)),
                              *Uuid::parse("AAAAAAAA-0000-4000-8000-000000000001"),
                              "/incoming",
                              {"/Users/me/a b.txt", "/Users/me/\xC3\xA9t\xC3\xA9"},
                              platform::Date{754000000.5 + n}};
  auto j = RemoteUploadJob::make(request, "NAS", "Public/incoming");
  j.state = state;
  j.completedBytes = done;
  j.totalBytes = total;
  return j;
}

std::vector<State> states(const std::vector<RemoteUploadJob>& jobs) {
  std::vector<State> result;
  for (const auto& j : jobs) result.push_back(j.state);
  return result;
}

}  // namespace

TEST(RemoteUploadJob, StartsQueuedWithTheRequestsIdAndEmptyCounters) {
  const auto j = job(State::queued, 0, 0);
  EXPECT_EQ(j.id, j.request.id);
  EXPECT_EQ(j.state, State::queued);
  EXPECT_EQ(j.completedItems + j.totalItems + j.completedBytes + j.totalBytes, 0);
  EXPECT_EQ(j.message, std::nullopt);
  for (const auto state : allCases<State>()) EXPECT_EQ(isActive(state), state == State::queued || state == State::running);
}

TEST(RemoteUploadJob, EncodesEveryKeyAndDecodesOlderRecordsWithDefaults) {
  auto j = job(State::failed, 5, 10);
  j.message = "Permission denied";
  j.completedItems = 1;
  j.totalItems = 2;
  const auto encoded = j.toJSON();
  EXPECT_EQ(encoded["id"], "00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(encoded["state"], "failed");
  EXPECT_EQ(encoded["request"]["createdAt"], 754000001.5);
  EXPECT_EQ(RemoteUploadJob::fromJSON(encoded), j);
  j.message.reset();
  EXPECT_FALSE(j.toJSON().contains("message"));

  auto minimal = platform::json::parse(R"({"id":"00000000-0000-4000-8000-00000000000a","state":"running",
    "connectionName":null,"request":{"id":"00000000-0000-4000-8000-00000000000A",
    "connectionID":"aaaaaaaa-0000-4000-8000-000000000001","destinationID":"/","sourcePaths":[],"createdAt":0},
    "unknown":[1]})");
  const auto decoded = RemoteUploadJob::fromJSON(minimal);
  EXPECT_EQ(decoded.connectionName, "");
  EXPECT_EQ(decoded.destinationLabel, "");
  EXPECT_EQ(decoded.totalBytes, 0);
  EXPECT_EQ(decoded.message, std::nullopt);
  EXPECT_EQ(decoded.id, decoded.request.id);  // either letter case

  for (const char* change : {R"({"state":null})", R"({"state":"paused"})", R"({"totalBytes":"5"})",
                             R"({"completedItems":1.5})", R"({"id":"not-a-uuid"})", R"({"request":{"id":5}})"}) {
    SCOPED_TRACE(change);
    auto broken = minimal;
    broken.merge_patch(platform::json::parse(change));
    EXPECT_THROW(RemoteUploadJob::fromJSON(broken), platform::json::DecodingError);
  }
  minimal.erase("state");
  EXPECT_THROW(RemoteUploadJob::fromJSON(minimal), platform::json::DecodingError);
}

TEST(RemoteUploadActivity, SummarisesTheActiveJobsOnly) {
  EXPECT_EQ(RemoteUploadActivity::summarising({}), std::nullopt);
  EXPECT_EQ(RemoteUploadActivity::summarising({job(State::completed, 1, 1), job(State::failed, 0, 1),
                                               job(State::cancelled, 0, 1)}),
            std::nullopt);
  const auto two = RemoteUploadActivity::summarising({job(State::running, 50, 100), job(State::queued, 0, 100),
                                                      job(State::completed, 7, 9)});
  EXPECT_EQ(two, (RemoteUploadActivity{2, 0.25}));
  EXPECT_EQ(two->percentage(), 25);
  EXPECT_EQ(RemoteUploadActivity::summarising({job(State::running, 0, 0)})->fraction, 0);
  EXPECT_EQ(RemoteUploadActivity::summarising({job(State::running, 300, 100)})->percentage(), 100);
  EXPECT_EQ(RemoteUploadActivity::summarising({job(State::running, -5, 100)})->fraction, 0);

  // Totals past the 64-bit range saturate instead of wrapping negative.
  constexpr auto big = std::numeric_limits<std::int64_t>::max();
  const auto huge = RemoteUploadActivity::summarising({job(State::running, big, big), job(State::running, big, big)});
  EXPECT_EQ(huge->fraction, 1);
}

TEST(RemoteUploadActivity, PercentageRoundsHalfAwayAndNeverTurnsANonNumberIntoAnInteger) {
  const std::pair<double, int> cases[] = {
      {0.125, 13}, {0.124, 12}, {0, 0}, {1, 100}, {0.005, 1}, {std::nan(""), 0},
      {std::numeric_limits<double>::infinity(), 100}, {-std::numeric_limits<double>::infinity(), 0}, {1e300, 100}, {-3, 0},
  };
  for (const auto& [fraction, percent] : cases) EXPECT_EQ((RemoteUploadActivity{1, fraction}.percentage()), percent) << fraction;
}

TEST(RemoteUploadHistory, RemovesAndClearsOnlyFinishedJobs) {
  const std::vector<RemoteUploadJob> jobs = {job(State::queued, 0, 1, 1), job(State::completed, 1, 1, 2),
                                             job(State::running, 0, 1, 3), job(State::cancelled, 0, 1, 4),
                                             job(State::failed, 0, 1, 5)};
  EXPECT_EQ(RemoteUploadHistory::removing(jobs[0].id, jobs), jobs);
  EXPECT_EQ(states(RemoteUploadHistory::removing(jobs[4].id, jobs)),
            (std::vector<State>{State::queued, State::completed, State::running, State::cancelled}));
  EXPECT_EQ(RemoteUploadHistory::removing(*Uuid::parse("99999999-0000-4000-8000-000000000000"), jobs), jobs);
  EXPECT_EQ(states(RemoteUploadHistory::clearingFinished(jobs)), (std::vector<State>{State::queued, State::running}));
  EXPECT_FALSE(RemoteUploadHistory::hasFinished({jobs[0], jobs[2]}));
  EXPECT_FALSE(RemoteUploadHistory::hasFinished({}));
  EXPECT_TRUE(RemoteUploadHistory::hasFinished(jobs));
}

TEST(RemoteUploadHistoryStore, SavesTheFirstHundredJobsAndLoadsThemBack) {
  orvane::testing::TemporaryDirectory dir;
  const auto url = platform::FileURL::fileURL(dir / "not/yet/there/history.json");
  RemoteUploadHistoryStore store(url);
  EXPECT_TRUE(store.load().empty());  // missing file

  std::vector<RemoteUploadJob> jobs;
  for (int i = 0; i < 150; ++i) jobs.push_back(job(i % 2 ? State::completed : State::running, i, 150, i));
  jobs[3].message = "Connection reset";
  store.save(jobs);
  const auto loaded = RemoteUploadHistoryStore(url).load();
  EXPECT_EQ(loaded, std::vector<RemoteUploadJob>(jobs.begin(), jobs.begin() + 100));
  EXPECT_EQ(loaded[3].message, "Connection reset");
  struct stat status{};
  ASSERT_EQ(stat(url.path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  // More than a hundred in the file are all returned.
  std::ofstream(url.path, std::ios::trunc) << platform::json::encode([&] {
    auto array = platform::json::Json::array();
    for (const auto& j : jobs) array.push_back(j.toJSON());
    return array;
  }());
  EXPECT_EQ(store.load().size(), 150u);
}

TEST(RemoteUploadHistoryStore, AFailedSaveLeavesTheOldFileAsItWas) {
  orvane::testing::TemporaryDirectory dir;
  const auto url = platform::FileURL::fileURL(dir / "history.json");
  RemoteUploadHistoryStore store(url);
  store.save({job(State::completed, 1, 1)});
  const std::string before = fileContents(url.path);

  for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    auto broken = job(State::running, 0, 1, 2);
    broken.request.createdAt = platform::Date{bad};
    EXPECT_THROW(store.save({job(State::queued, 0, 1), broken}), remotejson::EncodingError);
    EXPECT_EQ(fileContents(url.path), before);
  }
  // A folder that cannot be made: a file stands where it should be.
  dir.write("blocker", "x");
  RemoteUploadHistoryStore blocked(platform::FileURL::fileURL(dir / "blocker/history.json"));
  EXPECT_THROW(blocked.save({}), platform::FileError);
  EXPECT_EQ(store.load().size(), 1u);
}

TEST(RemoteUploadHistoryStore, AnUndecodableFileGivesAnEmptyHistoryAndIsKeptAside) {
  for (const std::string bad : {"[{}]", "not json", "", "{\"jobs\":[]}", "[{\"id\":1}]"}) {
    SCOPED_TRACE(bad);
    orvane::testing::TemporaryDirectory dir;
    const std::string path = dir.write("history.json", bad);
    RemoteUploadHistoryStore store(platform::FileURL::fileURL(path));
    EXPECT_TRUE(store.load().empty());
    EXPECT_EQ(fileContents(path + ".unreadable"), bad);
    store.save({job(State::queued, 0, 1)});
    EXPECT_EQ(store.load().size(), 1u);
    EXPECT_EQ(fileContents(path + ".unreadable"), bad);
  }
  // A folder in its place is unreadable, not undecodable: left alone.
  orvane::testing::TemporaryDirectory dir;
  std::filesystem::create_directory(dir / "history.json");
  EXPECT_TRUE(RemoteUploadHistoryStore(platform::FileURL::fileURL(dir / "history.json")).load().empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "history.json"));
}

TEST(RemoteUploadHistoryStore, EachUnreadableHistoryKeepsItsOwnCopyAndTheCopiesStayBounded) {
  orvane::testing::TemporaryDirectory dir;
  const std::string path = dir / "history.json";
  RemoteUploadHistoryStore store(platform::FileURL::fileURL(path));
  const auto copy = [&](std::size_t number) {
    return path + ".unreadable" + (number == 1 ? "" : " " + std::to_string(number));
  };
  const auto spoil = [&](std::size_t number) {
    dir.write("history.json", "broken " + std::to_string(number));
    // Written a day apart, the first longest ago.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() -
                                               std::chrono::hours(24 * (100 - number)));
    EXPECT_TRUE(store.load().empty());
  };
  for (std::size_t number = 1; number <= RemoteUploadHistoryStore::maximumUnreadableCopies; ++number) spoil(number);
  for (std::size_t number = 1; number <= RemoteUploadHistoryStore::maximumUnreadableCopies; ++number)
    EXPECT_EQ(fileContents(copy(number)), "broken " + std::to_string(number));
  // One more: the oldest copy gives way to it, and no eleventh appears.
  spoil(11);
  EXPECT_EQ(fileContents(copy(1)), "broken 11");
  EXPECT_EQ(fileContents(copy(2)), "broken 2");
  EXPECT_EQ(orvane::testing::folderEntries(dir.path()).size(), RemoteUploadHistoryStore::maximumUnreadableCopies);
}
