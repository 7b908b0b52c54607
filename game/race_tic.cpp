// The race tic's physics in its fixed order.
#include "game/race_tic.h"

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_step.h"
#include "game/game_state.h"

#include <cmath>

static double frame_speed(const bike_record *bike) {
  const dReal *v = dBodyGetLinearVel(bike->bodies[BIKE_FRAME]);
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void riders_sift_down_by_speed(bike_record **list, int32_t length, int32_t start) {
  int32_t parent = start;
  for (;;) {
    int32_t child = 2 * parent + 1;
    if (child >= length)
      return;
    if (child + 1 < length && frame_speed(list[child + 1]) < frame_speed(list[child]))
      child++;
    if (!(frame_speed(list[parent]) > frame_speed(list[child])))
      return;
    bike_record *t = list[parent];
    list[parent] = list[child];
    list[child] = t;
    parent = child;
  }
}

void riders_sort_by_speed(bike_record **list, int32_t length) {
  for (int32_t i = length / 2 - 1; i >= 0; i--)
    riders_sift_down_by_speed(list, length, i);
  // The slowest is on top: swapping it to the end leaves the list fastest
  // first.
  for (int32_t l = 0; l < length; l++) {
    int32_t last = length - 1 - l;
    bike_record *t = list[0];
    list[0] = list[last];
    list[last] = t;
    riders_sift_down_by_speed(list, last, 0);
  }
}

void race_tic_contacts() {
  game_state_record &g = game_state;
  bike_record *contacts[MAX_SLOTS];
  int32_t n = 0;
  // Ground contacts of every bike simulated here; replayed riders get
  // none.
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++) {
    bike_record *bike = g.bikes[slot];
    if (!bike || g.slot_status[slot] == SLOT_REPLAYED)
      continue;
    contacts[n++] = bike;
    bike_collide(bike);
  }
  // Every pair once, fastest first.
  riders_sort_by_speed(contacts, n);
  for (int32_t i = 0; i < n; i++)
    for (int32_t j = i + 1; j < n; j++)
      bike_collide_bikes(contacts[i], contacts[j], 0);
}

void race_tic_world_step() {
  if (game_state.world)
    dWorldStep(game_state.world, tic_seconds);
  if (game_state.contact_group)
    dJointGroupEmpty(game_state.contact_group);
}

void race_tic_bike_steps() {
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++)
    if (game_state.bikes[slot])
      bike_step(game_state.bikes[slot]);
}

void race_tic_physics() {
  race_tic_contacts();
  race_tic_world_step();
  race_tic_bike_steps();
}

void race_tic() {
  race_tic_physics();
  game_state.current_tic++;
}
