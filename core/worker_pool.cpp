// The worker threads: helpers sleep on a condition variable between runs
// (after a short spin, so a run every tic does not pay a wake-up each
// time), take items off one shared counter, and report back through a
// second one.
#include "core/worker_pool.h"

#include "platform/velk.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

struct pool_record {
  std::thread helpers[WORKER_POOL_MAX_THREADS];
  int32_t helper_count = 0;
  int32_t threads = 0;  // 0 until chosen
  std::mutex lock;
  std::condition_variable wake[WORKER_POOL_MAX_THREADS], done;
  // Bumped under the lock for every run, the run's helper count in its low
  // 8 bits (read with it, never torn from it); a helper works a run once.
  std::atomic<uint64_t> generation{0};
  std::atomic<int32_t> next{0};     // the next item to take
  std::atomic<int32_t> pending{0};  // helpers still inside the run
  int32_t count = 0;
  void (*job)(int32_t, void *) = nullptr;
  void *context = nullptr;
  int stopping = 0;
};
pool_record pool;

void work_items() {
  for (;;) {
    int32_t i = pool.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= pool.count)
      return;
    pool.job(i, pool.context);
  }
}

// A few microseconds of polling before a helper goes to sleep (each
// pause is some tens of cycles).
const int spin_rounds = 200;

void helper_main(int32_t id) {
  uint64_t seen = 0;
  for (;;) {
    uint64_t g = pool.generation.load(std::memory_order_acquire);
    for (int k = 0; k < spin_rounds && g == seen; k++) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
      g = pool.generation.load(std::memory_order_acquire);
    }
    if (g == seen) {
      std::unique_lock<std::mutex> hold(pool.lock);
      pool.wake[id].wait(hold, [&] { return pool.stopping || pool.generation.load() != seen; });
      if (pool.stopping)
        return;
      g = pool.generation.load();
    }
    seen = g;
    // A run that does not need this helper leaves it sleeping next time.
    if (id >= (int32_t)(g & 0xff))
      continue;
    work_items();
    if (pool.pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::lock_guard<std::mutex> hold(pool.lock);
      pool.done.notify_one();
    }
  }
}

int32_t clamp_threads(int64_t n) { return n < 1 ? 1 : n > WORKER_POOL_MAX_THREADS ? WORKER_POOL_MAX_THREADS : (int32_t)n; }

}  // namespace

int32_t worker_pool_threads() {
  if (pool.threads == 0) {
    unsigned cores = std::thread::hardware_concurrency();
    pool.threads = clamp_threads(velk_option_int("workers", cores ? (int)cores : 1));
  }
  return pool.threads;
}

void worker_pool_stop() {
  {
    std::lock_guard<std::mutex> hold(pool.lock);
    pool.stopping = 1;
  }
  for (int32_t i = 0; i < pool.helper_count; i++) {
    pool.wake[i].notify_all();
    pool.helpers[i].join();
  }
  pool.helper_count = 0;
  pool.stopping = 0;
}

void worker_pool_set_threads(int32_t threads) {
  threads = threads == 0 ? 0 : clamp_threads(threads);
  if (pool.helper_count > threads - 1)
    worker_pool_stop();
  pool.threads = threads;
}

void worker_pool_run(int32_t count, int32_t least_per_thread, void (*job)(int32_t index, void *context),
                     void *context) {
  int32_t threads = worker_pool_threads();
  int32_t useful = least_per_thread > 1 ? count / least_per_thread : count;
  if (threads > useful)
    threads = useful;
  if (threads <= 1 || count <= 1) {
    for (int32_t i = 0; i < count; i++)
      job(i, context);
    return;
  }
  static int registered = 0;
  if (!registered) {
    // Joinable threads left at exit would end the program with an abort.
    std::atexit(worker_pool_stop);
    registered = 1;
  }
  while (pool.helper_count < pool.threads - 1) {
    pool.helpers[pool.helper_count] = std::thread(helper_main, pool.helper_count);
    pool.helper_count++;
  }
  pool.count = count;
  pool.job = job;
  pool.context = context;
  pool.next.store(0, std::memory_order_relaxed);
  pool.pending.store(threads - 1, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> hold(pool.lock);
    uint64_t run = (pool.generation.load() >> 8) + 1;
    pool.generation.store(run << 8 | (uint64_t)(threads - 1), std::memory_order_release);
  }
  for (int32_t i = 0; i < threads - 1; i++)
    pool.wake[i].notify_one();
  work_items();
  // The helpers still in the run finish the items they took.
  for (int k = 0; k < spin_rounds && pool.pending.load(std::memory_order_acquire) > 0; k++) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  if (pool.pending.load(std::memory_order_acquire) > 0) {
    std::unique_lock<std::mutex> hold(pool.lock);
    pool.done.wait(hold, [] { return pool.pending.load() == 0; });
  }
}
