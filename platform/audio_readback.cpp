// The "readback" back end: the software mixer with no device and no
// thread. The game asks for one block per tic and records it.
#include "platform/audio_internal.h"
#include "platform/audio_mixer.h"
#include "platform/velk.h"

#include <cstdlib>

// Puts the software mixer behind the audio driver table, so that the caller pulls sound one block
// at a time. The velk_audio handle is the velk_mixer itself and a velk_sound is a velk_voice, so
// most functions here only cast and forward. Rendering runs on the calling thread and no lock is
// taken, so calls on one mixer must not overlap. The plain open gives null, because this driver
// needs a rate and a frame count.
static velk_audio *rb_open(velk_context *) { return nullptr; }

static velk_audio *rb_open_readback(velk_context *, int rate, int frames) {
  velk_log("Opening readback audio...\n");
  if (rate < AUDIO_RATE_MIN || rate > AUDIO_RATE_MAX || frames < 1 || frames > AUDIO_BLOCK_FRAMES_MAX) {
    velk_log("Readback format %d Hz, %d frames refused\n", rate, frames);
    return nullptr;
  }
  int channels = audio_option_in_range("sound-channels", 16, 0, AUDIO_CHANNELS_MAX);
  // One allocation after the record: left sums, right sums (4 bytes a frame
  // each), then the stereo 8-bit output (2 bytes a frame).
  velk_mixer *m = (velk_mixer *)calloc(1, sizeof(velk_mixer) + (size_t)frames * 10);
  if (!m) {
    velk_log("Malloc failed\n");
    return nullptr;
  }
  velk_mixer_init(m, rate, frames, 1, channels);
  // The 4-byte sums come first and the bytes last, which keeps the sums aligned. With 100 frames,
  // left starts at byte 0, right at 400 and output at 800, ending at 1000.
  m->left_sums = (int32_t *)(m + 1);
  m->right_sums = m->left_sums + frames;
  m->output = m->right_sums + frames;
  velk_log("Audio opened!\n");
  return (velk_audio *)m;
}

static void rb_close(velk_audio *state) {
  velk_mixer *m = (velk_mixer *)state;
  velk_mixer_detach_all(m);
  // The sums and output lie in the same allocation, so this also ends the block last returned by
  // rb_render_block.
  free(m);
}

static int rb_update(velk_audio *) { return 1; }

// Gives the same buffer each time, two bytes a frame; the next render overwrites it, so copy what
// must be kept.
static const uint8_t *rb_render_block(velk_audio *state) {
  velk_mixer *m = (velk_mixer *)state;
  velk_mix_block(m);
  return (const uint8_t *)m->output;
}

static velk_sound *rb_create_sound(velk_audio *state, int count, const uint8_t *samples, int rate) {
  return (velk_sound *)velk_mixer_create_sound((velk_mixer *)state, count, samples, rate);
}

static velk_voice *as_voice(velk_sound *s) { return (velk_voice *)s; }

static velk_sound *rb_new_voice(velk_sound *s) { return (velk_sound *)velk_mixer_new_voice(as_voice(s)); }
static void rb_free_voice(velk_sound *s) { velk_mixer_free_voice(as_voice(s)); }
static int rb_start(velk_sound *s) { return velk_mixer_start(as_voice(s)); }
static int rb_stop(velk_sound *s) { return velk_mixer_stop(as_voice(s)); }
static int rb_set_rate(velk_sound *s, int rate) { return velk_mixer_set_rate(as_voice(s), rate); }
static int rb_set_volume(velk_sound *s, int volume) { return velk_mixer_set_volume(as_voice(s), volume); }
static int rb_set_pan(velk_sound *s, int pan) { return velk_mixer_set_pan(as_voice(s), pan); }
static int rb_set_loop(velk_sound *s, int loop) { return velk_mixer_set_loop(as_voice(s), loop); }
static int rb_position(velk_sound *s) { return velk_mixer_position(as_voice(s)); }

static int rb_write(velk_sound *s, int count, const uint8_t *samples, int offset) {
  return velk_mixer_write(as_voice(s), count, samples, offset);
}

// The entries are positional, and several share one signature, so swapping two of those would
// still compile.
const audio_driver audio_driver_readback = {
    rb_open,      rb_open_readback, rb_close,   rb_update,      rb_render_block, rb_create_sound,
    rb_new_voice, rb_free_voice,    rb_start,   rb_stop,        rb_set_rate,     rb_set_volume,
    rb_set_pan,   rb_set_loop,      rb_position, rb_write,
};
