// Script sound objects.
#include "bike/sound_objects.h"

#include "bike/engine_sound.h"
#include "core/app.h"
#include "core/mem.h"
#include "core/stream.h"
#include "core/text.h"
#include "state/game_state.h"
#include "state/settings.h"
#include "platform/velk_audio.h"

#include <cstring>

// Keeps the sounds a script plays in one array, where an object's index is the handle the script
// holds. Adding a sound makes a voice at the next free index, and entries are removed only all
// together, so an index stays good until the clear. Start, stop and loop act on the voice at once,
// while frequency, volume, position and velocity are only stored. The mix then turns the stored
// values into the voice's rate, volume and pan, so a change is heard from the next mix on.
sound_object sound_objects[SOUND_OBJECT_MAX];
int32_t sound_object_count;

// The longest sound file taken (samples): a script cannot make the game
// hold more than this per sound.
static const int32_t sound_file_max = 16 << 20;

// The file's 16-bit samples as 8-bit ones in a new block (mem_free it):
// each (low, high) pair becomes high + 128, a final odd byte dropped. Null
// when it cannot be opened, holds no sample, is too long or memory runs
// out.
static uint8_t *read_sound_file(const char *name, int32_t *count) {
  stream *s = stream_open(name, "rb");
  if (!s)
    return nullptr;
  int32_t n = 0, capacity = 1024;
  uint8_t *samples = (uint8_t *)mem_alloc((size_t)capacity);
  uint8_t pair[2];
  while (samples && stream_read(s, pair, 2) == 2) {
    if (n == capacity) {
      // The limit is tested only when the block is full and another sample has arrived. A file of
      // exactly sound_file_max samples is therefore taken, and one sample more drops the whole
      // sound rather than cutting it short.
      uint8_t *bigger = n < sound_file_max ? (uint8_t *)mem_realloc(samples, (size_t)capacity + 1024) : nullptr;
      if (!bigger) {
        mem_free(samples);
        samples = nullptr;
        break;
      }
      samples = bigger;
      capacity += 1024;
    }
    // Adding 128 moves the signed high byte to the unsigned range: 0x80 becomes 0, silence 0x00
    // becomes 128, and 0xFF wraps to 127.
    samples[n++] = (uint8_t)(pair[1] + 128);
  }
  stream_close(s);
  if (samples && n == 0) {
    mem_free(samples);
    samples = nullptr;
  }
  if (samples && n < capacity) {
    // If shrinking fails, the larger block is still valid and is kept.
    uint8_t *cut = (uint8_t *)mem_realloc(samples, (size_t)n);
    if (cut)
      samples = cut;
  }
  *count = n;
  return samples;
}

int sound_add(const char *name) {
  velk_audio *audio = app_audio();
  if (sound_object_count >= SOUND_OBJECT_MAX || !audio || !engine_sound_name_ok(name))
    return -1;
  int32_t known = -1;
  // A name added before is not read again: its voice is duplicated and the interned name shared,
  // but the new object has its own settings.
  for (int32_t i = 0; i < sound_object_count && known < 0; i++)
    if (!strcmp(sound_objects[i].name, name))
      known = i;
  velk_sound *voice = nullptr;
  if (known >= 0) {
    voice = velk_sound_duplicate(sound_objects[known].voice);
  } else {
    int32_t count = 0;
    uint8_t *samples = read_sound_file(name, &count);
    if (!samples)
      return -1;
    voice = velk_sound_create(audio, count, samples, 0);
    mem_free(samples);
  }
  if (!voice)
    return -1;
  sound_object &o = sound_objects[sound_object_count];
  // Frequency and volume start at 0, so until the script sets them the mix gives the voice the
  // lowest rate, 100, and volume 0.
  memset(&o, 0, sizeof o);
  o.voice = voice;
  o.name = known >= 0 ? sound_objects[known].name : string_intern(name);
  velk_sound_set_loop(voice, 0);
  velk_sound_set_volume(voice, 0);
  return sound_object_count++;
}

// Null for an index out of range, including the -1 of a failed sound_add, which makes the calls
// below return 0.
static sound_object *object_at(int index) {
  return index >= 0 && index < sound_object_count ? &sound_objects[index] : nullptr;
}

int sound_start(int index) {
  sound_object *o = object_at(index);
  return o ? velk_sound_play(o->voice) : 0;
}

int sound_stop(int index) {
  sound_object *o = object_at(index);
  return o ? velk_sound_stop(o->voice) : 0;
}

int sound_set_loop(int index, int flag) {
  sound_object *o = object_at(index);
  return o ? velk_sound_set_loop(o->voice, flag != 0) : 0;
}

// Stores the value unchecked; limits are applied in sound_objects_mix.
static int set_value(int index, float sound_object::*field, float value) {
  sound_object *o = object_at(index);
  if (!o)
    return 0;
  o->*field = value;
  return 1;
}

int sound_set_freq(int index, float value) { return set_value(index, &sound_object::frequency, value); }
int sound_set_vol(int index, float value) { return set_value(index, &sound_object::volume, value); }

static int set_vector(int index, float (sound_object::*field)[3], float x, float y, float z) {
  sound_object *o = object_at(index);
  if (!o)
    return 0;
  float *v = o->*field;
  v[0] = x, v[1] = y, v[2] = z;
  return 1;
}

int sound_set_pos(int index, float x, float y, float z) { return set_vector(index, &sound_object::position, x, y, z); }
int sound_set_vel(int index, float x, float y, float z) { return set_vector(index, &sound_object::velocity, x, y, z); }

void sound_objects_mix(float level) {
  float competitor = (float)(0.1 * setting_comp_volume.value) * level;
  for (int32_t i = 0; i < sound_object_count; i++) {
    sound_object &o = sound_objects[i];
    float ratio = sound_doppler_factor(o.position, o.velocity);
    float heard = o.volume * sound_distance_level(sound_listener_distance(o.position));
    // Limited to 0..1 before the setting is applied, with NaN falling to 0. Volume 1 heard at 49
    // feet gives 0.5; with a setting of 5 and level 1 that becomes 0.25, or 8191 for the voice.
    heard = (heard > 0 ? (heard < 1 ? heard : 1) : 0) * competitor;
    float volume = heard * 32767;
    float rate = o.frequency * ratio;
    // The comparisons come before the cast so that NaN gives 100 and a huge rate never overflows
    // the int.
    velk_sound_set_rate(o.voice, rate >= 100 ? (rate <= 1000000 ? (int)rate : 1000000) : 100);
    velk_sound_set_volume(o.voice, volume > 0 ? (volume < 32767 ? (int)volume : 32767) : 0);
    velk_sound_set_pan(o.voice, sound_listener_pan(o.position));
  }
}

void sound_objects_clear() {
  for (int32_t i = 0; i < sound_object_count; i++)
    if (sound_objects[i].voice)
      velk_sound_free(sound_objects[i].voice);
  // Old indices are refused from here until new sounds take their places.
  memset(sound_objects, 0, sizeof sound_objects);
  sound_object_count = 0;
}
