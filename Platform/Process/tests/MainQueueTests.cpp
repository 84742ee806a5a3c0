/*
 * Checks that work queued from another thread runs in order on the main thread, and that
 * synchronous work runs inline there.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Platform/Process/MainQueue.hpp"

using namespace orvane::platform;

TEST(MainQueue, RunsWorkInOrderOnTheMainThread) {
  auto& queue = MainQueue::shared();
  ASSERT_TRUE(MainQueue::isMainThread());
  std::vector<int> order;
  std::thread([&] {
    EXPECT_FALSE(MainQueue::isMainThread());
    for (int i = 0; i < 3; ++i) queue.async([&order, i] { order.push_back(i); EXPECT_TRUE(MainQueue::isMainThread()); });
  }).join();
  // The worker has been joined, so all three items are already waiting.
  EXPECT_EQ(queue.runPending(), 3u);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(MainQueue, SyncRunsInlineOnMainAndWaitsElsewhere) {
  auto& queue = MainQueue::shared();
  int value = 0;
  queue.sync([&] { value = 1; });  // on main: no serving needed
  EXPECT_EQ(value, 1);

  std::stop_source stop;
  std::thread worker([&] {
    queue.sync([&] { value = MainQueue::isMainThread() ? 2 : -1; });
    stop.request_stop();
  });
  // Serving the queue here lets the worker's sync return; the worker then requests the stop that
  // ends this call.
  queue.run(stop.get_token());
  worker.join();
  EXPECT_EQ(value, 2);
}
