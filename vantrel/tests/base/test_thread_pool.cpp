/*
 * Runs loops through ThreadPool::forEach and checks how indices and thread numbers are handed out.
 * The callbacks record into atomics or under locks, and the checks read the results after forEach
 * returns, so they rely on it waiting for the whole loop. Pools of one thread and refused sizes
 * are covered too.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/thread_pool.h"

using namespace vantrel;

TEST(ThreadPool, RunsEveryIndexOnceOnEveryLoop) {
  for (const int size : {1, 2, 7}) {
    ThreadPool pool(size);
    EXPECT_EQ(pool.size(), size);
    // Many short loops in a row, with fewer, as many and more indices than threads.
    for (const int count : {0, 1, 3, 7, 50, 1000}) {
      for (int repeat = 0; repeat < 20; ++repeat) {
        // The counters start at zero and their number is fixed here, as atomics cannot be moved by
        // a growing vector.
        std::vector<std::atomic<int>> calls(static_cast<size_t>(count));
        std::atomic<bool> bad_thread{false};
        pool.forEach(count, [&](int index, int thread) {
          calls[static_cast<size_t>(index)].fetch_add(1);
          if (thread < 0 || thread >= size) bad_thread = true;
        });
        for (int i = 0; i < count; ++i) ASSERT_EQ(calls[static_cast<size_t>(i)].load(), 1) << size << " " << count;
        ASSERT_FALSE(bad_thread) << size;
      }
    }
  }
}

TEST(ThreadPool, WakesWorkersThatHaveGoneToSleep) {
  // Idle longer than the workers spin, so that each loop must wake them; a lost wake-up hangs here.
  ThreadPool pool(2);
  for (int repeat = 0; repeat < 5; ++repeat) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::atomic<int> sum{0};
    pool.forEach(100, [&](int index, int) { sum.fetch_add(index); });
    // The sum 0 + 1 + ... + 99 is 4950, so a lost or repeated index changes it.
    ASSERT_EQ(sum.load(), 4950);
  }
}

TEST(ThreadPool, TheCallerIsThreadZeroAndEachThreadHasOneNumber) {
  ThreadPool pool(3);
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::set<std::thread::id>> ids(3);
  // One lock per number keeps the set intact even if two threads wrongly share that number.
  std::vector<std::mutex> locks(3);
  pool.forEach(3000, [&](int, int thread) {
    std::lock_guard<std::mutex> lock(locks[static_cast<size_t>(thread)]);
    ids[static_cast<size_t>(thread)].insert(std::this_thread::get_id());
  });
  // A set may be empty, because quick threads can take all indices before another one starts.
  for (const auto& set : ids) EXPECT_LE(set.size(), 1u);
  if (!ids[0].empty()) {
    EXPECT_EQ(*ids[0].begin(), caller);
  }
  std::set<std::thread::id> all;
  for (const auto& set : ids) all.insert(set.begin(), set.end());
  EXPECT_EQ(all.size(), ids[0].size() + ids[1].size() + ids[2].size());  // no id under two numbers

  ThreadPool alone(1);
  alone.forEach(5, [&](int, int thread) {
    EXPECT_EQ(thread, 0);
    EXPECT_EQ(std::this_thread::get_id(), caller);
  });
}

TEST(ThreadPool, RefusesNoThreads) {
  EXPECT_THROW(ThreadPool(0), std::invalid_argument);
  EXPECT_THROW(ThreadPool(-3), std::invalid_argument);
}
