// Roost: the dirt the wheels throw. A fixed pool of particles
// (game_state.roost_pool) on two intrusive lists, live and free; each
// particle drives its own billboard (billboard i belongs to node i), which
// the scene draws with the others. Simulation only: no GL. Main thread.
#pragma once

#include "game/roost_pool.h"  // roost_spawn

// Empties the live list, puts every node on the free list in pool order
// (node 0 first), gives node i billboard i and hides the particles'
// billboards (texture 0). The track load calls it once the first
// ROOST_POOL_SIZE billboards exist.
void roost_reset();
// One tic of every live particle: motion, drag and gravity, its
// billboard's growth and fade; a particle that is falling and below the
// ground goes back to the free list with its billboard hidden.
void roost_update();
// Particles in flight (walks the live list).
int roost_live_count();
