// Roost: the dirt the wheels throw. A fixed pool of particles
// (game_state.roost_pool) on two intrusive lists, live and free; each
// particle drives its own billboard (billboard i belongs to node i), which
// the scene draws with the others. Simulation only: no GL. Main thread.
#pragma once

#include "bike/roost_pool.h"  // roost_reset, roost_spawn

// One tic of every live particle: motion, drag and gravity, its
// billboard's growth and fade; a particle that is falling and below the
// ground goes back to the free list with its billboard hidden.
void roost_update();
// Particles in flight (walks the live list).
int roost_live_count();
