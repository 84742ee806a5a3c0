/*
 * Checks the operation centre as a state machine that hands its accepted changes to a persistence
 * object, and checks the JSON form of its snapshots. An operation starts queued or running, can
 * change while unfinished, and ends succeeded, failed or cancelled; after that only its undo
 * payload can still change. The tests read state back through snapshots and compare it with what a
 * recording persistence received. Dates are passed in explicitly, so updatedAt can be compared
 * exactly. The two snapshot tests at the end need no centre.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "OrvaneActionKit/OperationCenter.hpp"

using namespace orvane;
using platform::Date;
using platform::Uuid;

namespace {

// Keeps snapshots in the order they arrive. It has no lock of its own, so the test with many
// threads relies on the centre calling persist for one change at a time.
struct RecordingPersistence : OperationSnapshotPersistence {
  std::vector<OperationSnapshot> persisted;
  void persist(const OperationSnapshot& snapshot) override { persisted.push_back(snapshot); }
};

// operationIn creates at t0 and changes at t1, and a change under test then uses t2, so updatedAt
// tells which step wrote last.
const Date t0{100}, t1{200}, t2{300};

// A centre holding one operation in `state`, changed last at t1.
Uuid operationIn(OperationCenter& centre, OperationState state) {
  const auto id = centre.create(FinderAction::compressImages, "Compress", {"/a", "/b"}, std::nullopt, false, t0);
  // Done before the switch so that each state carries the same payload, and so that a queued
  // operation also has t1 as its last change. The finish below passes no payload and therefore
  // keeps this one.
  centre.setUndoPayload(std::string("undo"), id, t1);
  switch (state) {
    case OperationState::queued: break;
    case OperationState::running: centre.start(id, t1); break;
    case OperationState::succeeded: centre.finish(id, {"/out"}, std::nullopt, t1); break;
    case OperationState::failed: centre.fail(id, "disk full", t1); break;
    case OperationState::cancelled: centre.cancel(id, t1); break;
    // No call on the centre leads to this state here, so asking for it fails the test instead of
    // quietly returning a queued operation.
    case OperationState::interrupted: ADD_FAILURE() << "the centre never interrupts"; break;
  }
  return id;
}

}  // namespace

TEST(OperationCenter, CreatesQueuedOrRunningOperationsCountingTheirPaths) {
  RecordingPersistence persistence;
  OperationCenter centre(&persistence);
  const auto queued = centre.create(FinderAction::extractHere, "Extract", {"/a", "/b", "/c"}, std::nullopt, false, t0);
  // The explicit count of 7 wins over the single path given. Without a count the number of paths
  // is used, as in the call above, which yields 3.
  const auto running = centre.create(FinderAction::extractHere, "Extract", {"/a"}, 7, true, t1);
  const auto snapshot = centre.snapshot(queued);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->itemCount, 3);
  EXPECT_EQ(snapshot->state, OperationState::queued);
  EXPECT_EQ(snapshot->progress, 0);
  EXPECT_EQ(snapshot->createdAt, t0);
  EXPECT_EQ(snapshot->updatedAt, t0);
  EXPECT_FALSE(snapshot->failureMessage || snapshot->undoPayload || snapshot->cancellationRequested);
  EXPECT_EQ(centre.snapshot(running)->itemCount, 7);
  EXPECT_EQ(centre.snapshot(running)->state, OperationState::running);
  // One call for each create, so new operations are persisted at once and not only when they first
  // change.
  ASSERT_EQ(persistence.persisted.size(), 2u);
  EXPECT_EQ(persistence.persisted[0], *snapshot);
}

// Every change against every state an operation can be in: the unfinished
// guard stops all of them on finished operations except the undo payload.
TEST(OperationCenter, ChangesApplyOnlyToUnfinishedOperationsExceptTheUndoPayload) {
  // One row of the table. `apply` makes the change at t2, `expect` checks the fields that matter
  // for that change, and `guardedByUnfinished` says whether a finished operation must ignore it.
  struct Change {
    std::string name;
    std::function<void(OperationCenter&, const Uuid&)> apply;
    bool guardedByUnfinished;
    std::function<void(const OperationSnapshot& before, const OperationSnapshot& after)> expect;
  };
  const std::vector<Change> changes{
      {"start", [](auto& c, auto& id) { c.start(id, t2); }, true,
       [](auto&, auto& after) { EXPECT_EQ(after.state, OperationState::running); }},
      {"cancel", [](auto& c, auto& id) { c.cancel(id, t2); }, true,
       [](auto&, auto& after) {
         EXPECT_EQ(after.state, OperationState::cancelled);
         // Cancelling does not set the request flag by itself; only an earlier request does.
         EXPECT_FALSE(after.cancellationRequested);
       }},
      {"updateProgress", [](auto& c, auto& id) { c.updateProgress(id, 0.5, t2); }, true,
       [](auto& before, auto& after) {
         EXPECT_EQ(after.progress, 0.5);
         EXPECT_EQ(after.state, before.state);
       }},
      {"requestCancellation", [](auto& c, auto& id) { c.requestCancellation(id, t2); }, true,
       [](auto& before, auto& after) {
         EXPECT_TRUE(after.cancellationRequested);
         EXPECT_EQ(after.state, before.state);
       }},
      {"finish", [](auto& c, auto& id) { c.finish(id, {"/x", "/y"}, std::nullopt, t2); }, true,
       [](auto&, auto& after) {
         EXPECT_EQ(after.state, OperationState::succeeded);
         EXPECT_EQ(after.progress, 1.0);
         EXPECT_EQ(after.outputPaths, (std::vector<std::string>{"/x", "/y"}));
         EXPECT_EQ(after.undoPayload, "undo") << "an absent payload keeps the stored one";
       }},
      {"fail", [](auto& c, auto& id) { c.fail(id, "no space", t2); }, true,
       [](auto& before, auto& after) {
         EXPECT_EQ(after.state, OperationState::failed);
         EXPECT_EQ(after.failureMessage, "no space");
         // Failing leaves the progress and the outputs as they were, while finishing sets both.
         EXPECT_EQ(after.progress, before.progress);
         EXPECT_EQ(after.outputPaths, before.outputPaths);
       }},
      {"setUndoPayload", [](auto& c, auto& id) { c.setUndoPayload(std::string("new"), id, t2); }, false,
       [](auto&, auto& after) { EXPECT_EQ(after.undoPayload, "new"); }},
      {"setUndoPayload(absent)", [](auto& c, auto& id) { c.setUndoPayload(std::nullopt, id, t2); }, false,
       [](auto&, auto& after) { EXPECT_EQ(after.undoPayload, std::nullopt); }},
  };
  for (const auto& change : changes) {
    // The interrupted state is left out because operationIn cannot produce it. Eight changes on
    // five states give 40 combinations, each on a fresh centre so that no case affects the next.
    for (const auto state : {OperationState::queued, OperationState::running, OperationState::succeeded,
                             OperationState::failed, OperationState::cancelled}) {
      SCOPED_TRACE(change.name + " on " + std::string(rawValue(state)));
      RecordingPersistence persistence;
      OperationCenter centre(&persistence);
      const auto id = operationIn(centre, state);
      const auto before = *centre.snapshot(id);
      // Counted after the setup, whose create and changes have already been persisted.
      const auto calls = persistence.persisted.size();
      change.apply(centre, id);
      const auto after = *centre.snapshot(id);
      // A refused change must leave no trace: the whole snapshot stays equal, including updatedAt,
      // and persistence is not called.
      if (change.guardedByUnfinished && isFinished(state)) {
        EXPECT_EQ(after, before);
        EXPECT_EQ(persistence.persisted.size(), calls);
        continue;
      }
      // This also holds for changes that repeat the current state. Starting a running operation
      // still moves updatedAt to t2 and is persisted once.
      EXPECT_EQ(after.updatedAt, t2);
      change.expect(before, after);
      ASSERT_EQ(persistence.persisted.size(), calls + 1);
      EXPECT_EQ(persistence.persisted.back(), after);
    }
  }
}

TEST(OperationCenter, AnswersAboutCancellationAndUnknownOperations) {
  RecordingPersistence persistence;
  OperationCenter centre(&persistence);
  const auto running = operationIn(centre, OperationState::running);
  EXPECT_FALSE(centre.cancellationWasRequested(running));
  // The result tells whether the request applies to an unfinished operation, not whether the flag
  // changed. It is true both times here and false below, once the operation is cancelled.
  EXPECT_TRUE(centre.requestCancellation(running, t2));
  EXPECT_TRUE(centre.requestCancellation(running, t2)) << "also when it already was";
  centre.cancel(running, t2);
  EXPECT_TRUE(centre.cancellationWasRequested(running)) << "kept on a finished operation";
  EXPECT_FALSE(centre.requestCancellation(running, t2));

  // From here on the calls use an id the centre never created. They must not throw, add an
  // operation, alter the existing one or reach persistence.
  const auto calls = persistence.persisted.size();
  const auto before = centre.snapshots();
  const auto stranger = Uuid::random();
  centre.start(stranger, t2);
  centre.updateProgress(stranger, 0.5, t2);
  centre.finish(stranger, {}, std::string("x"), t2);
  centre.fail(stranger, "x", t2);
  centre.cancel(stranger, t2);
  centre.setUndoPayload(std::string("x"), stranger, t2);
  EXPECT_FALSE(centre.requestCancellation(stranger, t2));
  EXPECT_FALSE(centre.cancellationWasRequested(stranger));
  EXPECT_EQ(centre.snapshot(stranger), std::nullopt);
  EXPECT_EQ(centre.snapshots(), before);
  EXPECT_EQ(persistence.persisted.size(), calls);
}

TEST(OperationCenter, ProgressStaysANumberFromZeroToOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // Values outside the range are clamped to the nearer end, so 1.7 and infinity are stored as 1.
  // NaN has no nearer end, since every ordering comparison with it is false, and is stored as 0.
  const std::vector<std::pair<double, double>> cases{{-0.5, 0},       {0, 0},        {0.25, 0.25}, {1, 1},
                                                     {1.7, 1},        {nan, 0},      {infinity, 1}, {-infinity, 0},
                                                     {-0.0, 0}};
  // Built without a persistence object, which is optional.
  OperationCenter centre;
  const auto id = operationIn(centre, OperationState::running);
  for (const auto& [given, stored] : cases) {
    centre.updateProgress(id, given, t2);
    EXPECT_EQ(centre.snapshot(id)->progress, stored) << given;
  }
  // JSON has no way to write NaN, so the replacement must already be in the snapshot when it is
  // encoded.
  centre.updateProgress(id, nan, t2);
  EXPECT_NE(centre.snapshot(id)->encoded().find("\"progress\":0.0"), std::string::npos);
}

TEST(OperationCenter, ListsOldestFirstAndRemovesOnlyFinishedOperationsChangedBefore) {
  OperationCenter centre;
  // Created out of date order on purpose: a list in insertion order would read late, early, middle
  // and fail the check on titles.
  const auto late = centre.create(FinderAction::ping, "late", {}, std::nullopt, true, Date{30});
  const auto early = centre.create(FinderAction::ping, "early", {}, std::nullopt, false, Date{10});
  const auto middle = centre.create(FinderAction::ping, "middle", {}, std::nullopt, true, Date{20});
  centre.finish(early, {}, std::nullopt, Date{50});
  centre.fail(middle, "x", Date{49});
  std::vector<std::string> titles;
  for (const auto& s : centre.snapshots()) titles.push_back(s.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"early", "middle", "late"}));
  ASSERT_EQ(centre.unfinishedSnapshots().size(), 1u);
  EXPECT_EQ(centre.unfinishedSnapshots()[0].id, late);

  // The limit is exclusive: `middle`, changed at 49, goes, while 50 is not before 50.
  centre.removeFinished(Date{50});  // `early` was changed exactly then and stays
  EXPECT_TRUE(centre.snapshot(early));
  EXPECT_FALSE(centre.snapshot(middle));
  // `late` was last changed at 30, far before this limit, yet it is still running and so is kept.
  centre.removeFinished(Date{1000});
  EXPECT_FALSE(centre.snapshot(early));
  EXPECT_TRUE(centre.snapshot(late)) << "unfinished operations always stay";
}

TEST(OperationCenter, PersistsChangesFromManyThreadsInTheOrderTheyHappened) {
  RecordingPersistence persistence;
  OperationCenter centre(&persistence);
  const auto id = operationIn(centre, OperationState::running);
  const auto calls = persistence.persisted.size();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Progress runs from 0.001 to 0.1, so nothing is clamped. The date is unique for each
      // update: step 5 of thread 2 gets 2005. A snapshot can therefore be traced to exactly one
      // call.
      for (int i = 1; i <= 100; ++i) centre.updateProgress(id, i / 1000.0, Date{1000.0 * t + i});
    });
  // The recorded list is not synchronised, so it may be read only after all threads have ended.
  for (auto& thread : threads) thread.join();
  // Four threads with 100 updates each; none may be lost or merged with another.
  ASSERT_EQ(persistence.persisted.size(), calls + 400);
  // If the centre passed on snapshots in another order than it applied them, the last one recorded
  // could be older than the stored state.
  EXPECT_EQ(persistence.persisted.back(), *centre.snapshot(id));
}

TEST(OperationSnapshot, EncodesEveryKeyInFieldOrderAndDecodesBack) {
  // Parsed from lower case but expected in upper case below, so the encoder picks its own spelling
  // of the id.
  const auto id = *Uuid::parse("5b2f8a1e-0c3d-4e5f-8a9b-0c1d2e3f4a5b");
  // The values are chosen to need care when encoded: a title with quotes, an empty list, and a
  // payload starting with a zero byte, which needs the explicit length of 3. The payload is
  // written as Base64, so the bytes 00 FF 10 become "AP8Q".
  OperationSnapshot snapshot{.id = id,
                             .action = FinderAction::cleanJunkFiles,
                             .title = "Clean \"junk\"",
                             .createdAt = Date{1.5},
                             .updatedAt = Date{2.25},
                             .state = OperationState::failed,
                             .progress = 0.5,
                             .cancellationRequested = true,
                             .inputPaths = {"/a", "/b"},
                             .outputPaths = {},
                             .itemCount = 2,
                             .failureMessage = "disk full",
                             .undoPayload = std::string("\x00\xFF\x10", 3)};
  const std::string json = snapshot.encoded();
  EXPECT_EQ(json,
            "{\"id\":\"5B2F8A1E-0C3D-4E5F-8A9B-0C1D2E3F4A5B\",\"action\":\"cleanJunkFiles\",\"title\":\"Clean "
            "\\\"junk\\\"\",\"createdAt\":1.5,\"updatedAt\":2.25,\"state\":\"failed\",\"progress\":0.5,"
            "\"cancellationRequested\":true,\"inputPaths\":[\"/a\",\"/b\"],\"outputPaths\":[],\"itemCount\":2,"
            "\"failureMessage\":\"disk full\",\"undoPayload\":\"AP8Q\"}");
  EXPECT_EQ(OperationSnapshot::decode(json), snapshot);

  // Absent optional fields are left out altogether instead of being written as null.
  snapshot.failureMessage.reset();
  snapshot.undoPayload.reset();
  const std::string bare = snapshot.encoded();
  EXPECT_EQ(bare.find("failureMessage"), std::string::npos);
  EXPECT_EQ(bare.find("undoPayload"), std::string::npos);
  EXPECT_EQ(OperationSnapshot::decode(bare), snapshot);
}

TEST(OperationSnapshot, DecodingRefusesMissingOrMalformedRequiredKeys) {
  // Whole numbers are used for the dates and the progress, so the decoder has to accept integers
  // where it stores fractions.
  const std::string valid =
      R"({"id":"5B2F8A1E-0C3D-4E5F-8A9B-0C1D2E3F4A5B","action":"ping","title":"t","createdAt":1,"updatedAt":2,)"
      R"("state":"interrupted","progress":1,"cancellationRequested":false,"inputPaths":[],"outputPaths":["/o"],)"
      R"("itemCount":0,"failureMessage":null,"undoPayload":null})";
  const auto decoded = OperationSnapshot::decode(valid);
  EXPECT_EQ(decoded.state, OperationState::interrupted);
  EXPECT_FALSE(decoded.failureMessage || decoded.undoPayload) << "null reads as absent";

  // Each pair swaps one piece of the valid text, and an empty replacement drops the key. Types are
  // not converted: 0.5 is no count, "1" is no number and 0 is no flag. Null is refused for a
  // required list although the optional fields accept it.
  const std::vector<std::pair<std::string, std::string>> broken{
      {"\"itemCount\":0,", ""},
      {"\"title\":\"t\",", ""},
      {"\"state\":\"interrupted\"", "\"state\":\"paused\""},
      {"\"action\":\"ping\"", "\"action\":\"Ping\""},
      {"\"itemCount\":0", "\"itemCount\":0.5"},
      {"\"progress\":1", "\"progress\":\"1\""},
      {"\"cancellationRequested\":false", "\"cancellationRequested\":0"},
      {"\"id\":\"5B2F8A1E-0C3D-4E5F-8A9B-0C1D2E3F4A5B\"", "\"id\":\"not a uuid\""},
      {"\"undoPayload\":null", "\"undoPayload\":\"A*==\""},
      {"\"inputPaths\":[]", "\"inputPaths\":null"},
  };
  for (const auto& [from, to] : broken) {
    std::string text = valid;
    // The first text of each pair must occur literally in `valid`. Otherwise find returns npos and
    // replace throws std::out_of_range before the decoder is reached.
    text.replace(text.find(from), from.size(), to);
    EXPECT_THROW(OperationSnapshot::decode(text), platform::json::DecodingError) << text;
  }
}
