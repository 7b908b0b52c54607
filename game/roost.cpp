/*
 * Moves the thrown dirt by one tic and hands landed particles back for reuse. The update walks the
 * live list through a pointer to the link itself, so a node can be unhooked without knowing the
 * one before it.
 */
#include "game/roost.h"

#include "state/game_state.h"
#include "terrain/terrain.h"
#include "terrain/terrain_tiles.h"

namespace {

// The ground a particle falls onto; 0 before a terrain exists.
float roost_ground_height(float x, float z) {
  return game_state.terrain ? terrain_height_at(game_state.terrain, x, z) : 0.0f;
}

// Clamped so that a colour cannot wrap: 250 with a fade of 10 gives 255, not 4.
uint8_t fade_byte(uint8_t v, int8_t fade) {
  int n = (int)v + fade;
  return (uint8_t)(n < 0 ? 0 : n > 255 ? 255 : n);
}

}  // namespace

void roost_update() {
  game_state_record &g = game_state;
  const float dt = (float)tic_seconds;
  roost_particle **link = &g.roost_live;
  while (roost_particle *p = *link) {
    const roost_type *t = p->type;
    for (int i = 0; i < 3; i++)
      p->position[i] += p->velocity[i] * dt;
    float m = 1.0f - t->drag * dt;
    p->velocity[0] *= m;
    p->velocity[2] *= m;
    // Gravity comes after drag; in a tic of 1/128 s it takes off 0.25.
    p->velocity[1] = p->velocity[1] * m - 32.0f * dt;
    billboard *b = roost_billboard(p);
    if (b) {
      b->x = p->position[0], b->y = p->position[1], b->z = p->position[2];
      b->size += t->grow * dt;
      for (int i = 0; i < 4; i++)
        b->color[i] = fade_byte(b->color[i], t->fade[i]);
    }
    if (p->velocity[1] < 0 && roost_ground_height(p->position[0], p->position[2]) > p->position[1]) {
      if (b)
        b->texture = 0;
      *link = p->next;
      // The link already holds the next particle, so next is free to be overwritten and link must
      // not advance.
      p->next = g.roost_free;
      g.roost_free = p;
      continue;
    }
    link = &p->next;
  }
}

int roost_live_count() {
  int n = 0;
  // The bound ends the walk even if the list were to loop.
  for (const roost_particle *p = game_state.roost_live; p && n <= ROOST_POOL_SIZE; p = p->next)
    n++;
  return n;
}
