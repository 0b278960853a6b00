/*
 * Checks how the worker pool grows, shrinks and shuts down, by holding its tasks on a latch and
 * waiting for counters and the thread count to reach the expected values.
 */
#include "panel/serve/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Waits until `holds` or the deadline; returns whether it held.
template <class Condition>
bool eventually(Condition holds, std::chrono::milliseconds deadline = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  // The condition is tested before the clock, so one that already holds succeeds even with a
  // deadline of zero.
  while (!holds()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(WorkerPool, grows_with_requests_that_wait_up_to_its_most_and_runs_every_one) {
  // At most four threads, one kept when idle. The idle time of 60 s keeps threads from ending
  // during the test, so the count of 4 holds at the end.
  panel::WorkerPool pool(4, 1, 60s);
  std::latch release(1);
  std::atomic<int> started = 0, done = 0;
  for (int i = 0; i < 6; ++i) {
    pool.enqueue([&] {
      ++started;
      release.wait();
      ++done;
    });
  }
  ASSERT_TRUE(eventually([&] { return started == 4; }));
  EXPECT_EQ(pool.threads(), 4u);  // the other two wait for a free thread
  release.count_down();
  ASSERT_TRUE(eventually([&] { return done == 6; }));
  EXPECT_EQ(pool.threads(), 4u);
}

TEST(WorkerPool, idle_threads_end_down_to_those_it_keeps_and_come_again_with_work) {
  panel::WorkerPool pool(8, 2, 20ms);
  std::latch release(1);
  std::atomic<int> done = 0;
  for (int i = 0; i < 8; ++i) {
    pool.enqueue([&] {
      release.wait();
      ++done;
    });
  }
  // Eight blocked tasks need eight threads, which gives the pool something to shrink from.
  ASSERT_TRUE(eventually([&] { return pool.threads() == 8; }));
  release.count_down();
  ASSERT_TRUE(eventually([&] { return done == 8; }));
  ASSERT_TRUE(eventually([&] { return pool.threads() == 2; }));

  pool.enqueue([&] { ++done; });
  ASSERT_TRUE(eventually([&] { return done == 9; }));
}

TEST(WorkerPool, shutdown_runs_what_is_queued_and_ends_every_thread) {
  std::atomic<int> done = 0;
  panel::WorkerPool pool(2, 2, 60s);
  for (int i = 0; i < 10; ++i) pool.enqueue([&] { ++done; });
  // Returns after the queued tasks have run, so the count is checked without waiting.
  pool.shutdown();
  EXPECT_EQ(done, 10);
  EXPECT_EQ(pool.threads(), 0u);
}

}  // namespace
