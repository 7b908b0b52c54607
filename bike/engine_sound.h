// Engine sound: each of the 160 slots synthesises its bike's engine. A cycle
// oscillator fires once per engine cycle at a rate set by the engine speed;
// each cycle restarts four table oscillators on the soundtable cells around
// the engine speed and load, and the sum runs through a comb of 16 exhaust
// pipe taps fed back from a ring of past output. Once per drawn frame the
// mix writes each slot's new samples 0.1 s ahead of its looping voice's play
// position and sets the voice's rate (Doppler), volume (distance) and pan
// from the listener; the script sounds get the same listener treatment.
//
// The synthesis runs at 44100 samples per second of the ring; the voice
// plays the ring at 44100 x the Doppler ratio whatever the output rate.
// Plain CPU code apart from the voice calls; main thread only.
#pragma once

#include "bike/engine_sound_files.h"

#include <cstdint>

struct velk_sound;

enum {
  ENGINE_SOUND_SLOTS = 160,
  ENGINE_SOUND_RING = 32768,  // samples of the ring and of the voice
  ENGINE_SOUND_AHEAD = 4410,  // samples synthesised ahead of the play position
  ENGINE_SOUND_BLOCK_MAX = 8820,  // most samples one slot makes in one frame
  ENGINE_SOUND_RATE = 44100,
};

// What the mix needs of a slot's bike each frame. The bike code fills one
// per slot before engine_sound_mix (tests fill them directly).
struct engine_sound_slot_input {
  int32_t present;     // 1 while the slot has a bike
  float rpm;           // engine speed (bike_rpm)
  float torque;        // engine torque, lbf ft (bike_engine_torque); gives the load
  float position[3];   // the frame body's position, feet
  float velocity[3];   // the frame body's velocity, feet per second
  int32_t hidden;      // net_rider_hidden: still synthesised, heard at volume 0
};

// One table oscillator: reads a cell's samples at a fixed step from the
// start of one engine cycle.
struct engine_sound_osc {
  const float *samples;
  int32_t count;  // samples; an index at or past it reads 0
  float gain;
  int32_t phase, step;  // sample index x 1024
};

struct engine_sound {
  velk_sound *voice;  // null while audio is closed
  engine_sound_desc desc;
  float ring[ENGINE_SOUND_RING];
  float cycle_rate;    // engine cycles per second
  float level_factor;  // 1; the demo player sets 0 while a replayed rider has no frames
  float prev_rpm;      // engine speed at the end of the last block
  int32_t write_pos;   // next ring position to synthesise, 0..32767
  int32_t cycle_phase;  // 24-bit fraction of the current engine cycle
  int32_t cycle_count;
  engine_sound_osc osc[4];
};

extern engine_sound engine_sounds[ENGINE_SOUND_SLOTS];
extern engine_sound_slot_input engine_sound_inputs[ENGINE_SOUND_SLOTS];

// The built-in descriptions (made by the first engine_sound_setup).
enum { ENGINE_SOUND_FOUR_STROKE, ENGINE_SOUND_TWO_STROKE, ENGINE_SOUND_CLASS_50 };
const engine_sound_desc *engine_sound_builtin(int which);

// Sets up a slot's engine sound for a bike of the engine class (null: no
// bike) and its texture name (null: none): makes the looping voice when
// audio is open (the old voice freed), resets the synthesis, and takes the
// description from the ".braap" file named after the texture, else the
// class's default file, else the built-in one for the class. A texture
// name that is not a safe "@" name is not followed.
void engine_sound_setup(engine_sound *es, const char *engine_class, const char *texture_name);
// Frees the slot's voice (the bike is gone or audio closes).
void engine_sound_free(engine_sound *es);

// Once per frame: every present slot with a voice, then every script sound.
// factor: 0 paused or in the editor, 1 with no menu, 0 or 0.25 with a menu.
void engine_sound_mix(float factor);
// Synthesises count (at most ENGINE_SOUND_BLOCK_MAX) samples of one slot
// into its ring from the write position, at the engine speed moving from
// the previous one to rpm and at the load from torque; the bytes for the
// voice go to out when it is not null (count bytes). Part of the mix, open
// for tests and measurements.
void engine_sound_synthesise(engine_sound *es, float rpm, float torque, int count, uint8_t *out);

// ---------------------------------------------------------------- listener

// The pitch ratio a source at position moving at velocity (units per
// second) is heard with by the listener (game_state.camera and
// game_state.camera_velocity): 1 within 1/32 unit, 0.125 when the source
// would be heard more than 8 times too high (it outruns its own sound).
float sound_doppler_factor(const float *position, const float *velocity);
// Distance in feet from the listener to the position.
float sound_listener_distance(const float *position);
// The pan of a source, -32767 (left) .. 32767 (right), from the listener's
// right axis; 0 within 1/32 unit.
int sound_listener_pan(const float *position);
// Level over distance: 1 up to one unit, then 1 / ((d - 1) / 48 + 1).
float sound_distance_level(float distance);

// Frees every slot's voice, the loaded tables and samples and the built-in
// descriptions (shutdown); a later setup builds them again.
void engine_sound_shutdown();
