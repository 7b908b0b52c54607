// The platform clock and sleeps on CLOCK_MONOTONIC. The count is 64-bit:
// a 32-bit millisecond count would go negative after 24.8 days of uptime
// and make the frame loop sleep for weeks.
#include "platform/velk.h"

#include <sched.h>
#include <time.h>

int64_t velk_time_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int velk_time_now(int32_t *seconds, int32_t *microseconds) {
  int64_t m = velk_time_ms();
  *seconds = (int32_t)(m / 1000);
  *microseconds = (int32_t)(m % 1000) * 1000;
  return 1;
}

int velk_time_earlier(int32_t s1, int32_t u1, int32_t s2, int32_t u2) {
  int32_t du = (int32_t)((uint32_t)u1 - (uint32_t)u2);
  int32_t ds = (int32_t)((uint32_t)s1 - (uint32_t)s2);
  if (du < 0)
    ds -= 1;
  return ds < 0;
}

static void sleep_ms(int64_t ms) {
  if (ms <= 0) {
    sched_yield();
    return;
  }
  timespec ts = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void velk_sleep(int32_t seconds, int32_t microseconds) {
  int64_t m0 = velk_time_ms();
  int64_t n = microseconds / 1000 + (int64_t)seconds * 1000;
  // Sleep a millisecond short and yield the rest: the system sleep may
  // overshoot, the yield loop cannot by more than one scheduling slice.
  sleep_ms(n > 1 ? n - 1 : n);
  int64_t target_us = (int64_t)seconds * 1000000 + microseconds + m0 * 1000;
  while (velk_time_ms() * 1000 < target_us)
    sched_yield();
}
