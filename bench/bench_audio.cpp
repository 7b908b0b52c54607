// Software mixing cost: 160 looping engine-like voices recorded at
// 88320 Hz, one 690-frame block (one tic) per iteration. The counter
// "x_realtime" is seconds of sound mixed per second of wall time.
#include "platform/velk.h"
#include "platform/velk_audio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

static void mix_160_voices(benchmark::State &state) {
  const int rate = 88320, frames = 690, voices = 160;
  char options[64];
  snprintf(options, sizeof options, "[sound-channels:%d]", (int)state.range(0));
  setenv("VELK_OPTIONS", options, 1);
  velk_options_reset();
  velk_audio *audio = velk_audio_open_readback(nullptr, rate, frames);
  if (!audio) {
    state.SkipWithError("readback would not open");
    return;
  }
  std::vector<uint8_t> samples(32768);
  for (size_t i = 0; i < samples.size(); i++)
    samples[i] = (uint8_t)(128 + ((i * 37) % 101) - 50);
  std::vector<velk_sound *> sounds;
  for (int v = 0; v < voices; v++) {
    velk_sound *s = velk_sound_create(audio, (int)samples.size(), samples.data(), 0);
    velk_sound_set_loop(s, 1);
    velk_sound_set_volume(s, 0x1000 + v * 150);
    velk_sound_set_pan(s, (v * 409) % 0xfffe - 0x7fff);
    velk_sound_set_rate(s, 30000 + v * 331);  // engine pitches, none a whole step
    velk_sound_play(s);
    sounds.push_back(s);
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(velk_audio_render_block(audio));
  state.counters["x_realtime"] =
      benchmark::Counter((double)state.iterations() * frames / rate, benchmark::Counter::kIsRate);
  for (velk_sound *s : sounds)
    velk_sound_free(s);
  velk_audio_close(audio);
  unsetenv("VELK_OPTIONS");
  velk_options_reset();
}
// The default 16 audible channel nodes, and every one of the 320 audible:
// a full field of engines, which should still mix at 50 times real time or
// more.
BENCHMARK(mix_160_voices)->Arg(16)->Arg(320);
