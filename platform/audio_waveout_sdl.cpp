// The "waveout" back end: the software mixer fed to an SDL audio device by
// our own writer thread. The writer mixes one block of 1/64 s at a time
// under the audio mutex, queues it, and keeps at most "sound-mixahead"
// worth of blocks queued, so the main thread's voice changes are heard
// within that many blocks.
#include "platform/audio_internal.h"
#include "platform/velk_internal.h"
#include "platform/audio_mixer.h"
#include "platform/velk.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

enum {
  WO_BLOCKS = 64,        // ring of output blocks the mixer writes into
  WO_POLLS = 67,         // x 15 ms: about 1 s before a stalled device is reset
  WO_POLL_US = 15000,
  WO_MIXAHEAD_MAX = 32,
};

// One back end per process; its fields belong to the main thread except
// where said.
static struct {
  int open;
  SDL_AudioDeviceID device;
  velk_mixer mixer;      // output moved along the ring by the writer
  uint8_t *blocks;       // WO_BLOCKS x block_bytes
  int32_t *sums;         // left then right
  int block_bytes;
  int mixahead;          // blocks kept queued, 1..32
  int count;             // blocks written; writer thread only
  velk_thread *thread;
  velk_mutex *mutex;
} wo;
// Written by the main thread and read by the writer between blocks and
// polls, so close never waits on a thread that cannot see it.
static std::atomic<int> wo_stop;
static std::atomic<int> wo_error;

// Blocks of mix-ahead for a span in milliseconds (64 blocks a second),
// computed wide so a huge option cannot overflow.
static int mixahead_blocks(int ms) {
  int64_t a = (int64_t)ms * 64;
  if (a > 32960)
    return WO_MIXAHEAD_MAX;
  if (a <= 960)
    return 1;
  return (int)(a / 1000);
}

// Waits until at most mixahead - 1 blocks are still queued, i.e. the block
// written mixahead blocks ago has been played. Returns early on a stop.
static void wo_wait_for_room() {
  Uint32 room = (Uint32)((wo.mixahead - 1) * wo.block_bytes);
  for (;;) {
    for (int poll = 0; poll < WO_POLLS; poll++) {
      if (wo_stop.load() || SDL_GetQueuedAudioSize(wo.device) <= room)
        return;
      velk_sleep(0, WO_POLL_US);
    }
    SDL_ClearQueuedAudio(wo.device);
    velk_log("Audio thread: Timeout on fragment %d\n", wo.count);
  }
}

static void wo_writer(void *) {
  velk_log("Audio thread begin\n");
  int b = 0;
  while (!wo_stop.load()) {
    wo.count++;
    uint8_t *block = wo.blocks + (size_t)b * wo.block_bytes;
    wo.mixer.output = block;
    velk_mutex_lock(wo.mutex);
    velk_mix_block(&wo.mixer);
    velk_mutex_unlock(wo.mutex);
    if (SDL_QueueAudio(wo.device, block, (Uint32)wo.block_bytes) != 0) {
      velk_log("Audio thread: Write error\n");
      wo_error.store(1);
    }
    b = (b + 1) % WO_BLOCKS;
    if (wo.count < wo.mixahead)
      continue;
    wo_wait_for_room();
  }
  velk_log("Audio thread end\n");
}

// Releases whatever open made, in reverse order; the thread first, so
// nothing mixes into freed memory.
static void wo_teardown() {
  if (wo.thread) {
    wo_stop.store(1);
    velk_thread_join(wo.thread);
    wo.thread = nullptr;
  }
  if (wo.mutex)
    velk_mutex_destroy(wo.mutex);
  wo.mutex = nullptr;
  if (wo.device) {
    SDL_ClearQueuedAudio(wo.device);
    SDL_CloseAudioDevice(wo.device);
  }
  wo.device = 0;
  velk_mixer_detach_all(&wo.mixer);
  free(wo.blocks);
  free(wo.sums);
  wo.blocks = nullptr;
  wo.sums = nullptr;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  wo.open = 0;
}

// The default output's name and channel count, as far as the driver tells.
static void wo_describe_device(char *name, size_t size, int *channels) {
  char *info_name = nullptr;
  SDL_AudioSpec spec;
  *channels = 2;
  snprintf(name, size, "%s", SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "sound device");
  if (SDL_GetDefaultAudioInfo(&info_name, &spec, 0) == 0) {
    if (info_name)
      snprintf(name, size, "%s", info_name);
    *channels = spec.channels;
    SDL_free(info_name);
  } else if (SDL_GetNumAudioDevices(0) > 0 && SDL_GetAudioDeviceName(0, 0)) {
    snprintf(name, size, "%s", SDL_GetAudioDeviceName(0, 0));
  }
}

static velk_audio *wo_open(velk_context *) {
  velk_log("Opening waveOut audio...\n");
  if (wo.open) {
    velk_log("Audio already open\n");
    return nullptr;
  }
  memset(&wo, 0, sizeof wo);
  wo_stop.store(0);
  wo_error.store(0);
  // Without a sound device the back ends (ALSA above all) fill the
  // terminal with their complaints; the log gets one line instead.
  velk_stderr_silence();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    velk_stderr_restore();
    velk_log("No audio device\n");
    return nullptr;
  }
  wo.open = 1;  // from here every failure goes through wo_teardown
  char name[256];
  int device_channels;
  wo_describe_device(name, sizeof name, &device_channels);
  velk_stderr_restore();
  velk_log("Found a %s\n", name);

  int limit = audio_option_in_range("sound-channels", 16, 0, AUDIO_CHANNELS_MAX);
  int rate = audio_option_in_range("sound-rate", 22050, AUDIO_RATE_MIN, AUDIO_RATE_MAX);
  int frames = rate / 64;
  wo.mixahead = mixahead_blocks(velk_option_int("sound-mixahead", 125));
  // SDL mixes a mono source into any layout, so only a device that says it
  // is mono gets mono output.
  int stereo = device_channels != 1;
  int channels = stereo ? 2 : 1;
  wo.block_bytes = frames * channels;
  velk_log("Waveout rate: %d\n", rate);
  velk_log("Waveout channels: %d\n", limit);
  velk_log("Waveout mixahead: %d\n", wo.mixahead * 1000 / 64);

  SDL_AudioSpec want, have;
  SDL_zero(want);
  want.freq = rate;
  want.format = AUDIO_U8;
  want.channels = (Uint8)channels;
  want.samples = 512;
  want.callback = nullptr;  // queued: the writer thread pushes blocks
  velk_stderr_silence();
  wo.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  velk_stderr_restore();
  if (!wo.device) {
    velk_log("Can't open waveOut\n");
    wo_teardown();
    return nullptr;
  }

  velk_mixer_init(&wo.mixer, rate, frames, stereo, limit);
  wo.blocks = (uint8_t *)calloc(WO_BLOCKS, (size_t)wo.block_bytes);
  wo.sums = (int32_t *)calloc((size_t)frames * channels, sizeof(int32_t));
  if (!wo.blocks || !wo.sums) {
    velk_log("malloc() failed\n");
    wo_teardown();
    return nullptr;
  }
  wo.mixer.left_sums = wo.sums;
  wo.mixer.right_sums = stereo ? wo.sums + frames : nullptr;
  wo.mixer.output = wo.blocks;
  wo.mutex = velk_mutex_create();
  if (!wo.mutex) {
    velk_log("Can't create mutex\n");
    wo_teardown();
    return nullptr;
  }
  SDL_PauseAudioDevice(wo.device, 0);
  wo.thread = velk_thread_start(wo_writer, nullptr);
  if (!wo.thread) {
    velk_log("Can't create thread\n");
    wo_teardown();
    return nullptr;
  }
  velk_log("Audio opened!\n");
  return (velk_audio *)&wo.mixer;
}

static void wo_close(velk_audio *) {
  if (!wo.open) {
    velk_log("Can't close audio, not open\n");
    return;
  }
  velk_log("Closing audio\n");
  wo_teardown();
}

void waveout_pause_device(int paused) {
  if (wo.device)
    SDL_PauseAudioDevice(wo.device, paused);
}

static velk_audio *wo_open_readback(velk_context *, int, int) { return nullptr; }
static int wo_update(velk_audio *) { return 1; }
static const uint8_t *wo_render_block(velk_audio *) { return nullptr; }

// Every voice operation holds the audio mutex for its length, as the
// writer does for a block; without a mutex (not open) it runs bare.
static void wo_lock() {
  if (wo.mutex)
    velk_mutex_lock(wo.mutex);
}

static void wo_unlock() {
  if (wo.mutex)
    velk_mutex_unlock(wo.mutex);
}

static velk_voice *as_voice(velk_sound *s) { return (velk_voice *)s; }

static velk_sound *wo_create_sound(velk_audio *state, int count, const uint8_t *samples, int rate) {
  wo_lock();
  velk_voice *v = velk_mixer_create_sound((velk_mixer *)state, count, samples, rate);
  wo_unlock();
  return (velk_sound *)v;
}

static velk_sound *wo_new_voice(velk_sound *s) {
  wo_lock();
  velk_voice *v = velk_mixer_new_voice(as_voice(s));
  wo_unlock();
  return (velk_sound *)v;
}

static void wo_free_voice(velk_sound *s) {
  wo_lock();
  velk_mixer_free_voice(as_voice(s));
  wo_unlock();
}

// The operations that take a voice and an int and answer an int.
static int wo_locked(int (*op)(velk_voice *, int), velk_sound *s, int value) {
  wo_lock();
  int result = op(as_voice(s), value);
  wo_unlock();
  return result;
}

static int mixer_start(velk_voice *v, int) { return velk_mixer_start(v); }
static int mixer_stop(velk_voice *v, int) { return velk_mixer_stop(v); }
static int mixer_position(velk_voice *v, int) { return velk_mixer_position(v); }

static int wo_start(velk_sound *s) { return wo_locked(mixer_start, s, 0); }
static int wo_stop_voice(velk_sound *s) { return wo_locked(mixer_stop, s, 0); }
static int wo_set_rate(velk_sound *s, int rate) { return wo_locked(velk_mixer_set_rate, s, rate); }
static int wo_set_volume(velk_sound *s, int volume) { return wo_locked(velk_mixer_set_volume, s, volume); }
static int wo_set_pan(velk_sound *s, int pan) { return wo_locked(velk_mixer_set_pan, s, pan); }
static int wo_set_loop(velk_sound *s, int loop) { return wo_locked(velk_mixer_set_loop, s, loop); }
static int wo_position(velk_sound *s) { return wo_locked(mixer_position, s, 0); }

static int wo_write(velk_sound *s, int count, const uint8_t *samples, int offset) {
  wo_lock();
  int result = velk_mixer_write(as_voice(s), count, samples, offset);
  wo_unlock();
  return result;
}

const audio_driver audio_driver_waveout = {
    wo_open,      wo_open_readback, wo_close,    wo_update,     wo_render_block, wo_create_sound,
    wo_new_voice, wo_free_voice,    wo_start,    wo_stop_voice, wo_set_rate,     wo_set_volume,
    wo_set_pan,   wo_set_loop,      wo_position, wo_write,
};
