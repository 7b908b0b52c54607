// Emptying the roost pool of game_state and taking a dirt particle from
// it. Header only, so the bike code that throws dirt (and its tests) link
// without the game library; the particles' motion is game/roost.h.
// Main thread only.
#pragma once

#include "state/game_state.h"
#include "terrain/terrain_tiles.h"

// The billboard a particle drives; null when the billboards are not made.
inline billboard *roost_billboard(const roost_particle *p) {
  growable_array &a = game_state.billboards;
  if (p->billboard < 0 || p->billboard >= a.count || !a.data)
    return nullptr;
  return (billboard *)arr_at(&a, p->billboard);
}

// Empties the live list, puts every node on the free list in pool order
// (node 0 first), gives node i billboard i and hides the particles'
// billboards (texture 0). The track load calls it once the first
// ROOST_POOL_SIZE billboards exist.
inline void roost_reset() {
  game_state_record &g = game_state;
  g.roost_live = nullptr;
  g.roost_free = &g.roost_pool[0];
  for (int i = 0; i < ROOST_POOL_SIZE; i++) {
    roost_particle &p = g.roost_pool[i];
    p.billboard = i;
    p.type = nullptr;
    p.next = i + 1 < ROOST_POOL_SIZE ? &g.roost_pool[i + 1] : nullptr;
    if (billboard *b = roost_billboard(&p))
      b->texture = 0;
  }
}

// A particle at position (feet) with velocity (feet per second) of the
// type's dirt, taken from the free list and pushed onto the live list; its
// billboard shows the type's texture, size and colour there. 0 (nothing
// changed) when the pool is used up.
inline int roost_spawn(const float *position, const float *velocity, const roost_type *type) {
  game_state_record &g = game_state;
  roost_particle *p = g.roost_free;
  if (!p || !type)
    return 0;
  g.roost_free = p->next;
  for (int i = 0; i < 3; i++) {
    p->position[i] = position[i];
    p->velocity[i] = velocity[i];
  }
  p->type = type;
  if (billboard *b = roost_billboard(p)) {
    b->size = type->size;
    b->texture = (int32_t)type->texture;
    b->x = position[0], b->y = position[1], b->z = position[2];
    for (int i = 0; i < 4; i++)
      b->color[i] = type->colour[i];
  }
  p->next = g.roost_live;
  g.roost_live = p;
  return 1;
}
