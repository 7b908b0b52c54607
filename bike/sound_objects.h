// Script sound objects: sounds that track scripts place in the world. Each
// is a voice of the audio output plus a position, velocity, frequency and
// volume, which engine_sound_mix turns into the voice's rate (with Doppler),
// volume (with distance) and pan every frame. Objects are only added; the
// whole set goes with the track's script. Main thread only.
#pragma once

#include <cstdint>

struct velk_sound;

enum { SOUND_OBJECT_MAX = 4096 };

struct sound_object {
  velk_sound *voice;
  const char *name;   // interned file name
  float position[3];  // world feet
  float velocity[3];  // feet per second
  float frequency;    // samples per second of playback before Doppler
  float volume;       // 0..1 before distance
};

extern sound_object sound_objects[SOUND_OBJECT_MAX];
extern int32_t sound_object_count;

// A new object on the sound file (an "@" name: raw signed 16-bit
// little-endian samples, kept as their high bytes in 8 bits), silent,
// stopped, not looping, at rest; a file already added gives a further
// voice on the same samples without reading it again. Its index, or -1
// when 4096 exist, no audio output is open, the name is not a safe "@"
// name, the file cannot be read or holds no sample, or memory runs out.
int sound_add(const char *name);
// Forward to the voice (flag taken as 0 or 1) and answer its result; 0 for
// an index outside 0..count-1.
int sound_start(int index);
int sound_stop(int index);
int sound_set_loop(int index, int flag);
// Store the value or vector; 1, or 0 for an index outside 0..count-1.
int sound_set_freq(int index, float value);
int sound_set_vol(int index, float value);
int sound_set_pos(int index, float x, float y, float z);
int sound_set_vel(int index, float x, float y, float z);

// Sets every object's voice rate, volume and pan from the listener; level
// is the frame's effect level (0.1 x "Volume" x the mix factor).
void sound_objects_mix(float level);
// Frees every object's voice and empties the set (the track's script goes).
void sound_objects_clear();
