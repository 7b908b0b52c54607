// Engine-sound synthesis and the mix, through the readback output: the pipe
// taps, the firing fundamental heard at any output rate, what a closed
// output and a hidden rider do, oscillators reading past their cell, and
// the listener's volume, Doppler rate and pan set on each voice.
#include "state/settings.h"
#include "platform/audio_mixer.h"
#include "sound_fixture.h"

#include <cmath>

using sound_fixture::SoundTest;

namespace {

struct pipe_case {
  const char *what;
  float length, spread, gain;
  int first, last;
  std::vector<int> lags;  // taps first..first + lags.size() - 1, in samples
  float tap_gain;
};

TEST(EngineSoundPipe, TapsFromLengthSpreadAndGain) {
  const pipe_case cases[] = {
      {"four-stroke pipe", 5, 0.91820717f, -0.85f, 0, 15,
       {386, 382, 377, 373, 368, 363, 359, 354, 349, 345, 340, 335, 330, 325, 320, 315}, -0.053125f},
      {"two-stroke pipe", 1.75f, 0.3f, -0.75f, 0, 15,
       {135, 133, 132, 130, 129, 127, 126, 124, 123, 121, 120, 118, 116, 115, 113, 112}, -0.046875f},
      // A spread beyond the length spreads over the length itself.
      {"spread limited by length", 1, 4, 0.5f, 0, 1, {77, 0}, 0.25f},
      {"a file's quiet start", 1, 1, 0, 0, 15, {77, 72, 67, 62, 57, 52, 47, 42, 37, 32, 26, 21, 16, 10, 5, 0}, 0},
      {"last below first: one tap", 2, 1, -0.4f, 6, 3, {154}, -0.4f},
      {"first equal to last: one tap", 2, 1, -0.4f, 9, 9, {154}, -0.4f},
      {"first below 0 starts at 0", 1, 0.5f, 0.3f, -4, 1, {77, 38}, 0.15f},
      {"last above 15 ends at 15", 1, 0.5f, 0.3f, 14, 40, {77, 38}, 0.15f},
      {"negative length: lag 0", -3, 1, 0.2f, 2, 2, {0}, 0.2f},
      {"no number: lag 0, gain 0", NAN, 1, INFINITY, 2, 2, {0}, 0},
      {"beyond the ring: the longest lag", 1000, 1, 0.2f, 2, 2, {32767}, 0.2f},
  };
  for (const pipe_case &c : cases) {
    engine_sound_desc d = {};
    for (int t = 0; t < ENGINE_SOUND_TAPS; t++) {
      d.tap_lags[t] = 32768 - 1000 - t;
      d.tap_gains[t] = 9;
    }
    engine_sound_set_pipe(&d, c.length, c.spread, c.gain, c.first, c.last);
    int first = c.first < 0 ? 0 : c.first;
    for (int t = 0; t < ENGINE_SOUND_TAPS; t++) {
      int k = t - first;
      if (k >= 0 && k < (int)c.lags.size()) {
        EXPECT_EQ(32768 - d.tap_lags[t], c.lags[(size_t)k]) << c.what << " tap " << t;
        EXPECT_FLOAT_EQ(d.tap_gains[t], c.tap_gain) << c.what << " tap " << t;
      } else {
        EXPECT_EQ(d.tap_lags[t], 32768 - 1000 - t) << c.what << ": tap " << t << " kept";
        EXPECT_EQ(d.tap_gains[t], 9) << c.what << ": tap " << t << " kept";
      }
    }
  }
}

TEST(EngineSoundPipe, BuiltInDescriptions) {
  const engine_sound_desc *four = engine_sound_builtin(ENGINE_SOUND_FOUR_STROKE);
  const engine_sound_desc *two = engine_sound_builtin(ENGINE_SOUND_TWO_STROKE);
  const engine_sound_desc *fifty = engine_sound_builtin(ENGINE_SOUND_CLASS_50);
  ASSERT_TRUE(four && two && fifty);
  EXPECT_STREQ(four->table->name, "default_four_stroke");
  EXPECT_STREQ(two->table->name, "default_two_stroke");
  EXPECT_EQ(fifty->table, two->table);
  EXPECT_EQ(four->firing, 0.5f);
  EXPECT_EQ(two->firing, 1.0f);
  EXPECT_EQ(fifty->hightorque, 1.5f);
  EXPECT_EQ(32768 - four->tap_lags[0], 386);
  EXPECT_EQ(32768 - two->tap_lags[15], 112);
  EXPECT_EQ(32768 - fifty->tap_lags[15], 112);
  // One row, load 0 at a quarter of load 1: the wave's first burst peak.
  const soundtable *t = four->table;
  ASSERT_EQ(t->rows, 1);
  ASSERT_EQ(t->columns, 2);
  EXPECT_EQ(t->cells[0].count, 1024);
  EXPECT_EQ(t->cells[1].period, 1);
  double x = 32 / 1023.0;  // 16 pi x near pi / 2
  double w = (std::fabs(std::sin(3 * M_PI * x + 0.5246)) - 0.5) * 0.5 + (1 - 4 * x) * std::sin(16 * M_PI * x);
  EXPECT_NEAR(t->cells[1].samples[32], w, 1e-6);
  EXPECT_NEAR(t->cells[0].samples[32], 0.25 * w, 1e-6);
  // The two-stroke wave is silent after its first quarter.
  EXPECT_EQ(two->table->cells[1].samples[600], 0.0f);
  EXPECT_NEAR(two->table->cells[1].samples[32], (1 - 4 * x) * std::sin(8 * M_PI * x), 1e-6);
}

// ---------------------------------------------------------------- through the output

class EngineSound : public SoundTest {
 protected:
  // Slot 0's bike 5 feet in front of the listener at a steady speed.
  void ride(float rpm, float torque = 0) {
    engine_sound_slot_input &in = engine_sound_inputs[0];
    in.present = 1;
    in.rpm = rpm;
    in.torque = torque;
    in.position[2] = -5;
  }
};

struct fundamental_case {
  int output_rate;
  float rpm;
  double hz;  // half an engine cycle per revolution
};

TEST_F(EngineSound, FourStrokeFiresAtHalfTheRevolutions) {
  const fundamental_case cases[] = {
      {88320, 6000, 50}, {88320, 12000, 100}, {22050, 6000, 50}, {44100, 12000, 100}, {88320, 3000, 25},
  };
  for (const fundamental_case &c : cases) {
    open_audio(c.output_rate);
    engine_sound_setup(&engine_sounds[0], nullptr, nullptr);
    ASSERT_NE(engine_sounds[0].voice, nullptr);
    ride(c.rpm);
    std::vector<double> left = run_frames(2.0, 0.75);
    ASSERT_GT(left.size(), (size_t)rate);
    // Search from 4 times the frequency down to a quarter of it.
    double period = sound_fixture::autocorrelation_period(left, (int)(rate / (4 * c.hz)), (int)(rate * 4 / c.hz));
    ASSERT_GT(period, 0) << c.output_rate << " " << c.rpm;
    EXPECT_NEAR(rate / period, c.hz, 0.01 * c.hz) << "output " << c.output_rate << " Hz at " << c.rpm << " rpm";
    close_audio();
  }
}

TEST_F(EngineSound, TwoStrokeFiresEveryRevolution) {
  open_audio(88320);
  engine_sound_setup(&engine_sounds[0], "125", nullptr);  // no default file here: the built-in one
  EXPECT_EQ(engine_sounds[0].desc.firing, 1.0f);
  ride(6000, 3.5f);
  std::vector<double> left = run_frames(2.0, 0.75);
  double period = sound_fixture::autocorrelation_period(left, rate / 400, rate / 25);
  EXPECT_NEAR(rate / period, 100, 1.0);
}

TEST_F(EngineSound, ClosedAudioMakesNoVoiceAndSynthesisesNothing) {
  engine_sound &es = engine_sounds[0];
  engine_sound_setup(&es, "250f", nullptr);
  EXPECT_EQ(es.voice, nullptr);
  EXPECT_EQ(es.write_pos, 11025);
  ride(8000);
  for (int f = 0; f < 10; f++)
    engine_sound_mix(1);
  EXPECT_EQ(es.write_pos, 11025);
  EXPECT_EQ(es.cycle_count, 0);
}

double rms(const std::vector<double> &x) {
  double s = 0;
  for (double v : x)
    s += v * v;
  return x.empty() ? 0 : std::sqrt(s / (double)x.size());
}

TEST_F(EngineSound, HiddenRiderIsSynthesisedButSilent) {
  open_audio(88320);
  engine_sound &es = engine_sounds[0];
  engine_sound_setup(&es, nullptr, nullptr);
  ride(7000, 2.5f);
  engine_sound_inputs[0].hidden = 1;
  std::vector<double> hidden = run_frames(1.0, 0.25);
  EXPECT_GT(es.cycle_count, 50);
  EXPECT_LT(rms(hidden), 1e-9);
  engine_sound_inputs[0].hidden = 0;
  std::vector<double> heard = run_frames(1.0, 0.25);
  EXPECT_GT(rms(heard), 0.02);
}

TEST_F(EngineSound, PausedMixIsSilentAndMenuMixQuieter) {
  open_audio(88320);
  engine_sound_setup(&engine_sounds[0], nullptr, nullptr);
  ride(7000, 2.5f);
  double full = rms(run_frames(1.0, 0.5, 1.0f));
  double menu = rms(run_frames(1.0, 0.5, 0.25f));
  double paused = rms(run_frames(1.0, 0.5, 0.0f));
  EXPECT_GT(full, 0.02);
  EXPECT_LT(menu, 0.5 * full);
  EXPECT_GT(menu, 0.05 * full);
  EXPECT_LT(paused, 1e-9);
}

TEST(EngineSoundOscillator, IndexPastTheCellReadsSilence) {
  // A cell of 4 samples in a block of 8 ones: an oscillator left past the
  // cell's end must add nothing, not the samples that happen to follow.
  static float block[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  static engine_sound es;
  memset(&es, 0, sizeof es);
  const engine_sound_desc *four = engine_sound_builtin(ENGINE_SOUND_FOUR_STROKE);
  ASSERT_NE(four, nullptr);
  es.desc = *four;
  for (float &g : es.desc.tap_gains)
    g = 0;
  es.cycle_rate = 5;  // no new cycle within the block
  es.prev_rpm = 600;
  es.write_pos = 100;
  for (engine_sound_osc &o : es.osc)
    o = {block, 4, 0.0f, 0, 0};
  es.osc[2] = {block, 4, 0.5f, 2 * 1024, 1024};  // indices 2, 3, then past the end
  uint8_t out[6];
  engine_sound_synthesise(&es, 600, 0, 6, out);
  const float expected[6] = {0.5f, 0.5f, 0, 0, 0, 0};
  for (int k = 0; k < 6; k++) {
    EXPECT_EQ(es.ring[100 + k], expected[k]) << k;
    EXPECT_EQ(out[k], (int)std::lrint((expected[k] + 1) * 127)) << k;
  }
  EXPECT_EQ(es.write_pos, 106);
}

TEST(EngineSoundOscillator, PipeFeedsBackFromTheRing) {
  // One tap 10 samples back at gain -0.5 over an impulse: every tenth
  // sample halves and flips sign.
  static float impulse[1] = {1};
  static engine_sound es;
  memset(&es, 0, sizeof es);
  es.desc = *engine_sound_builtin(ENGINE_SOUND_FOUR_STROKE);
  for (int t = 0; t < ENGINE_SOUND_TAPS; t++) {
    es.desc.tap_gains[t] = t == 3 ? -0.5f : 0;
    es.desc.tap_lags[t] = 32768 - 10;
  }
  es.cycle_rate = 5;
  es.prev_rpm = 600;
  es.write_pos = 32760;  // across the ring's end
  es.osc[0] = {impulse, 1, 1.0f, 0, 4096};
  engine_sound_synthesise(&es, 600, 0, 40, nullptr);
  for (int k = 0; k < 40; k++) {
    float expected = k % 10 ? 0.0f : std::pow(-0.5f, (float)(k / 10));
    EXPECT_FLOAT_EQ(es.ring[(32760 + k) & 32767], expected) << k;
  }
}

TEST(EngineSoundOscillator, CyclesFollowTheSpeedAndTheTable) {
  // Two rows (2000 and 4000 rpm) of one column: at 3000 rpm the cycle
  // splits its gain evenly between the rows and runs at 1.5 x 3000 / 60.
  static float samples[2][400];
  for (int i = 0; i < 400; i++)
    samples[0][i] = 0.25f, samples[1][i] = -0.5f;
  soundtable_cell cells[2] = {};
  for (int r = 0; r < 2; r++) {
    cells[r].samples = samples[r];
    cells[r].count = 400;
    cells[r].period = 2;
    cells[r].row_value = 2000.0f * (float)(r + 1);
  }
  const soundtable *t = soundtable_add("two rows", 2, 1, cells);
  ASSERT_NE(t, nullptr);
  static engine_sound es;
  memset(&es, 0, sizeof es);
  es.desc = *engine_sound_builtin(ENGINE_SOUND_TWO_STROKE);
  es.desc.table = t;
  es.desc.firing = 1.5f;
  for (float &g : es.desc.tap_gains)
    g = 0;
  es.cycle_rate = 75;
  es.prev_rpm = 3000;
  es.cycle_phase = (1 << 24) - 1;  // the first sample starts a cycle
  engine_sound_synthesise(&es, 3000, 0, 100, nullptr);
  EXPECT_EQ(es.cycle_count, 1);
  EXPECT_FLOAT_EQ(es.cycle_rate, 75);
  // Equal columns: oscillators 2 and 3 carry the rows.
  EXPECT_FLOAT_EQ(es.osc[0].gain, 0);
  EXPECT_FLOAT_EQ(es.osc[1].gain, 0);
  EXPECT_FLOAT_EQ(es.osc[2].gain, 0.5f);
  EXPECT_FLOAT_EQ(es.osc[3].gain, 0.5f);
  // Cycle 1 of a period of 2 starts in the cell's second half (200
  // samples a cycle); the step runs 200 samples per 1 / 75 s.
  EXPECT_EQ(es.osc[3].step, (int)(200.0f * 75 / 44100 * 1024));
  EXPECT_EQ(es.osc[3].phase, 200 * 1024 + 99 * es.osc[3].step);
  EXPECT_FLOAT_EQ(es.ring[1], 0.5f * 0.25f + 0.5f * -0.5f);
}

// ---------------------------------------------------------------- listener

struct doppler_case {
  const char *what;
  float source[3], source_velocity[3], listener_velocity[3];
  float ratio;
};

TEST_F(EngineSound, DopplerRatioFromBothVelocities) {
  const float c = 1 / 0.0008767085f;  // the speed of sound in feet per second
  const doppler_case cases[] = {
      {"both still", {0, 0, -100}, {0, 0, 0}, {0, 0, 0}, 1},
      {"source closing at 100", {0, 0, -100}, {0, 0, 100}, {0, 0, 0}, 1 / (1 - 100 / c)},
      {"source leaving at 100", {0, 0, -100}, {0, 0, -100}, {0, 0, 0}, 1 / (1 + 100 / c)},
      {"listener closing at 100", {0, 0, -100}, {0, 0, 0}, {0, 0, -100}, 1 + 100 / c},
      {"crossing sideways", {0, 0, -100}, {100, 0, 0}, {0, 100, 0}, 1},
      {"closer than 1/32", {0.01f, 0, 0}, {0, 0, 900}, {0, 0, 0}, 1},
      {"source at the speed of sound", {0, 0, -100}, {0, 0, c}, {0, 0, 0}, 0.125f},
      {"source beyond it", {0, 0, -100}, {0, 0, 2 * c}, {0, 0, 0}, 0.125f},
      {"just over 8 times", {0, 0, -100}, {0, 0, 0.9f * c}, {0, 0, 0}, 0.125f},
  };
  for (const doppler_case &k : cases) {
    memcpy(game_state.camera_velocity, k.listener_velocity, sizeof k.listener_velocity);
    EXPECT_NEAR(sound_doppler_factor(k.source, k.source_velocity), k.ratio, 1e-4 * k.ratio) << k.what;
  }
}

struct control_case {
  const char *what;
  float position[3];
  float velocity[3];
  int viewed, hidden;
  double volume_setting, comp_setting;
  float factor;
  int volume;  // the voice's volume
  int pan;
  int rate;
};

TEST_F(EngineSound, VoiceControlsFromTheListener) {
  const float c = 1 / 0.0008767085f;
  const control_case cases[] = {
      {"viewed, near", {0, 0, -1}, {0, 0, 0}, 1, 0, 10, 8, 1, 32767, 0, 44100},
      {"viewed, 49 feet: half", {0, 0, -49}, {0, 0, 0}, 1, 0, 10, 8, 1, 16383, 0, 44100},
      {"viewed, half the volume setting", {0, 0, -1}, {0, 0, 0}, 1, 0, 5, 8, 1, 16383, 0, 44100},
      {"competitor: 0.8", {0, 0, -1}, {0, 0, 0}, 0, 0, 10, 8, 1, 26213, 0, 44100},
      {"competitor at 97 feet: a third of 0.8", {0, 0, -97}, {0, 0, 0}, 0, 0, 10, 8, 1, 8737, 0, 44100},
      {"hidden", {0, 0, -1}, {0, 0, 0}, 1, 1, 10, 8, 1, 0, 0, 44100},
      {"menu open", {0, 0, -1}, {0, 0, 0}, 1, 0, 10, 8, 0.25f, 8191, 0, 44100},
      {"hard right", {10, 0, 0}, {0, 0, 0}, 1, 0, 10, 8, 1, 27593, 32767, 44100},
      {"hard left", {-10, 0, 0}, {0, 0, 0}, 1, 0, 10, 8, 1, 27593, -32767, 44100},
      {"right and ahead", {3, 0, -4}, {0, 0, 0}, 1, 0, 10, 8, 1, 30246, 19660, 44100},
      {"on the listener", {0, 0, 0}, {0, 0, 0}, 1, 0, 10, 8, 1, 32767, 0, 44100},
      {"closing at 100", {0, 0, -1}, {0, 0, 100}, 1, 0, 10, 8, 1, 32767, 0, (int)(44100 / (1 - 100 / c))},
      {"outrunning its sound", {0, 0, -1}, {0, 0, 2 * c}, 1, 0, 10, 8, 1, 32767, 0, (int)(0.125f * 44100)},
  };
  open_audio(88320);
  engine_sound &es = engine_sounds[0];
  engine_sound_setup(&es, nullptr, nullptr);
  for (const control_case &k : cases) {
    engine_sound_slot_input &in = engine_sound_inputs[0];
    in.present = 1;
    in.rpm = 5000;
    memcpy(in.position, k.position, sizeof in.position);
    memcpy(in.velocity, k.velocity, sizeof in.velocity);
    in.hidden = k.hidden;
    viewed_slot = k.viewed ? 0 : 3;
    setting_volume.value = k.volume_setting;
    setting_comp_volume.value = k.comp_setting;
    engine_sound_mix(k.factor);
    const velk_voice *v = (const velk_voice *)es.voice;
    EXPECT_NEAR(v->volume, k.volume, 1) << k.what;
    EXPECT_NEAR(v->pan, k.pan, 1) << k.what;
    EXPECT_NEAR(v->rate, k.rate, 1) << k.what;
  }
  // The demo player's level factor silences the voice.
  es.level_factor = 0;
  engine_sound_mix(1);
  EXPECT_EQ(((const velk_voice *)es.voice)->volume, 0);
}

TEST_F(EngineSound, ListenerTurnedLeftHearsTheOldAheadOnTheRight) {
  // Turned a quarter to the left (facing -x, right axis -z): a source at
  // -z is now on the right, one at +x behind.
  const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  memcpy(game_state.camera.rotation, turned, sizeof turned);
  const float ahead_before[3] = {0, 0, -10}, right_before[3] = {10, 0, 0};
  EXPECT_EQ(sound_listener_pan(ahead_before), 32767);
  EXPECT_EQ(sound_listener_pan(right_before), 0);
  const float left_now[3] = {0, 0, 10};
  EXPECT_EQ(sound_listener_pan(left_now), -32767);
  game_state.camera.position[2] = 20;  // moved past it along +z: now on the right
  EXPECT_EQ(sound_listener_pan(left_now), 32767);
  EXPECT_NEAR(sound_listener_distance(left_now), 10, 1e-5);
}

}  // namespace
