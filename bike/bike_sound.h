// The bikes' side of the engine sound: each bike's engine is set up for
// its slot when the bike is made, and each frame the mix is told what
// every slot's engine is doing and where it is. Plain CPU code; main
// thread only.
#pragma once

struct bike_record;

// Sets up the engine sound of the bike's slot for its engine class and
// bike texture (whose name picks the ".braap" file); bike_create calls it
// for every bike it makes.
void bike_sound_setup(const bike_record *bike);
// Fills engine_sound_inputs for all 160 slots from game_state.bikes: a
// slot with a bike is present, with its engine speed and torque, the frame
// body's position and velocity, and hidden when the multiplayer client
// hides its rider. Once per drawn frame, before engine_sound_mix.
void bike_sound_inputs_update();
