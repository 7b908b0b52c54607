// The device back ends under SDL's dummy audio driver: choice and
// fall-through, the log lines, play positions, the writer thread's
// time-out and close, and the "dsnd" volume and pan arithmetic.
#include "platform/audio_dsbuf.h"
#include "platform/audio_internal.h"
#include "platform/velk.h"
#include "platform/velk_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The log goes to one temporary file per process (each TEST normally runs
// in its own); a test reads what was written since its own start.
std::string log_path;

std::string read_log() {
  std::ifstream f(log_path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void set_options(const char *options) {
  if (options)
    setenv("VELK_OPTIONS", options, 1);
  else
    unsetenv("VELK_OPTIONS");
  velk_options_reset();
}

class AudioDevices : public ::testing::Test {
 protected:
  size_t log_start = 0;

  void SetUp() override {
    if (log_path.empty()) {
      char path[] = "/tmp/torvale_audio_log_XXXXXX";
      int fd = mkstemp(path);
      ASSERT_GE(fd, 0);
      close(fd);
      log_path = path;
      std::atexit([] { unlink(log_path.c_str()); });
    }
    // Opened again for each test: an earlier test in this process may have
    // closed the log or pointed it elsewhere.
    setenv("VELK_LOGFILE", log_path.c_str(), 1);
    velk_log_restart();
    velk_log("audio test log\n");
    set_options(nullptr);
    log_start = read_log().size();
  }

  std::string log() { return read_log().substr(log_start); }

  // Waits up to two seconds for text to show in the log.
  bool log_shows(const char *text) {
    for (int i = 0; i < 200; i++) {
      if (log().find(text) != std::string::npos)
        return true;
      velk_sleep(0, 10000);
    }
    return false;
  }
};

// Waits up to two seconds for the voice's position to leave 0.
int moved_position(velk_sound *v) {
  for (int i = 0; i < 200; i++) {
    int p = velk_sound_position(v);
    if (p > 0)
      return p;
    velk_sleep(0, 10000);
  }
  return 0;
}

std::vector<uint8_t> ramp(int length) {
  std::vector<uint8_t> s((size_t)length);
  for (int i = 0; i < length; i++)
    s[(size_t)i] = (uint8_t)(i & 0xff);
  return s;
}

// The decibel curve from its definition: 2000 log10(i / 1024) truncated,
// interpolated over 32 amplitude steps.
int ref_decibels(int a) {
  if (a < 0)
    return -10000;
  if (a > 0x7fff)
    return 0;
  auto entry = [](int i) { return i == 0 ? -10000 : i == 1024 ? 0 : (int)(2000.0 * std::log10(i / 1024.0)); };
  int i = a >> 5;
  return entry(i) + (((a & 31) * (entry(i + 1) - entry(i))) >> 5);
}

}  // namespace

// ---------------------------------------------------------------- choice

TEST_F(AudioDevices, DsndIsChosenFirstAndPlaysUnderTheDummyDriver) {
  velk_audio *state = velk_audio_open(nullptr);
  ASSERT_NE(state, nullptr);
  EXPECT_STREQ(velk_audio_driver_name(), "dsnd");
  // A second open fails and keeps the first back end.
  EXPECT_EQ(velk_audio_open(nullptr), nullptr);
  EXPECT_EQ(velk_audio_open_readback(nullptr, 88320, 690), nullptr);
  EXPECT_STREQ(velk_audio_driver_name(), "dsnd");
  EXPECT_EQ(velk_audio_update(state), 1);
  EXPECT_EQ(velk_audio_render_block(state), nullptr);

  std::vector<uint8_t> sound = ramp(22050);
  velk_sound *v = velk_sound_create(state, 22050, sound.data(), 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(velk_sound_set_loop(v, 1), 1);
  EXPECT_EQ(velk_sound_set_volume(v, 0x7fff), 1);
  EXPECT_EQ(velk_sound_set_rate(v, 44100), 1);
  EXPECT_EQ(velk_sound_play(v), 1);
  int p = moved_position(v);
  EXPECT_GT(p, 0);
  EXPECT_LT(p, 22050);
  EXPECT_EQ(velk_sound_stop(v), 1);
  int held = velk_sound_position(v);
  velk_sleep(0, 50000);
  EXPECT_EQ(velk_sound_position(v), held);
  // Rates a system mixer would refuse.
  EXPECT_EQ(velk_sound_set_rate(v, 50), 0);
  EXPECT_EQ(velk_sound_set_rate(v, 1000000), 0);
  velk_sound_free(v);
  velk_audio_close(state);
  EXPECT_EQ(velk_audio_driver_name(), nullptr);
  // dsnd logs nothing of its own; waveout was never tried.
  EXPECT_EQ(log().find("Opening waveOut"), std::string::npos);
}

TEST_F(AudioDevices, DsndOffFallsThroughToWaveout) {
  set_options("[dsnd:no]");
  velk_audio *state = velk_audio_open(nullptr);
  ASSERT_NE(state, nullptr);
  EXPECT_STREQ(velk_audio_driver_name(), "waveout");
  EXPECT_EQ(velk_audio_open(nullptr), nullptr);
  EXPECT_TRUE(log_shows("Audio thread begin\n"));
  std::string opened = log();
  const char *lines[] = {"Opening waveOut audio...\n", "Found a ", "Waveout rate: 22050\n",
                         "Waveout channels: 16\n",    "Waveout mixahead: 125\n", "Audio opened!\n"};
  size_t at = 0;
  for (const char *line : lines) {
    size_t found = opened.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " in\n" << opened;
    at = found;
  }
  EXPECT_EQ(velk_audio_update(state), 1);
  EXPECT_EQ(velk_audio_render_block(state), nullptr);

  std::vector<uint8_t> sound = ramp(22050);
  velk_sound *v = velk_sound_create(state, 22050, sound.data(), 0);
  ASSERT_NE(v, nullptr);
  velk_sound_set_loop(v, 1);
  velk_sound_play(v);
  int p = moved_position(v);
  EXPECT_GT(p, 0);
  EXPECT_LT(p, 22050);
  velk_sound *copy = velk_sound_duplicate(v);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(velk_sound_write(copy, 100, sound.data(), 22000), 1);
  velk_sound_free(copy);
  velk_sound_free(v);

  velk_audio_close(state);
  std::string closed = log();
  EXPECT_NE(closed.find("Closing audio\n"), std::string::npos);
  EXPECT_NE(closed.find("Audio thread end\n"), std::string::npos);
  EXPECT_EQ(velk_audio_driver_name(), nullptr);
  // The back end itself reports a second close.
  audio_driver_waveout.close(state);
  EXPECT_NE(log().find("Can't close audio, not open\n"), std::string::npos);
}

TEST_F(AudioDevices, NothingOpensWhenBothAreOffOrNoDriverWorks) {
  set_options("[dsnd:no][waveout:no]");
  EXPECT_EQ(velk_audio_open(nullptr), nullptr);
  EXPECT_EQ(velk_audio_driver_name(), nullptr);
  EXPECT_EQ(velk_audio_update(nullptr), 0);
  EXPECT_EQ(velk_sound_create(nullptr, 4, (const uint8_t *)"abcd", 0), nullptr);

  set_options(nullptr);
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_EQ(velk_audio_open(nullptr), nullptr);
  EXPECT_EQ(velk_audio_driver_name(), nullptr);
  EXPECT_NE(log().find("No audio device\n"), std::string::npos);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST_F(AudioDevices, EachTableRefusesTheOtherKindOfOpen) {
  EXPECT_EQ(audio_driver_readback.open(nullptr), nullptr);
  EXPECT_EQ(audio_driver_dsnd.open_readback(nullptr, 88320, 690), nullptr);
  EXPECT_EQ(audio_driver_waveout.open_readback(nullptr, 88320, 690), nullptr);
  velk_audio *rb = velk_audio_open_readback(nullptr, 88320, 690);
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(velk_audio_open(nullptr), nullptr);
  EXPECT_STREQ(velk_audio_driver_name(), "readback");
  velk_audio_close(rb);
}

// ---------------------------------------------------------------- waveout

TEST_F(AudioDevices, WaveoutOptionsAreCheckedAndMixaheadRounded) {
  struct Case {
    const char *options;
    const char *lines[3];
  } cases[] = {
      {"[sound-rate:0]", {"sound-rate 0 out of range", "Waveout rate: 22050\n", nullptr}},
      {"[sound-rate:44100][sound-channels:-3]",
       {"Waveout rate: 44100\n", "sound-channels -3 out of range", "Waveout channels: 16\n"}},
      {"[sound-rate:99999999][sound-channels:40]", {"sound-rate 99999999 out of range", "Waveout channels: 40\n"}},
      {"[sound-rate:4294989346]", {"sound-rate 2147483647 out of range", "Waveout rate: 22050\n"}},
      {"[sound-mixahead:15]", {"Waveout mixahead: 15\n"}},
      {"[sound-mixahead:16]", {"Waveout mixahead: 15\n"}},
      {"[sound-mixahead:515]", {"Waveout mixahead: 500\n"}},
      {"[sound-mixahead:516]", {"Waveout mixahead: 500\n"}},
      {"[sound-mixahead:-2000000000]", {"Waveout mixahead: 15\n"}},
      {"[sound-mixahead:2000000000]", {"Waveout mixahead: 500\n"}},
  };
  for (const Case &c : cases) {
    set_options(c.options);
    size_t before = read_log().size();
    velk_audio *state = audio_driver_waveout.open(nullptr);
    ASSERT_NE(state, nullptr) << c.options;
    audio_driver_waveout.close(state);
    std::string text = read_log().substr(before);
    for (const char *line : c.lines) {
      if (!line)
        continue;
      EXPECT_NE(text.find(line), std::string::npos) << c.options << ": " << line << " in\n" << text;
    }
  }
}

TEST_F(AudioDevices, WaveoutStalledDeviceTimesOutAndCloseStillReturns) {
  set_options("[dsnd:no][sound-mixahead:15]");
  velk_audio *state = velk_audio_open(nullptr);
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(log_shows("Audio thread begin\n"));
  waveout_pause_device(1);
  // About a second of polls, then the queue is dropped and writing goes on.
  for (int i = 0; i < 300 && log().find("Audio thread: Timeout on fragment") == std::string::npos; i++)
    velk_sleep(0, 10000);
  EXPECT_NE(log().find("Audio thread: Timeout on fragment"), std::string::npos);
  // Close while the writer is waiting on the stalled device.
  velk_audio_close(state);
  EXPECT_NE(log().find("Audio thread end\n"), std::string::npos);
}

// ---------------------------------------------------------------- dsnd

TEST_F(AudioDevices, DecibelCurveMatchesItsDefinition) {
  EXPECT_EQ(dsnd_decibels(0x7fff), 0);
  EXPECT_EQ(dsnd_decibels(0), -10000);
  for (int a = -40; a <= 0x8000 + 40; a++)
    ASSERT_EQ(dsnd_decibels(a), ref_decibels(a)) << "amplitude " << a;
  // Half amplitude is about -6 dB.
  EXPECT_NEAR(dsnd_decibels(0x4000), -602, 1);
}

TEST_F(AudioDevices, DsndVolumeAndPanBecomeAttenuation) {
  velk_audio *state = velk_audio_open(nullptr);
  ASSERT_NE(state, nullptr);
  ASSERT_STREQ(velk_audio_driver_name(), "dsnd");
  dsbuf_device *dev = dsnd_device_of(state);
  dsbuf_device_pause(dev, 1);  // from here only dsbuf_mix moves buffers
  std::vector<uint8_t> flat(1000, 200);  // 72 above the midpoint
  velk_sound *v = velk_sound_create(state, 1000, flat.data(), 0);
  ASSERT_NE(v, nullptr);
  velk_sound_set_loop(v, 1);
  struct Case {
    int volume, pan;
  } cases[] = {{0x7fff, 0},      {0x7fff, -0x7fff}, {0x7fff, 0x7fff},  {0x4000, 0},
               {0x2000, -0x4000}, {0x7fff, 0x1234}, {0, 0},           {0x7fff, -0x9000}};
  for (const Case &c : cases) {
    velk_sound_set_volume(v, c.volume);
    velk_sound_set_pan(v, c.pan);
    velk_sound_play(v);
    int16_t out[2 * 64];
    dsbuf_mix(dev, out, 64);
    int p = c.pan < -0x7fff ? -0x7fff : c.pan;
    int pan_db = p < 0 ? ref_decibels(p + 0x7fff) : -ref_decibels(0x7fff - p);
    int vol_db = ref_decibels((int)((int64_t)((std::abs(p) >> 1) + 0x4000) * c.volume / 0x8000));
    auto level = [](int db) { return db <= -10000 ? 0.0 : 72.0 * 256.0 * std::pow(10.0, db / 2000.0); };
    double left = level(vol_db - (pan_db > 0 ? pan_db : 0));
    double right = level(vol_db + (pan_db < 0 ? pan_db : 0));
    for (int i = 0; i < 64; i++) {
      ASSERT_NEAR(out[2 * i], left, 1.0) << c.volume << " pan " << c.pan << " frame " << i;
      ASSERT_NEAR(out[2 * i + 1], right, 1.0) << c.volume << " pan " << c.pan << " frame " << i;
    }
  }
  velk_sound_free(v);
  velk_audio_close(state);
}

TEST_F(AudioDevices, DsndVoiceRules) {
  velk_audio *state = velk_audio_open(nullptr);
  ASSERT_NE(state, nullptr);
  dsbuf_device *dev = dsnd_device_of(state);
  dsbuf_device_pause(dev, 1);
  const int device_rate = dsbuf_device_rate(dev);
  std::vector<uint8_t> sound = ramp(100);

  // An explicit source rate has no rate control.
  velk_sound *fixed = velk_sound_create(state, 100, sound.data(), 11025);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(velk_sound_set_rate(fixed, 22050), 0);
  velk_sound_free(fixed);
  EXPECT_EQ(velk_sound_create(state, 0, sound.data(), 0), nullptr);
  EXPECT_EQ(velk_sound_create(state, 100, nullptr, 0), nullptr);

  // A write past the end lands in two pieces.
  velk_sound *v = velk_sound_create(state, 100, sound.data(), 0);
  ASSERT_NE(v, nullptr);
  uint8_t data[30];
  for (int i = 0; i < 30; i++)
    data[i] = (uint8_t)(200 + i);
  EXPECT_EQ(velk_sound_write(v, 30, data, 90), 1);
  uint8_t *first, *second;
  int first_bytes, second_bytes;
  ASSERT_EQ(dsbuf_lock(dsnd_buffer_of(v), 0, 100, &first, &first_bytes, &second, &second_bytes), 1);
  ASSERT_EQ(first_bytes, 100);
  for (int i = 0; i < 100; i++) {
    int want = i >= 90 ? 200 + (i - 90) : i < 20 ? 210 + i : i;
    ASSERT_EQ(first[i], want) << "sample " << i;
  }
  dsbuf_unlock(dsnd_buffer_of(v));
  // Longer than the sound: the last 100 samples, at (5 + 20) mod 100.
  std::vector<uint8_t> longer = ramp(120);
  EXPECT_EQ(velk_sound_write(v, 120, longer.data(), 5), 1);
  ASSERT_EQ(dsbuf_lock(dsnd_buffer_of(v), 25, 1, &first, &first_bytes, &second, &second_bytes), 1);
  EXPECT_EQ(first[0], 20);
  dsbuf_unlock(dsnd_buffer_of(v));

  // A copy keeps the loop flag but not the stored volume: panning it
  // applies volume 0, silence, until its volume is set.
  velk_sound_set_loop(v, 1);
  velk_sound *copy = velk_sound_duplicate(v);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(velk_sound_set_pan(copy, 0), 1);
  int db = 0;
  dsbuf_get_volume(dsnd_buffer_of(copy), &db);
  EXPECT_EQ(db, -10000);
  velk_sound_set_volume(copy, 0x7fff);
  dsbuf_get_volume(dsnd_buffer_of(copy), &db);
  EXPECT_EQ(db, ref_decibels(0x3fff));
  // 100 samples at 22050 Hz last 200 output frames; looping it sounds on
  // past them.
  velk_sound_play(copy);
  std::vector<int16_t> out(2 * (size_t)device_rate / 10);
  dsbuf_mix(dev, out.data(), device_rate / 10);
  int loud_late = 0;
  for (int i = device_rate / 20; i < device_rate / 10; i++)
    loud_late += out[2 * (size_t)i] != 0;
  EXPECT_GT(loud_late, 0);
  // Without the loop flag the next play runs once and stops at 0.
  velk_sound_set_loop(copy, 0);
  velk_sound_play(copy);
  dsbuf_mix(dev, out.data(), device_rate / 10);
  EXPECT_EQ(out[2 * (size_t)(device_rate / 10 - 1)], 0);
  EXPECT_EQ(velk_sound_position(copy), 0);
  velk_sound_free(copy);
  velk_sound_free(v);
  velk_audio_close(state);
}

// As on the software mixer, a rate of 0 or below holds a playing voice
// silent where it stands; a rate again lets it go on from there.
TEST_F(AudioDevices, DsndRateOfZeroOrBelowHoldsTheVoiceSilentAndStill) {
  velk_audio *state = velk_audio_open(nullptr);
  ASSERT_NE(state, nullptr);
  ASSERT_STREQ(velk_audio_driver_name(), "dsnd");
  dsbuf_device *dev = dsnd_device_of(state);
  dsbuf_device_pause(dev, 1);
  const int device_rate = dsbuf_device_rate(dev);
  std::vector<uint8_t> flat(4000, 200);
  velk_sound *v = velk_sound_create(state, 4000, flat.data(), 0);
  ASSERT_NE(v, nullptr);
  velk_sound_set_loop(v, 1);
  velk_sound_set_volume(v, 0x7fff);
  velk_sound_play(v);
  std::vector<int16_t> out(2 * (size_t)device_rate / 100);
  dsbuf_mix(dev, out.data(), device_rate / 100);
  int moved = velk_sound_position(v);
  EXPECT_GT(moved, 0);
  for (int rate : {0, -1, -22050}) {
    EXPECT_EQ(velk_sound_set_rate(v, rate), 1) << rate;
    dsbuf_mix(dev, out.data(), device_rate / 100);
    for (int16_t x : out)
      ASSERT_EQ(x, 0) << "rate " << rate;
    EXPECT_EQ(velk_sound_position(v), moved) << "rate " << rate;
  }
  EXPECT_EQ(velk_sound_set_rate(v, 22050), 1);
  dsbuf_mix(dev, out.data(), device_rate / 100);
  EXPECT_NE(out[0], 0);
  EXPECT_GT(velk_sound_position(v), moved);
  // Rates between 0 and the smallest playable one are still refused.
  EXPECT_EQ(velk_sound_set_rate(v, 50), 0);
  velk_sound_free(v);
  velk_audio_close(state);
}
