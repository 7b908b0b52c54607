// The bikes' side of the engine sound: each frame the mix is told what
// every slot's engine is doing and where it is. Plain CPU code; main
// thread only.
#pragma once

// Fills engine_sound_inputs for all 160 slots from game_state.bikes: a
// slot with a bike is present, with its engine speed and torque, the frame
// body's position and velocity, and hidden when the multiplayer client
// hides its rider; a slot without one is cleared. Once per drawn frame,
// before engine_sound_mix.
void bike_sound_inputs_update();
