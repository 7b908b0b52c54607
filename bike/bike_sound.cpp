// Engine sound inputs from the bikes (see bike_sound.h).
#include "bike/bike_sound.h"

#include "bike/bike.h"
#include "bike/bike_step.h"
#include "bike/engine_sound.h"
#include "game/game_state.h"

#include <cstring>

void bike_sound_setup(const bike_record *bike) {
  if (bike->slot < 0 || bike->slot >= ENGINE_SOUND_SLOTS)
    return;
  // The texture's name comes through the art loader, so that a headless
  // program does not link the GL half of the bikes.
  const char *texture = bike_art && bike_art->texture_name ? bike_art->texture_name(bike) : nullptr;
  engine_sound_setup(&engine_sounds[bike->slot], bike_class(bike), texture);
}

void bike_sound_inputs_update() {
  for (int32_t slot = 0; slot < ENGINE_SOUND_SLOTS; slot++) {
    engine_sound_slot_input &in = engine_sound_inputs[slot];
    const bike_record *bike = slot < MAX_SLOTS ? game_state.bikes[slot] : nullptr;
    if (!bike || !bike->bodies[BIKE_FRAME]) {
      memset(&in, 0, sizeof in);
      continue;
    }
    in.present = 1;
    in.rpm = bike_rpm(bike);
    in.torque = bike_engine_torque(bike);
    const dReal *p = dBodyGetPosition(bike->bodies[BIKE_FRAME]), *v = dBodyGetLinearVel(bike->bodies[BIKE_FRAME]);
    for (int k = 0; k < 3; k++) {
      in.position[k] = (float)p[k];
      in.velocity[k] = (float)v[k];
    }
    in.hidden = bike_rider_hidden_hook ? bike_rider_hidden_hook(slot) != 0 : 0;
  }
}
