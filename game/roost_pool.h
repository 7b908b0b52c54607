// Taking a dirt particle from the roost pool of game_state. Header only,
// so the bike code that throws dirt links without the game library; the
// rest of the particle system (reset, motion, counts) is game/roost.h.
// Main thread only.
#pragma once

#include "game/game_state.h"
#include "terrain/terrain_tiles.h"

// The billboard a particle drives; null when the billboards are not made.
inline billboard *roost_billboard(const roost_particle *p) {
  growable_array &a = game_state.billboards;
  if (p->billboard < 0 || p->billboard >= a.count || !a.data)
    return nullptr;
  return (billboard *)arr_at(&a, p->billboard);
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
