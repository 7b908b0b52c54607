// Engine sound inputs from the bikes (see bike_sound.h).
#include "bike/bike_sound.h"

#include "bike/bike.h"
#include "bike/bike_step.h"
#include "bike/engine_sound.h"
#include "state/game_state.h"

#include <cstring>

void bike_sound_inputs_update() {
  for (int32_t slot = 0; slot < ENGINE_SOUND_SLOTS; slot++) {
    engine_sound_slot_input &in = engine_sound_inputs[slot];
    // Slots from MAX_SLOTS up are treated as empty without reading game_state.bikes, so the index
    // test has to come first.
    const bike_record *bike = slot < MAX_SLOTS ? game_state.bikes[slot] : nullptr;
    // A record whose frame body is null counts as no bike, since position and velocity are read
    // from that body.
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
    // Without the hook no rider is hidden.
    in.hidden = bike_rider_hidden_hook ? bike_rider_hidden_hook(slot) != 0 : 0;
  }
}
