// Fixtures for the engine-sound and script-sound tests: "@" names read from
// a temporary game-data folder, the readback audio output (no device) as
// the open output, a listener at the origin, and the output's left channel
// collected block by block.
#pragma once

#include "state/settings.h"
#include "bike/engine_sound.h"
#include "bike/sound_objects.h"
#include "core/app.h"
#include "core/console.h"
#include "core/paths.h"
#include "state/game_state.h"
#include "platform/velk.h"
#include "platform/velk_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace sound_fixture {

inline void make_dirs(const std::string &path) {
  for (size_t i = 1; i <= path.size(); i++)
    if (i == path.size() || path[i] == '/')
      mkdir(path.substr(0, i).c_str(), 0777);
}

// The newest console line but `back` (0 = the newest).
inline std::string console_line_back(int back) {
  int i = ((console_lines.write_index - 1 - back) % CONSOLE_LINE_COUNT + CONSOLE_LINE_COUNT) % CONSOLE_LINE_COUNT;
  return console_lines.lines[i];
}

// Raw signed 16-bit little-endian bytes of the values.
inline std::string s16le(const std::vector<int> &values) {
  std::string out;
  for (int v : values) {
    out += (char)(v & 0xff);
    out += (char)((v >> 8) & 0xff);
  }
  return out;
}

// Period of the strongest repetition of the signal between min_lag and
// max_lag samples: the shortest lag whose normalised autocorrelation peak
// comes within 10% of the best one (so a repeat of two periods never wins
// over one), refined by a parabola through the peak. 0 for a flat signal.
inline double autocorrelation_period(const std::vector<double> &x, int min_lag, int max_lag) {
  size_t n = x.size();
  double mean = 0;
  for (double v : x)
    mean += v;
  mean /= (double)n;
  std::vector<double> y(n);
  double energy = 0;
  for (size_t i = 0; i < n; i++) {
    y[i] = x[i] - mean;
    energy += y[i] * y[i];
  }
  if (energy <= 0)
    return 0;
  std::vector<double> r((size_t)max_lag + 2, 0.0);
  for (int lag = min_lag - 1; lag <= max_lag + 1; lag++) {
    double s = 0;
    for (size_t i = 0; i + (size_t)lag < n; i++)
      s += y[i] * y[i + (size_t)lag];
    r[(size_t)lag] = s / energy * (double)n / (double)(n - (size_t)lag);
  }
  double best = -1e30;
  for (int lag = min_lag; lag <= max_lag; lag++)
    best = std::max(best, r[(size_t)lag]);
  for (int lag = min_lag; lag <= max_lag; lag++) {
    if (r[(size_t)lag] >= r[(size_t)lag - 1] && r[(size_t)lag] >= r[(size_t)lag + 1] &&
        r[(size_t)lag] >= 0.9 * best) {
      double a = r[(size_t)lag - 1], b = r[(size_t)lag], c = r[(size_t)lag + 1];
      double d = a - 2 * b + c;
      return lag + (d != 0 ? 0.5 * (a - c) / d : 0.0);
    }
  }
  return 0;
}

// A temporary game-data folder for "@" names, the readback output open as
// the game's audio, every slot empty and the listener at the origin
// looking along -z (right axis +x), at rest, full volume settings.
class SoundTest : public ::testing::Test {
 protected:
  std::string root, data;
  velk_audio *audio = nullptr;
  int rate = 0, frames = 0;

  void SetUp() override {
    char pattern[] = "/tmp/torvale-sound-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    data = root + "/data/";
    make_dirs(data);
    make_dirs(root + "/user");
    setenv("XDG_DATA_HOME", (root + "/user").c_str(), 1);
    setenv("QZ_HOME", data.c_str(), 1);
    search_folders_free();
    memset(engine_sound_inputs, 0, sizeof engine_sound_inputs);
    memset(&game_state.camera, 0, sizeof game_state.camera);
    game_state.camera.rotation[0] = game_state.camera.rotation[4] = game_state.camera.rotation[8] = 1;
    memset(game_state.camera_velocity, 0, sizeof game_state.camera_velocity);
    setting_volume.value = 10;
    setting_comp_volume.value = 8;
    viewed_slot = 0;
  }

  void TearDown() override {
    engine_sound_shutdown();
    sound_objects_clear();
    close_audio();
    search_folders_free();
    if (root.size() > 6 && !root.compare(0, 5, "/tmp/"))
      nftw(
          root.c_str(), [](const char *path, const struct stat *, int, struct FTW *) { return remove(path); }, 16,
          FTW_DEPTH | FTW_PHYS);
  }

  // Opens the readback output at the rate with one tic of frames a block.
  void open_audio(int output_rate) {
    rate = output_rate;
    frames = output_rate / 128;
    setenv("VELK_OPTIONS", "[sound-channels:16]", 1);
    velk_options_reset();
    audio = velk_audio_open_readback(nullptr, rate, frames);
    ASSERT_NE(audio, nullptr);
    app_set_audio(audio);
  }

  void close_audio() {
    for (engine_sound &es : engine_sounds)
      engine_sound_free(&es);
    sound_objects_clear();
    if (audio)
      velk_audio_close(audio);
    audio = nullptr;
    app_set_audio(nullptr);
  }

  void write_data(const std::string &name, const std::string &bytes) {
    std::string path = data + name;
    size_t slash = path.rfind('/');
    make_dirs(path.substr(0, slash));
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }

  // Runs seconds of game frames at 64 per second (engine_sound_mix, then
  // two tic blocks of output) and returns the left channel as -1..1,
  // dropping the first skip seconds.
  std::vector<double> run_frames(double seconds, double skip, float factor = 1.0f) {
    std::vector<double> left;
    int total = (int)(seconds * 64);
    for (int f = 0; f < total; f++) {
      engine_sound_mix(factor);
      for (int b = 0; b < 2; b++) {
        const uint8_t *block = velk_audio_render_block(audio);
        if (!block)
          return left;
        if (f >= (int)(skip * 64))
          for (int i = 0; i < frames; i++)
            left.push_back((block[2 * i] - 128) / 128.0);
      }
    }
    return left;
  }
};

}  // namespace sound_fixture
