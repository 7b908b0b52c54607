#include "core/mt19937.h"

enum { MT_N = 624, MT_M = 397 };

static uint32_t mt_state[MT_N];
static int mt_index;  // 0..624; 624 right after seeding

void mt_seed(uint32_t seed) {
  mt_state[0] = seed;
  for (uint32_t i = 1; i < MT_N; i++)
    mt_state[i] = 1812433253u * (mt_state[i - 1] ^ (mt_state[i - 1] >> 30)) + i;
  mt_index = MT_N;
}

// One state word per call instead of all 624 at once: the words ahead of
// the index still hold the previous pass, exactly what the batch update of
// the reference code would read, so the sequence is the same.
uint32_t mt_next() {
  int i = mt_index == MT_N ? 0 : mt_index;
  uint32_t y = (mt_state[i] & 0x80000000u) | (mt_state[(i + 1) % MT_N] & 0x7fffffffu);
  mt_state[i] = mt_state[(i + MT_M) % MT_N] ^ (y >> 1) ^ ((y & 1) ? 0x9908b0dfu : 0);
  mt_index = i + 1;
  y = mt_state[i];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}
