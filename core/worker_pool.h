// Worker threads for work split into independent items: each run hands
// out the items 0..count-1 to the main thread and the helpers, and returns
// once every item is done. The items must not touch each other's records;
// which thread does which item changes from run to run, so anything whose
// order matters is recorded per item and applied afterwards in item order.
// Started and run from the main thread only.
#pragma once

#include <cstdint>

enum { WORKER_POOL_MAX_THREADS = 64 };

// The threads a run uses, the main thread included: the count last set,
// else "[workers:N]" in VELK_OPTIONS (1..64), else the machine's cores.
int32_t worker_pool_threads();
// Sets the thread count (clamped to 1..64; 0 chooses again from the option
// or the cores at the next use); helpers beyond it are stopped, missing
// ones started at the next run. 1 runs everything on the caller.
void worker_pool_set_threads(int32_t threads);
// Runs job(index, context) once for every index 0..count-1 and returns when
// all are done, on no more threads than give each least_per_thread items
// (waking a thread costs more than a small item); on one thread in index
// order.
void worker_pool_run(int32_t count, int32_t least_per_thread, void (*job)(int32_t index, void *context),
                     void *context);
// Stops and joins every helper (shutdown, and before a count change).
void worker_pool_stop();
