// The worker threads: every item of a run done exactly once whatever the
// thread count, a single thread doing them in order on the caller, small
// runs kept to fewer threads, and the count taken from "[workers:N]".
#include "core/worker_pool.h"
#include "platform/velk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// These tests run the pool with a callback that records, for each item, how often it ran, on which
// thread and in what order. Each run gets a fresh log, and its counters limit a run to 1000 items.
// The fixture returns the pool to its default thread count after each test, so a count chosen in
// one does not reach the next.
struct run_log {
  std::atomic<int> done[1000];
  std::mutex lock;
  std::set<std::thread::id> threads;
  std::vector<int32_t> order;
};

void note(int32_t index, void *context) {
  run_log *log = (run_log *)context;
  // The counter is atomic and needs no lock; the set and the vector do, since several workers may
  // insert at once.
  log->done[index]++;
  std::lock_guard<std::mutex> hold(log->lock);
  log->threads.insert(std::this_thread::get_id());
  log->order.push_back(index);
}

class WorkerPool : public ::testing::Test {
 protected:
  // A count of 0 makes the pool work out its own, so the option has to be gone and the options
  // reset before that call.
  void TearDown() override {
    unsetenv("VELK_OPTIONS");
    velk_options_reset();
    worker_pool_set_threads(0);
  }
};

TEST_F(WorkerPool, EveryItemRunsOnceOnAnyThreadCount) {
  for (int32_t threads : {1, 2, 8, 8, 3}) {  // growing, again, then shrinking
    worker_pool_set_threads(threads);
    EXPECT_EQ(worker_pool_threads(), threads);
    for (int round = 0; round < 20; round++) {
      run_log log{};
      worker_pool_run(1000, 1, note, &log);
      for (int i = 0; i < 1000; i++)
        ASSERT_EQ(log.done[i].load(), 1) << threads << " threads, item " << i;
      // This is an upper bound because quick threads may take all the items before another gets
      // one.
      EXPECT_LE((int32_t)log.threads.size(), threads);
      if (threads == 1) {
        EXPECT_EQ(log.threads.count(std::this_thread::get_id()), 1u);
        for (int i = 0; i < 1000; i++)
          ASSERT_EQ(log.order[i], i);
      }
    }
  }
}

TEST_F(WorkerPool, AFewItemsUseNoMoreThreadsThanTheyFill) {
  worker_pool_set_threads(8);
  for (int round = 0; round < 50; round++) {
    run_log log{};
    worker_pool_run(16, 8, note, &log);  // two threads' worth
    // 16 items at 8 per thread allow two threads, though one may do them all.
    EXPECT_LE(log.threads.size(), 2u);
    run_log alone{};
    worker_pool_run(15, 8, note, &alone);  // under two: the caller alone, in order
    ASSERT_EQ(alone.threads.size(), 1u);
    EXPECT_EQ(alone.threads.count(std::this_thread::get_id()), 1u);
    for (int i = 0; i < 15; i++)
      ASSERT_EQ(alone.order[i], i);
  }
  run_log none{};
  worker_pool_run(0, 1, note, &none);
  EXPECT_TRUE(none.order.empty());
}

TEST_F(WorkerPool, TheCountComesFromTheOptionWithinRange) {
  // Values below 1 become one thread and large ones stop at the maximum, even a number too big for
  // 32 bits.
  struct {
    const char *options;
    int32_t threads;
  } cases[] = {{"[workers:3]", 3}, {"[workers:1]", 1}, {"[workers:0]", 1}, {"[workers:-5]", 1},
               {"[workers:500]", WORKER_POOL_MAX_THREADS}, {"[workers:99999999999]", WORKER_POOL_MAX_THREADS}};
  for (const auto &c : cases) {
    setenv("VELK_OPTIONS", c.options, 1);
    velk_options_reset();
    worker_pool_set_threads(0);
    EXPECT_EQ(worker_pool_threads(), c.threads) << c.options;
  }
  unsetenv("VELK_OPTIONS");
  velk_options_reset();
  worker_pool_set_threads(0);
  unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown, which must still give one thread.
  int32_t expected = cores == 0 ? 1 : cores > WORKER_POOL_MAX_THREADS ? WORKER_POOL_MAX_THREADS : (int32_t)cores;
  EXPECT_EQ(worker_pool_threads(), expected);
}

}  // namespace
