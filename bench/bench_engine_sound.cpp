// Engine-sound mixing for a full field: 160 bikes with their own engine
// speeds and loads, one game frame of 1/60 s per iteration (synthesis of
// each slot's new samples, their write into the voice, and the voice
// controls). Goal: 3 ms or less per frame. The output's own block mix
// between frames, which advances the play positions, is not timed.
#include "bike/engine_sound.h"
#include "core/app.h"
#include "state/game_state.h"
#include "platform/velk.h"
#include "platform/velk_audio.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

static void BM_EngineSoundMix160(benchmark::State &state) {
  const int rate = 88320, frames = rate / 60;
  setenv("VELK_OPTIONS", "[sound-channels:16]", 1);
  velk_options_reset();
  velk_audio *audio = velk_audio_open_readback(nullptr, rate, frames);
  if (!audio) {
    state.SkipWithError("readback would not open");
    return;
  }
  app_set_audio(audio);
  memset(&game_state.camera, 0, sizeof game_state.camera);
  game_state.camera.rotation[0] = game_state.camera.rotation[4] = game_state.camera.rotation[8] = 1;
  const char *classes[] = {"50", "125", "250", "250f", "450f"};
  for (int slot = 0; slot < ENGINE_SOUND_SLOTS; slot++) {
    // Built-in descriptions (no data folder here), two-stroke and four-stroke
    // alike, each with its full 16-tap pipe.
    engine_sound_setup(&engine_sounds[slot], classes[slot % 5], nullptr);
    engine_sound_slot_input &in = engine_sound_inputs[slot];
    in.present = 1;
    in.rpm = 2000.0f + 67.0f * (float)slot;
    in.torque = (float)(slot % 7) - 3.0f;
    in.position[0] = (float)(slot % 16) * 10 - 80;
    in.position[2] = -(float)(slot / 16) * 10;
    in.velocity[2] = 30;
  }
  viewed_slot = 0;
  // Settle past the first frames, which fill the whole ring.
  for (int f = 0; f < 8; f++) {
    engine_sound_mix(1);
    velk_audio_render_block(audio);
  }
  for (auto _ : state) {
    engine_sound_mix(1);
    state.PauseTiming();
    velk_audio_render_block(audio);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * ENGINE_SOUND_SLOTS);
  for (engine_sound &es : engine_sounds)
    engine_sound_free(&es);
  app_set_audio(nullptr);
  velk_audio_close(audio);
  memset(engine_sound_inputs, 0, sizeof engine_sound_inputs);
}
BENCHMARK(BM_EngineSoundMix160)->Unit(benchmark::kMillisecond);
