// Demo speed: rewinding through a 30-minute recording (the XOR walk back
// over 14400 state batches), skipping a minute forward (the race run in
// between), one tic of playback with 160 replayed riders (records read,
// rings searched, frames blended and applied) and the recording's cost per
// batch of 16 tics for 40 riders simulated here.
#include "bench_bike_world.h"
#include "bike/bike.h"
#include "bike/bike_frame.h"
#include "bike/bike_presence.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "core/stream.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "state/game_state.h"
#include "game/history.h"
#include "game/race_tic.h"
#include "game/track_list.h"
#include "terrain/terrain.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

terrain_record demo_ground;
char bench_track[] = "rabbithill";
char *bench_tracks[] = {bench_track};

// A flat field, the physics world and a track list holding the demos'
// track; 0 when the game data (the bikes' part shapes) is missing.
int open_world() {
  static int started = 0;
  if (!started) {
    bench::game_data_folders("demo");
    file_index_build();
    dInitODE2(0);
    if (!terrain_grid_create(&demo_ground, 6, 2.0f))
      return 0;
    started = 1;
  }
  track_list_count = 1;
  track_list_folders = track_list_names = bench_tracks;
  game_state.terrain = &demo_ground;
  game_state.track_folder = bench_track;
  game_state.world = dWorldCreate();
  dWorldSetGravity(game_state.world, 0, -32, 0);
  game_state.contact_group = dJointGroupCreate(0);
  bike_art = nullptr;
  bike_records_init();
  game_slots_reset();
  state_history_reset();
  return 1;
}

void close_world() {
  demo_play_close();
  demo_close();
  for (bike_record &b : bike_records)
    bike_free(&b);
  game_slots_reset();
  dJointGroupDestroy(game_state.contact_group);
  dWorldDestroy(game_state.world);
  game_state.world = nullptr;
  game_state.track_folder = nullptr;
  track_list_count = 0;
  track_list_folders = track_list_names = nullptr;
}

void put32(std::string &s, uint32_t v) {
  for (int k = 0; k < 4; k++)
    s += (char)(v >> (8 * k));
}

// A version-6 demo of riders over tics, one state batch every 16 tics with
// a frame every 4th tic, the riders drifting across the field.
std::string make_demo(int riders, int32_t tics) {
  std::string d = "QZ06 " + std::to_string(riders) + " 0 1 1700\nrabbithill\n";
  for (int r = 0; r < riders; r++)
    d += "cr125||||\n" + std::to_string(r + 1) + "\nR\n\n";
  uint32_t previous = 0;
  for (int32_t t = 0; t <= tics; t += 16) {
    int frames = t == 0 ? 1 : 4;
    uint32_t length = (uint32_t)(riders * frames * DEMO_ENTRY_BYTES);
    put32(d, length ^ previous);
    put32(d, (uint32_t)t);
    d += (char)DEMO_STATES;
    previous = length;
    for (int r = 0; r < riders; r++)
      for (int f = frames - 1; f >= 0; f--) {
        int32_t at = t - 4 * f;
        d += (char)r;
        put32(d, (uint32_t)at);
        uint8_t frame[BIKE_FRAME_V5_BYTES] = {};
        uint32_t x = (uint32_t)(at * 997u + (uint32_t)r * 65536u) & 0xffffffu;
        frame[0] = (uint8_t)x, frame[1] = (uint8_t)(x >> 8), frame[2] = (uint8_t)(x >> 16);
        frame[5] = 0x80, frame[8] = 0x40;
        frame[9] = frame[10] = 0xff;  // w = 1
        for (int k = 11; k < 17; k += 2)
          frame[k] = 0xff, frame[k + 1] = 0x7f;
        frame[26] = frame[27] = 0xff;
        for (int k = 28; k < 34; k += 2)
          frame[k] = 0xff, frame[k + 1] = 0x7f;
        frame[34] = (uint8_t)(at * 7);
        d.append((const char *)frame, sizeof frame);
      }
  }
  return d;
}

// Opens the demo from memory with its riders mapped to slots 0.. (with
// bikes when bikes is set).
int open_demo(const std::string &d, int bikes) {
  if (!demo_open_playback_stream(stream_open_memory(d.data(), d.size())))
    return 0;
  for (int32_t r = 0; r < demo_play.rider_count; r++) {
    if (bikes) {
      if (!game_state.bikes[r] && !demo_rider_bike(r, r))
        return 0;
      bike_hide(game_state.bikes[r]);
    }
    demo_riders[r].slot = r;
  }
  state_history_reset();
  game_state.current_tic = 0;
  demo_play_records();
  return 1;
}

void playback_tic() {
  state_history_interpolate(demo_frame_version());
  race_tic();
  demo_play_records();
}

void no_tic() { game_state.current_tic++; }

void BM_demo_rewind_30min(benchmark::State &state) {
  if (!open_world()) {
    state.SkipWithError("no game data");
    return;
  }
  const int32_t tics = 30 * 60 * 128;
  static std::string d = make_demo(4, tics);
  if (!open_demo(d, 0)) {
    state.SkipWithError("demo did not open");
    close_world();
    return;
  }
  // Read to the end once, then walk back over all of it each time.
  game_state.current_tic = tics + 200;
  while (demo_play.record_offset < (int64_t)d.size())
    demo_play_records();
  demo_playback end = demo_play;
  demo_race_tic = no_tic;
  for (auto _ : state) {
    state.PauseTiming();
    demo_play.record_offset = end.record_offset;
    demo_play.previous_length = end.previous_length;
    game_state.current_tic = tics + 1;
    stream_seek(demo_play.in, end.record_offset - 1);
    state.ResumeTiming();
    demo_seek(-(double)tics * tic_seconds);
    benchmark::DoNotOptimize(demo_play.record_offset);
  }
  // Back at the start: the first batch (tic 0) and its read-ahead only.
  if (game_state.current_tic != 1 || demo_play.record_offset > demo_play.header_end + 10 * 720)
    state.SkipWithError("the walk back did not reach the start");
  demo_race_tic = race_tic;
  close_world();
}
BENCHMARK(BM_demo_rewind_30min)->Unit(benchmark::kMillisecond);

void BM_demo_skip_60s(benchmark::State &state) {
  if (!open_world()) {
    state.SkipWithError("no game data");
    return;
  }
  static std::string d = make_demo(8, 3 * 60 * 128);
  demo_race_tic = playback_tic;
  for (auto _ : state) {
    state.PauseTiming();
    if (!open_demo(d, 1)) {
      state.SkipWithError("demo did not open");
      break;
    }
    state.ResumeTiming();
    demo_seek(60);
    benchmark::DoNotOptimize(game_state.current_tic);
  }
  demo_race_tic = race_tic;
  close_world();
}
BENCHMARK(BM_demo_skip_60s)->Unit(benchmark::kMillisecond);

void BM_demo_playback_160(benchmark::State &state) {
  if (!open_world()) {
    state.SkipWithError("no game data");
    return;
  }
  const int32_t tics = 60 * 128;
  static std::string d = make_demo(160, tics);
  if (!open_demo(d, 1)) {
    state.SkipWithError("demo did not open");
    close_world();
    return;
  }
  for (auto _ : state) {
    if (game_state.current_tic >= tics) {
      state.PauseTiming();
      open_demo(d, 1);
      state.ResumeTiming();
    }
    // The demo's part of the race tic: records read, every rider posed.
    state_history_interpolate(demo_frame_version());
    game_state.current_tic++;
    demo_play_records();
  }
  close_world();
}
BENCHMARK(BM_demo_playback_160)->Unit(benchmark::kMicrosecond);

void BM_demo_record_batch(benchmark::State &state) {
  if (!open_world()) {
    state.SkipWithError("no game data");
    return;
  }
  for (int32_t i = 0; i < 40; i++) {
    bike_record *b = bike_create("cr125", i, 1, "1", nullptr, nullptr, nullptr, nullptr);
    if (!b) {
      state.SkipWithError("no bike");
      close_world();
      return;
    }
    bike_translate(b, 10 + 12 * (float)(i % 8), 3, 10 + 20 * (float)(i / 8));
    game_state.bikes[i] = b;
    game_state.slot_status[i] = SLOT_COMPUTER;
  }
  int32_t batches = 0;
  for (auto _ : state) {
    if (batches++ % 4096 == 0) {
      state.PauseTiming();
      game_state.current_tic = 0;
      demo_open_record();  // a fresh file now and then, so it stays small
      state.ResumeTiming();
    }
    for (int i = 0; i < 16; i++) {
      game_state.current_tic++;
      demo_record_states(0);
    }
  }
  close_world();
}
BENCHMARK(BM_demo_record_batch)->Unit(benchmark::kMicrosecond);

}  // namespace
