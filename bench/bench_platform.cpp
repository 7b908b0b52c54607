// The event ring under a steady stream of pushes and takes, the path every
// key press and controller button goes through.
#include "platform/velk.h"

#include <benchmark/benchmark.h>

static void BM_EventRingPushTake(benchmark::State &state) {
  static velk_event_ring ring;
  uint32_t code;
  int pressed;
  int32_t t = 0;
  for (auto _ : state) {
    for (int i = 0; i < 64; i++)
      velk_event_push(&ring, 0x1000 + (uint32_t)i, 1, 0, (t++ % 1000) * 1000);
    while (velk_event_take_untimed(&ring, &code, &pressed))
      benchmark::DoNotOptimize(code);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_EventRingPushTake);
