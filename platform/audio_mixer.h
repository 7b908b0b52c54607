// The software mixer behind the "waveout" and "readback" back ends.
//
// Voices sit in 32 lists by loudness level per side; each block the loudest
// channel_limit nodes are mixed audibly and the rest only advance. Samples
// are resampled by nearest sample with a 31-bit fractional position, scaled
// through 31 fixed volume tables (no multiply per sample), and volume
// changes and stops wait for the next zero crossing so they do not click.
// The mixer has no lock: its owner serialises every call.
#pragma once

#include <cstdint>

enum { MIXER_LEVELS = 32 };

struct velk_voice;
struct velk_mixer;

// Samples shared by every voice made from one sound.
struct mixer_sound {
  int32_t refs;
  int32_t length;    // samples, at least 1
  uint8_t *samples;  // follows the record in the same allocation
};

// One side of a voice in its loudness list.
struct mixer_node {
  velk_voice *voice;
  mixer_node *next, *prev;
  int32_t pos;          // sample index, 0..length-1
  uint32_t fraction;    // 31-bit fraction of a sample
  int32_t level;        // 0..31 from volume and pan
  int32_t prev_level;   // the level it was mixed at last block
  int32_t heard;        // within the budget this block
};

struct velk_voice {
  mixer_node left;   // the only node in mono
  mixer_node right;  // stereo only
  velk_mixer *mixer;
  int32_t base_rate;  // the output rate when the sound was made
  int32_t rate;       // playback rate, samples per second; <= 0 holds still
  int32_t volume;     // 0..0x7fff
  int32_t pan;        // -0x8000..0x7fff; -0x8000 in mono (all on the left)
  uint8_t loop, linked, stereo;
  uint8_t restart;   // start asked for: taken at the next block
  uint8_t finished;  // stop asked for: fades out at the next block
  uint8_t ended;     // a side reached the end of a non-looping sound
  uint8_t paired;    // both sides mix together this block (see below)
  mixer_sound *sound;
  // Both sides' scaled samples in one number, left + right * 2^32, for the
  // levels in pair_levels (0, 0: not made yet). A stereo voice whose sides
  // both play on at unchanged levels is mixed from this, one lookup and
  // one addition per frame for the two sides.
  int32_t pair_levels[2];
  int64_t pair_table[256];
};

struct velk_mixer {
  void *output;  // frames x channels bytes (int16 with output_16bit)
  int32_t *left_sums;
  int32_t *right_sums;  // null in mono
  int32_t channel_limit;
  int32_t stereo;
  int32_t rate;    // output samples per second
  int32_t frames;  // per block
  int32_t output_16bit;
  mixer_node *left_lists[MIXER_LEVELS];
  mixer_node *right_lists[MIXER_LEVELS];
};

// Sets the format and empties the lists; the owner sets the three buffers.
void velk_mixer_init(velk_mixer *m, int rate, int frames, int stereo, int channel_limit);
// Unlinks every voice still playing, so none is mixed or relinked into a
// mixer that is going away.
void velk_mixer_detach_all(velk_mixer *m);

// The voice operations, with the meaning of the front end's of the same
// name. create_sound resamples to the output rate when rate > 0 and gives
// null on bad arguments, a length that resamples to 0 or out of memory.
velk_voice *velk_mixer_create_sound(velk_mixer *m, int count, const uint8_t *samples, int rate);
velk_voice *velk_mixer_new_voice(velk_voice *v);
void velk_mixer_free_voice(velk_voice *v);
int velk_mixer_start(velk_voice *v);
int velk_mixer_stop(velk_voice *v);
int velk_mixer_set_rate(velk_voice *v, int rate);
int velk_mixer_set_volume(velk_voice *v, int volume);
int velk_mixer_set_pan(velk_voice *v, int pan);
int velk_mixer_set_loop(velk_voice *v, int loop);
int velk_mixer_position(velk_voice *v);
int velk_mixer_write(velk_voice *v, int count, const uint8_t *samples, int offset);

// Mixes one node into sums for frames frames; audible 0 only advances it
// (after a zero-crossing tail at its old level).
void velk_mix_node(mixer_node *node, int32_t *sums, int frames, int audible);
// Mixes one block into the output buffer.
void velk_mix_block(velk_mixer *m);
