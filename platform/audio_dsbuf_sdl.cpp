// Per-voice sound buffers mixed into one SDL audio device by its callback.
#include "platform/audio_dsbuf.h"
#include "platform/velk_internal.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

enum {
  DSBUF_OUTPUT_RATE = 44100,
  DSBUF_CALLBACK_FRAMES = 1024,
  DSBUF_CHUNK = 256,  // frames mixed per pass of the buffer list
  DSBUF_SIZE_MAX = 1 << 28,
};

// Sample memory shared by a buffer and its duplicates.
struct dsbuf_memory {
  int32_t refs;
  int32_t size;
  uint8_t *bytes;  // follows the record
};

struct dsbuf {
  dsbuf_device *device;  // null once the device has closed
  dsbuf *next, *prev;    // the device's list of buffers
  dsbuf_memory *memory;
  int flags;
  int frequency;
  int volume, pan;               // hundredths of a decibel
  int32_t gain_left, gain_right;  // 16.16 linear, from volume and pan
  int playing, looping;
  uint64_t cursor;  // 32.32 samples; the callback moves it while playing
  int locked;
};

struct dsbuf_device {
  SDL_AudioDeviceID id;
  int rate;
  dsbuf *buffers;
};

// ---------------------------------------------------------------- mixing

// Attenuation to a 16.16 gain: 2000 hundredths of a decibel per factor 10
// of amplitude.
static int32_t gain_of(int hundredths_db) {
  if (hundredths_db <= -DSBUF_ATTENUATION_MAX)
    return 0;
  return (int32_t)lrint(65536.0 * pow(10.0, hundredths_db / 2000.0));
}

static void update_gains(dsbuf *b) {
  b->gain_left = gain_of(b->volume - (b->pan > 0 ? b->pan : 0));
  b->gain_right = gain_of(b->volume + (b->pan < 0 ? b->pan : 0));
}

// Adds n frames of one buffer to the stereo sums, moving its cursor; a
// buffer that runs off its end without looping stops at 0.
static void mix_buffer(dsbuf *b, int32_t *sums, int n, int rate) {
  uint64_t step = ((uint64_t)b->frequency << 32) / (uint64_t)rate;
  uint64_t end = (uint64_t)b->memory->size << 32;
  const uint8_t *data = b->memory->bytes;
  for (int i = 0; i < n; i++) {
    int v = data[b->cursor >> 32] - 128;
    // v * 256 in 16-bit output, times the 16.16 gain: >> 8 in all.
    sums[2 * i] += (v * b->gain_left) >> 8;
    sums[2 * i + 1] += (v * b->gain_right) >> 8;
    b->cursor += step;
    if (b->cursor >= end) {
      if (!b->looping) {
        b->playing = 0;
        b->cursor = 0;
        return;
      }
      b->cursor %= end;
    }
  }
}

static void mix_locked(dsbuf_device *dev, int16_t *out, int frames) {
  int32_t sums[2 * DSBUF_CHUNK];
  while (frames > 0) {
    int n = frames < DSBUF_CHUNK ? frames : DSBUF_CHUNK;
    memset(sums, 0, sizeof(int32_t) * 2 * (size_t)n);
    for (dsbuf *b = dev->buffers; b; b = b->next)
      if (b->playing && b->frequency)  // frequency 0: held where it stands
        mix_buffer(b, sums, n, dev->rate);
    for (int i = 0; i < 2 * n; i++)
      out[i] = (int16_t)(sums[i] < -32768 ? -32768 : sums[i] > 32767 ? 32767 : sums[i]);
    out += 2 * n;
    frames -= n;
  }
}

// SDL calls this on its audio thread with the device lock held.
static void SDLCALL dsbuf_callback(void *userdata, Uint8 *stream, int len) {
  mix_locked((dsbuf_device *)userdata, (int16_t *)stream, len / 4);
}

void dsbuf_mix(dsbuf_device *dev, int16_t *out, int frames) {
  SDL_LockAudioDevice(dev->id);
  mix_locked(dev, out, frames);
  SDL_UnlockAudioDevice(dev->id);
}

// ---------------------------------------------------------------- device

static dsbuf_device *dsbuf_device_open_quietly();

dsbuf_device *dsbuf_device_open() {
  // The back ends' complaints about a missing device stay off the
  // terminal; the caller logs the failure.
  velk_stderr_silence();
  dsbuf_device *dev = dsbuf_device_open_quietly();
  velk_stderr_restore();
  return dev;
}

static dsbuf_device *dsbuf_device_open_quietly() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    return nullptr;
  dsbuf_device *dev = (dsbuf_device *)calloc(1, sizeof(dsbuf_device));
  if (!dev) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_AudioSpec want, have;
  SDL_zero(want);
  want.freq = DSBUF_OUTPUT_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = DSBUF_CALLBACK_FRAMES;
  want.callback = dsbuf_callback;
  want.userdata = dev;
  // No changes allowed: SDL converts to whatever the hardware takes.
  dev->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!dev->id) {
    free(dev);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  dev->rate = have.freq;
  SDL_PauseAudioDevice(dev->id, 0);
  return dev;
}

void dsbuf_device_close(dsbuf_device *dev) {
  SDL_CloseAudioDevice(dev->id);  // the callback has run for the last time
  for (dsbuf *b = dev->buffers, *next; b; b = next) {
    next = b->next;
    b->device = nullptr;
    b->next = b->prev = nullptr;
    b->playing = 0;
  }
  free(dev);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void dsbuf_device_pause(dsbuf_device *dev, int paused) { SDL_PauseAudioDevice(dev->id, paused); }

int dsbuf_device_rate(dsbuf_device *dev) { return dev->rate; }

static void device_lock(dsbuf *b) {
  if (b->device)
    SDL_LockAudioDevice(b->device->id);
}

static void device_unlock(dsbuf *b) {
  if (b->device)
    SDL_UnlockAudioDevice(b->device->id);
}

// ---------------------------------------------------------------- buffers

static void buffer_attach(dsbuf_device *dev, dsbuf *b) {
  b->device = dev;
  device_lock(b);
  b->next = dev->buffers;
  if (dev->buffers)
    dev->buffers->prev = b;
  dev->buffers = b;
  device_unlock(b);
}

dsbuf *dsbuf_create(dsbuf_device *dev, int bytes, int frequency, int flags) {
  if (!dev || bytes < 1 || bytes > DSBUF_SIZE_MAX || frequency < DSBUF_FREQUENCY_MIN ||
      frequency > DSBUF_FREQUENCY_MAX)
    return nullptr;
  dsbuf *b = (dsbuf *)calloc(1, sizeof(dsbuf));
  dsbuf_memory *mem = (dsbuf_memory *)malloc(sizeof(dsbuf_memory) + (size_t)bytes);
  if (!b || !mem) {
    free(b);
    free(mem);
    return nullptr;
  }
  mem->refs = 1;
  mem->size = bytes;
  mem->bytes = (uint8_t *)(mem + 1);
  memset(mem->bytes, 128, (size_t)bytes);
  b->memory = mem;
  b->flags = flags;
  b->frequency = frequency;
  update_gains(b);
  buffer_attach(dev, b);
  return b;
}

dsbuf *dsbuf_duplicate(dsbuf *src) {
  if (!src->device)
    return nullptr;
  dsbuf *b = (dsbuf *)calloc(1, sizeof(dsbuf));
  if (!b)
    return nullptr;
  b->memory = src->memory;
  b->memory->refs++;
  b->flags = src->flags;
  b->frequency = src->frequency;
  b->volume = src->volume;
  b->pan = src->pan;
  update_gains(b);
  buffer_attach(src->device, b);
  return b;
}

void dsbuf_release(dsbuf *b) {
  if (b->device) {
    device_lock(b);
    if (b->prev)
      b->prev->next = b->next;
    else
      b->device->buffers = b->next;
    if (b->next)
      b->next->prev = b->prev;
    device_unlock(b);
  }
  if (--b->memory->refs <= 0)
    free(b->memory);
  free(b);
}

int dsbuf_play(dsbuf *b, int loop) {
  if (!b->device)
    return 0;
  device_lock(b);
  b->playing = 1;
  b->looping = loop ? 1 : 0;
  device_unlock(b);
  return 1;
}

int dsbuf_stop(dsbuf *b) {
  device_lock(b);
  b->playing = 0;
  device_unlock(b);
  return 1;
}

int dsbuf_set_position(dsbuf *b, int sample) {
  if (sample < 0 || sample >= b->memory->size)
    return 0;
  device_lock(b);
  b->cursor = (uint64_t)sample << 32;
  device_unlock(b);
  return 1;
}

int dsbuf_get_position(dsbuf *b, int *sample) {
  device_lock(b);
  *sample = (int)(b->cursor >> 32);
  device_unlock(b);
  return 1;
}

int dsbuf_set_frequency(dsbuf *b, int frequency) {
  if (!(b->flags & DSBUF_CTRL_FREQUENCY) || (frequency && frequency < DSBUF_FREQUENCY_MIN) ||
      frequency > DSBUF_FREQUENCY_MAX)
    return 0;
  device_lock(b);
  b->frequency = frequency;
  device_unlock(b);
  return 1;
}

// Sets volume or pan (whichever field is given) and the gains from both.
static int set_attenuation(dsbuf *b, int control, int *field, int value, int hi) {
  if (!(b->flags & control) || value < -DSBUF_ATTENUATION_MAX || value > hi)
    return 0;
  device_lock(b);
  *field = value;
  update_gains(b);
  device_unlock(b);
  return 1;
}

int dsbuf_set_volume(dsbuf *b, int hundredths_db) {
  return set_attenuation(b, DSBUF_CTRL_VOLUME, &b->volume, hundredths_db, 0);
}

int dsbuf_set_pan(dsbuf *b, int hundredths_db) {
  return set_attenuation(b, DSBUF_CTRL_PAN, &b->pan, hundredths_db, DSBUF_ATTENUATION_MAX);
}

int dsbuf_get_volume(dsbuf *b, int *hundredths_db) {
  *hundredths_db = b->volume;
  return 1;
}

int dsbuf_lock(dsbuf *b, int offset, int bytes, uint8_t **first, int *first_bytes, uint8_t **second,
               int *second_bytes) {
  int size = b->memory->size;
  if (b->locked || offset < 0 || offset >= size || bytes < 1 || bytes > size)
    return 0;
  device_lock(b);
  b->locked = 1;
  int head = bytes < size - offset ? bytes : size - offset;
  *first = b->memory->bytes + offset;
  *first_bytes = head;
  *second = b->memory->bytes;
  *second_bytes = bytes - head;
  return 1;
}

void dsbuf_unlock(dsbuf *b) {
  if (!b->locked)
    return;
  b->locked = 0;
  device_unlock(b);
}
