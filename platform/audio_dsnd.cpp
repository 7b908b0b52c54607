// The "dsnd" back end: one buffer per voice on the buffer layer, with its
// own rate, loop and cursor, so no mixer of ours runs and no thread of ours
// is needed. Volume and pan become attenuation in hundredths of a decibel
// through a 1025-entry table.
#include "platform/audio_dsbuf.h"
#include "platform/audio_internal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

enum { DSND_DEFAULT_RATE = 22050, DSND_LOOP = 1 };

struct dsnd_driver {
  dsbuf_device *device;
};

struct dsnd_voice {
  dsnd_driver *driver;
  dsbuf *buffer;
  int32_t length;  // samples in the buffer
  int volume;      // as last set, not clamped: 0..0x7fff is meaningful
  int pan;         // -0x7fff..0x7fff
  int flags;       // DSND_LOOP: used by the next start
};

// Entry i is 2000 * log10(i / 1024) truncated, so 32 amplitude steps share
// one entry and decibels() interpolates between neighbours.
static int16_t db_table[1025];
static int db_table_built;

int dsnd_decibels(int amplitude) {
  if (!db_table_built) {
    db_table[0] = -10000;
    for (int i = 1; i < 1024; i++)
      db_table[i] = (int16_t)(int)(log10(i / 1024.0 * 100000.0) * 2000.0 - 10000.0);
    db_table[1024] = 0;
    db_table_built = 1;
  }
  if (amplitude < 0)
    return -10000;
  if (amplitude > 0x7fff)
    return 0;
  int i = amplitude >> 5;
  return db_table[i] + (((amplitude & 31) * (db_table[i + 1] - db_table[i])) >> 5);
}

static dsnd_voice *as_voice(velk_sound *s) { return (dsnd_voice *)s; }

// Pan attenuates the far side; the volume takes half amplitude in the
// centre up to full at either edge, so a panned voice does not get quieter
// overall. 64-bit: the stored volume is whatever the caller gave.
static int apply_volume_pan(dsnd_voice *v) {
  int p = v->pan;
  int pan_db = p < 0 ? dsnd_decibels(p + 0x7fff) : -dsnd_decibels(0x7fff - p);
  int64_t a = (int64_t)((abs(p) >> 1) + 0x4000) * v->volume / 0x8000;
  if (a < -1)
    a = -1;
  if (a > 0x8000)
    a = 0x8000;
  if (!dsbuf_set_volume(v->buffer, dsnd_decibels((int)a)))
    return 0;
  return dsbuf_set_pan(v->buffer, pan_db);
}

// Copies count samples into the buffer at offset through one lock, the
// part past the buffer's end landing at its start.
static int copy_in(dsnd_voice *v, int offset, int count, const uint8_t *samples) {
  uint8_t *first, *second;
  int first_bytes, second_bytes;
  if (!dsbuf_lock(v->buffer, offset, count, &first, &first_bytes, &second, &second_bytes))
    return 0;
  memcpy(first, samples, (size_t)first_bytes);
  memcpy(second, samples + first_bytes, (size_t)second_bytes);
  dsbuf_unlock(v->buffer);
  return 1;
}

// ---------------------------------------------------------------- the table

static velk_audio *ds_open(velk_context *) {
  // The buffer layer needs no window. A failure is silent: the front end
  // goes on to "waveout", which reports its own.
  dsnd_driver *d = (dsnd_driver *)calloc(1, sizeof(dsnd_driver));
  if (!d)
    return nullptr;
  d->device = dsbuf_device_open();
  if (!d->device) {
    free(d);
    return nullptr;
  }
  return (velk_audio *)d;
}

static velk_audio *ds_open_readback(velk_context *, int, int) { return nullptr; }

static void ds_close(velk_audio *state) {
  dsnd_driver *d = (dsnd_driver *)state;
  dsbuf_device_close(d->device);
  free(d);
}

static int ds_update(velk_audio *) { return 1; }
static const uint8_t *ds_render_block(velk_audio *) { return nullptr; }

static velk_sound *ds_create_sound(velk_audio *state, int count, const uint8_t *samples, int rate) {
  if (count <= 0 || !samples || rate < 0)
    return nullptr;
  dsnd_voice *v = (dsnd_voice *)calloc(1, sizeof(dsnd_voice));
  if (!v)
    return nullptr;
  v->driver = (dsnd_driver *)state;
  v->length = count;
  v->volume = 0x7fff;
  v->pan = 0;
  // Only a sound at the back end's own rate may change rate: the engine
  // sounds steer their pitch that way.
  int flags = DSBUF_CTRL_VOLUME | DSBUF_CTRL_PAN | (rate == 0 ? DSBUF_CTRL_FREQUENCY : 0);
  v->buffer = dsbuf_create(v->driver->device, count, rate ? rate : DSND_DEFAULT_RATE, flags);
  if (!v->buffer || !copy_in(v, 0, count, samples)) {
    if (v->buffer)
      dsbuf_release(v->buffer);
    free(v);
    return nullptr;
  }
  return (velk_sound *)v;
}

static velk_sound *ds_new_voice(velk_sound *s) {
  dsnd_voice *src = as_voice(s);
  dsnd_voice *v = (dsnd_voice *)calloc(1, sizeof(dsnd_voice));
  if (!v)
    return nullptr;
  v->buffer = dsbuf_duplicate(src->buffer);
  if (!v->buffer) {
    free(v);
    return nullptr;
  }
  v->driver = src->driver;
  v->length = src->length;
  v->flags = src->flags & DSND_LOOP;
  return (velk_sound *)v;
}

static void ds_free_voice(velk_sound *s) {
  dsnd_voice *v = as_voice(s);
  dsbuf_release(v->buffer);
  free(v);
}

static int ds_start(velk_sound *s) {
  dsnd_voice *v = as_voice(s);
  return dsbuf_set_position(v->buffer, 0) && dsbuf_play(v->buffer, v->flags & DSND_LOOP);
}

static int ds_stop(velk_sound *s) { return dsbuf_stop(as_voice(s)->buffer); }
// A rate of 0 or below holds the voice silent and still, as in the
// software mixer.
static int ds_set_rate(velk_sound *s, int rate) {
  return dsbuf_set_frequency(as_voice(s)->buffer, rate > 0 ? rate : 0);
}

static int ds_set_volume(velk_sound *s, int volume) {
  dsnd_voice *v = as_voice(s);
  v->volume = volume;
  return apply_volume_pan(v);
}

static int ds_set_pan(velk_sound *s, int pan) {
  dsnd_voice *v = as_voice(s);
  v->pan = pan < -0x7fff ? -0x7fff : pan > 0x7fff ? 0x7fff : pan;
  return apply_volume_pan(v);
}

static int ds_set_loop(velk_sound *s, int loop) {
  dsnd_voice *v = as_voice(s);
  v->flags = loop ? v->flags | DSND_LOOP : v->flags & ~DSND_LOOP;
  return 1;
}

static int ds_position(velk_sound *s) {
  int sample = 0;
  return dsbuf_get_position(as_voice(s)->buffer, &sample) ? sample : 0;
}

static int ds_write(velk_sound *s, int count, const uint8_t *samples, int offset) {
  dsnd_voice *v = as_voice(s);
  if (count <= 0 || !samples)
    return 0;
  offset = audio_fit_write(v->length, &count, &samples, offset);
  return copy_in(v, offset, count, samples);
}

const audio_driver audio_driver_dsnd = {
    ds_open,      ds_open_readback, ds_close,    ds_update,  ds_render_block, ds_create_sound,
    ds_new_voice, ds_free_voice,    ds_start,    ds_stop,    ds_set_rate,     ds_set_volume,
    ds_set_pan,   ds_set_loop,      ds_position, ds_write,
};

dsbuf_device *dsnd_device_of(velk_audio *state) { return ((dsnd_driver *)state)->device; }
dsbuf *dsnd_buffer_of(velk_sound *voice) { return as_voice(voice)->buffer; }
