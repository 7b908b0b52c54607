// The simulation's one shared random generator: MT19937 (Matsumoto and
// Nishimura), the reference sequence for a seed. The track loader seeds it
// at each load. Main thread only; no lock.
#pragma once

#include <cstdint>

// Standard MT19937 initialisation from a 32-bit seed.
void mt_seed(uint32_t seed);
// The next 32-bit output. Before any seeding the state is all zero and so
// is every output.
uint32_t mt_next();
