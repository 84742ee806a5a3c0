/*
 * Exercises posting and cancelling of named notifications inside one process. A registration ties
 * a name to a callback on the main queue, so a post shows its effect only once the test itself
 * serves that queue. The tests therefore post, pump the queue until the callback raises a flag,
 * and then check what arrived. Callbacks hold references to locals of the test, so each
 * registration is cancelled before those locals go away.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "Platform/Core/Uuid.hpp"
#include "Platform/System/DarwinNotifier.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane::platform;

namespace {

// The notification folder is settled once per process: give this test
// process its own before anything posts.
const bool privateRuntime = [] {
  // Static, so the folder outlives this lambda and stays until the process exits.
  static orvane::testing::TemporaryDirectory runtime;
  return setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1) == 0;
}();

// Serves the main queue until `done` or about five seconds have passed.
bool serveUntil(const bool& done) {
  // 100 rounds of 50 ms make the five seconds. The callback sets `done` on this same thread,
  // inside runPending, so a plain bool is enough.
  for (int i = 0; i < 100 && !done; ++i) MainQueue::shared().runPending(std::chrono::milliseconds(50));
  return done;
}

}  // namespace

TEST(Notify, PostedNamesReachTheirRegistrationsOnTheirQueue) {
  ASSERT_TRUE(privateRuntime);
  const std::string name = "com.example.test." + Uuid::random().lowercaseString();
  std::int32_t token = 0;
  int calls = 0;
  bool done = false;
  ASSERT_EQ(notify::registerDispatch(name, &token, MainQueue::shared(), [&](std::int32_t received) {
              EXPECT_EQ(received, token);
              EXPECT_TRUE(MainQueue::isMainThread());
              ++calls;
              done = true;
            }),
            notify::statusOK);
  EXPECT_NE(token, 0);
  // This name merely extends the first one, so a match by prefix would call it wrongly.
  std::int32_t other = 0;
  bool otherCalled = false;
  ASSERT_EQ(notify::registerDispatch(name + ".other", &other, MainQueue::shared(), [&](std::int32_t) { otherCalled = true; }),
            notify::statusOK);
  EXPECT_NE(other, token);

  EXPECT_EQ(notify::post(name), notify::statusOK);
  EXPECT_TRUE(serveUntil(done));
  // At least one call is required; a repeated delivery of one post is allowed.
  EXPECT_GE(calls, 1);
  EXPECT_FALSE(otherCalled);

  // Cancelling 0 or an unknown token touches no registration.
  EXPECT_EQ(notify::cancel(0), notify::statusInvalidToken);
  EXPECT_EQ(notify::cancel(123456), notify::statusInvalidToken);
  done = false;
  notify::post(name);
  EXPECT_TRUE(serveUntil(done));

  EXPECT_EQ(notify::cancel(token), notify::statusOK);
  EXPECT_EQ(notify::cancel(token), notify::statusInvalidToken);
  calls = 0;
  notify::post(name);
  // Silence has no flag to wait for, so the queue is served for about 200 ms to give a stray
  // delivery its chance.
  for (int i = 0; i < 4; ++i) MainQueue::shared().runPending(std::chrono::milliseconds(50));
  EXPECT_EQ(calls, 0);
  notify::cancel(other);
}

TEST(Notify, NamesWithSlashesOrLeadingDotsStayInsideTheFolder) {
  ASSERT_TRUE(privateRuntime);
  for (const char* name : {"../escape", ".hidden", "a/b", "%41"}) {
    std::int32_t token = 0;
    bool done = false;
    ASSERT_EQ(notify::registerDispatch(name, &token, MainQueue::shared(), [&](std::int32_t) { done = true; }),
              notify::statusOK);
    EXPECT_EQ(notify::post(name), notify::statusOK);
    EXPECT_TRUE(serveUntil(done)) << name;
    notify::cancel(token);
  }
  EXPECT_EQ(notify::post(""), notify::statusInvalidName);
}
