// Private to the sound modules of the platform library: the back-end table
// that the front end forwards to, the three back ends' tables and the
// hooks their tests use.
#pragma once

#include "platform/velk_audio.h"

struct dsbuf_device;
struct dsbuf;

// The sixteen operations of a back end, in this order. A back end that has
// no use for an open returns null from it; render_block is null-returning
// on the back ends that play by themselves.
struct audio_driver {
  velk_audio *(*open)(velk_context *ctx);
  velk_audio *(*open_readback)(velk_context *ctx, int rate, int frames);
  void (*close)(velk_audio *state);
  int (*update)(velk_audio *state);
  const uint8_t *(*render_block)(velk_audio *state);
  velk_sound *(*create_sound)(velk_audio *state, int count, const uint8_t *samples, int rate);
  velk_sound *(*new_voice)(velk_sound *voice);
  void (*free_voice)(velk_sound *voice);
  int (*start)(velk_sound *voice);
  int (*stop)(velk_sound *voice);
  int (*set_rate)(velk_sound *voice, int rate);
  int (*set_volume)(velk_sound *voice, int volume);
  int (*set_pan)(velk_sound *voice, int pan);
  int (*set_loop)(velk_sound *voice, int loop);
  int (*play_position)(velk_sound *voice);
  int (*write_samples)(velk_sound *voice, int count, const uint8_t *samples, int offset);
};

extern const audio_driver audio_driver_dsnd;
extern const audio_driver audio_driver_waveout;
extern const audio_driver audio_driver_readback;

// An integer VELK_OPTIONS value within lo..hi; outside it logs
// "%s %d out of range (%d to %d), using %d\n" and gives the default.
int audio_option_in_range(const char *name, int def, int lo, int hi);

// A write of count samples at offset into a sound of length samples keeps
// only the last length samples (count and samples move on) and starts at
// the returned offset, 0..length-1. Length and count are at least 1.
int audio_fit_write(int length, int *count, const uint8_t **samples, int offset);

// The limits every back end holds rates and block sizes to.
enum {
  AUDIO_RATE_MIN = 8000,
  AUDIO_RATE_MAX = 192000,
  AUDIO_CHANNELS_MAX = 8192,  // channel nodes mixed audibly per block
  AUDIO_BLOCK_FRAMES_MAX = 1 << 20,
};

// ---------------------------------------------------------------- test hooks

// The "dsnd" back end's decibel curve: attenuation in hundredths of a
// decibel for an amplitude 0..0x7fff (-10000 below 0, 0 above 0x7fff).
int dsnd_decibels(int amplitude);
// The buffer layer behind the "dsnd" state and one of its voices.
dsbuf_device *dsnd_device_of(velk_audio *state);
dsbuf *dsnd_buffer_of(velk_sound *voice);
// Pauses (1) or resumes (0) the "waveout" device, so a test can stall it.
void waveout_pause_device(int paused);
