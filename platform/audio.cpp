// The sound front end: picks one back end, remembers its table and forwards
// every voice operation to it.
#include "platform/audio_internal.h"
#include "platform/velk.h"

// The open back end's table; null while none is open. Main thread only.
static const audio_driver *current_driver;

// The range applies to the configured value alone: def is returned as given, without being checked
// against lo and hi.
int audio_option_in_range(const char *name, int def, int lo, int hi) {
  int value = velk_option_int(name, def);
  if (value >= lo && value <= hi)
    return value;
  velk_log("%s %d out of range (%d to %d), using %d\n", name, value, lo, hi, def);
  return def;
}

// Fits a write into a ring of length samples, changing count and samples and returning the start
// position within 0..length - 1. With length 100, count 130 and offset 90, the first 30 samples
// are skipped, count becomes 100 and the start is (90 + 30) % 100 = 20. length must be above zero,
// as it is the divisor.
int audio_fit_write(int length, int *count, const uint8_t **samples, int offset) {
  int64_t at = offset;
  if (*count > length) {
    *samples += *count - length;
    // The start moves by as much as was skipped, so each remaining sample lands where the full
    // write would have put it. The 64-bit sum cannot overflow.
    at += *count - length;
    *count = length;
  }
  at %= length;
  // The remainder keeps the sign of a negative offset: -10 in a ring of 100 becomes 90.
  return (int)(at < 0 ? at + length : at);
}

// Records the table only on success, so a failed attempt leaves no back end open and the next can
// be tried.
static velk_audio *try_driver(const audio_driver *driver, velk_context *ctx) {
  velk_audio *state = driver->open(ctx);
  if (state)
    current_driver = driver;
  return state;
}

velk_audio *velk_audio_open(velk_context *ctx) {
  if (current_driver)
    return nullptr;
  velk_audio *state = nullptr;
  if (velk_option_bool("dsnd", 1))
    state = try_driver(&audio_driver_dsnd, ctx);
  // Reached both when the first back end is switched off and when it failed to open. With neither
  // available the result is null and the voice calls do nothing.
  if (!state && velk_option_bool("waveout", 1))
    state = try_driver(&audio_driver_waveout, ctx);
  return state;
}

velk_audio *velk_audio_open_readback(velk_context *ctx, int rate, int frames) {
  // Replacing an open back end would send its voices to the wrong table and
  // leave its device and thread running.
  if (current_driver) {
    velk_log("Audio already open\n");
    return nullptr;
  }
  // Uses its own entry of the table, since this back end takes the rate and block size from the
  // caller.
  velk_audio *state = audio_driver_readback.open_readback(ctx, rate, frames);
  if (state)
    current_driver = &audio_driver_readback;
  return state;
}

void velk_audio_close(velk_audio *state) {
  if (!current_driver || !state)
    return;
  // The table is needed for this call, so it is forgotten only afterwards. From then on another
  // back end may be opened.
  current_driver->close(state);
  current_driver = nullptr;
}

int velk_audio_update(velk_audio *state) { return current_driver && state ? current_driver->update(state) : 0; }

const uint8_t *velk_audio_render_block(velk_audio *state) {
  return current_driver && state ? current_driver->render_block(state) : nullptr;
}

// Identifies the back end by the address of its table; null means none is open.
const char *velk_audio_driver_name() {
  if (current_driver == &audio_driver_dsnd)
    return "dsnd";
  if (current_driver == &audio_driver_waveout)
    return "waveout";
  if (current_driver == &audio_driver_readback)
    return "readback";
  return nullptr;
}

// ---------------------------------------------------------------- voices

velk_sound *velk_sound_create(velk_audio *state, int count, const uint8_t *samples, int rate) {
  if (!current_driver || !state)
    return nullptr;
  return current_driver->create_sound(state, count, samples, rate);
}

// Voices carry no reference to their table here, so a voice must belong to the back end that is
// open now.
velk_sound *velk_sound_duplicate(velk_sound *voice) {
  return current_driver && voice ? current_driver->new_voice(voice) : nullptr;
}

void velk_sound_free(velk_sound *voice) {
  if (current_driver && voice)
    current_driver->free_voice(voice);
}

int velk_sound_play(velk_sound *voice) { return current_driver && voice ? current_driver->start(voice) : 0; }
int velk_sound_stop(velk_sound *voice) { return current_driver && voice ? current_driver->stop(voice) : 0; }

int velk_sound_set_rate(velk_sound *voice, int rate) {
  return current_driver && voice ? current_driver->set_rate(voice, rate) : 0;
}

int velk_sound_set_volume(velk_sound *voice, int volume) {
  return current_driver && voice ? current_driver->set_volume(voice, volume) : 0;
}

int velk_sound_set_pan(velk_sound *voice, int pan) {
  return current_driver && voice ? current_driver->set_pan(voice, pan) : 0;
}

int velk_sound_set_loop(velk_sound *voice, int loop) {
  return current_driver && voice ? current_driver->set_loop(voice, loop) : 0;
}

// 0 is also the answer without a voice or back end, so it does not prove that the cursor is at the
// start.
int velk_sound_position(velk_sound *voice) { return current_driver && voice ? current_driver->play_position(voice) : 0; }

int velk_sound_write(velk_sound *voice, int count, const uint8_t *samples, int offset) {
  if (!current_driver || !voice)
    return 0;
  // Count and offset go on unchanged; nothing is wrapped or cut at this level.
  return current_driver->write_samples(voice, count, samples, offset);
}
