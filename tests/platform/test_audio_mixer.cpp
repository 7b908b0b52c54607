// The software mixer, through the readback back end and directly: golden
// output bytes computed here from the level, table, step and clamp rules,
// never by asking the mixer.
#include "platform/audio_mixer.h"
#include "platform/velk.h"
#include "platform/velk_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- reference rules

int ref_left_level(int volume, int pan) { return (int)(((uint32_t)(0x7fff - pan) * (uint32_t)volume) >> 26); }
int ref_right_level(int volume, int pan) { return (int)(((uint32_t)volume * (uint32_t)(pan + 0x8000)) >> 26); }

// A sample scaled at a level: v = s - 128 shrinks to sign(v) (|v| - 1) l / 32.
int ref_scale(int level, int s) {
  int v = s - 128;
  if (v == 0 || level == 0)
    return 0;
  int mag = (std::abs(v) - 1) * level / 32;
  return v < 0 ? -mag : mag;
}

uint8_t ref_clamp(int sum) { return (uint8_t)(sum + 128 < 0 ? 0 : sum + 128 > 255 ? 255 : sum + 128); }

// Sample index after n frames at playback/base: the integer step plus a
// 31-bit fraction of (playback mod base) * floor(2^31 / base) per frame.
int64_t ref_index(int64_t n, int64_t playback, int64_t base) {
  int64_t frac = (playback % base) * (0x80000000ll / base);
  return n * (playback / base) + ((n * frac) >> 31);
}

std::vector<uint8_t> ramp(int length) {
  std::vector<uint8_t> s((size_t)length);
  for (int i = 0; i < length; i++)
    s[(size_t)i] = (uint8_t)(i * 256 / length);
  return s;
}

// 8 samples high, 8 low.
std::vector<uint8_t> square16() {
  std::vector<uint8_t> s(16);
  for (int i = 0; i < 16; i++)
    s[(size_t)i] = i < 8 ? 200 : 56;
  return s;
}

constexpr int kRate = 8000;
constexpr int kFrames = 60;

struct Readback {
  velk_audio *state = nullptr;
  explicit Readback(int rate = kRate, int frames = kFrames) { state = velk_audio_open_readback(nullptr, rate, frames); }
  ~Readback() {
    if (state)
      velk_audio_close(state);
  }
  // The next blocks, interleaved left, right.
  std::vector<uint8_t> blocks(int count, int frames = kFrames) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; i++) {
      const uint8_t *b = velk_audio_render_block(state);
      out.insert(out.end(), b, b + 2 * frames);
    }
    return out;
  }
};

// Frame-by-frame check of one side of interleaved output.
void expect_side(const std::vector<uint8_t> &out, int side, const std::vector<uint8_t> &expected, const char *what) {
  ASSERT_EQ(out.size(), expected.size() * 2) << what;
  for (size_t i = 0; i < expected.size(); i++)
    ASSERT_EQ(out[2 * i + (size_t)side], expected[i]) << what << " frame " << i;
}

}  // namespace

// ---------------------------------------------------------------- golden vectors

TEST(AudioMixer, LoopingRampAtCentreAndHardPans) {
  struct Case {
    const char *name;
    int volume, pan;
  } cases[] = {
      {"centre", 0x7fff, 0}, {"hard left", 0x7fff, -0x7fff}, {"hard right", 0x7fff, 0x7fff},
      {"half left", 0x4000, -0x4000}, {"quiet right", 0x1234, 0x5000},
  };
  std::vector<uint8_t> sound = ramp(256);
  for (const Case &c : cases) {
    Readback rb;
    ASSERT_NE(rb.state, nullptr);
    velk_sound *v = velk_sound_create(rb.state, 256, sound.data(), 0);
    ASSERT_NE(v, nullptr);
    velk_sound_set_loop(v, 1);
    velk_sound_set_volume(v, c.volume);
    velk_sound_set_pan(v, c.pan);
    velk_sound_play(v);
    std::vector<uint8_t> out = rb.blocks(7);  // 420 frames: wraps once
    int ll = ref_left_level(c.volume, c.pan), rl = ref_right_level(c.volume, c.pan);
    std::vector<uint8_t> left, right;
    for (int n = 0; n < 7 * kFrames; n++) {
      left.push_back(ref_clamp(ref_scale(ll, sound[(size_t)(n % 256)])));
      right.push_back(ref_clamp(ref_scale(rl, sound[(size_t)(n % 256)])));
    }
    expect_side(out, 0, left, c.name);
    expect_side(out, 1, right, c.name);
    EXPECT_EQ(velk_sound_position(v), 7 * kFrames % 256) << c.name;
    velk_sound_free(v);
  }
  // The levels themselves: full volume is 15 a side in the centre, 31 at
  // the edge and 0 on the far side.
  EXPECT_EQ(ref_left_level(0x7fff, 0), 15);
  EXPECT_EQ(ref_left_level(0x7fff, -0x7fff), 31);
  EXPECT_EQ(ref_right_level(0x7fff, -0x7fff), 0);
}

TEST(AudioMixer, VolumeChangeWaitsForTheZeroCrossing) {
  // Square wave of period 16, blocks of 60: the third block starts at
  // sample 8 (low half), so the old level plays on for 8 frames until the
  // wave goes high again, then the new level takes over.
  Readback rb;
  std::vector<uint8_t> sq = square16();
  velk_sound *v = velk_sound_create(rb.state, 16, sq.data(), 0);
  velk_sound_set_loop(v, 1);
  velk_sound_play(v);
  std::vector<uint8_t> first = rb.blocks(2);
  velk_sound_set_volume(v, 0x4000);
  std::vector<uint8_t> out = rb.blocks(2);

  // The two sides round differently: 7 on the left, 8 on the right.
  for (int side = 0; side < 2; side++) {
    int old_level = side ? ref_right_level(0x7fff, 0) : ref_left_level(0x7fff, 0);
    int new_level = side ? ref_right_level(0x4000, 0) : ref_left_level(0x4000, 0);
    ASSERT_EQ(old_level, 15);
    ASSERT_EQ(new_level, 7 + side);
    std::vector<uint8_t> expected;
    for (int n = 2 * kFrames; n < 4 * kFrames; n++) {
      int level = n < 2 * kFrames + 8 ? old_level : new_level;
      expected.push_back(ref_clamp(ref_scale(level, sq[(size_t)(n % 16)])));
    }
    expect_side(out, side, expected, side ? "right" : "left");
  }
  const int old_level = 15;
  for (int n = 0; n < 2 * kFrames; n++)
    ASSERT_EQ(first[2 * (size_t)n], ref_clamp(ref_scale(old_level, sq[(size_t)(n % 16)])));
  velk_sound_free(v);
}

TEST(AudioMixer, StopEndsAtTheNextZeroCrossingAndUnlinks) {
  Readback rb;
  std::vector<uint8_t> sq = square16();
  velk_sound *v = velk_sound_create(rb.state, 16, sq.data(), 0);
  velk_sound_set_loop(v, 1);
  velk_sound_set_pan(v, -0x7fff);
  velk_sound_play(v);
  rb.blocks(1);  // ends at sample 60 % 16 = 12, in the low half
  EXPECT_EQ(velk_sound_position(v), 12);
  velk_sound_stop(v);
  std::vector<uint8_t> out = rb.blocks(2);
  // Samples 12..15 still play at level 31 on the left, then silence.
  std::vector<uint8_t> left(2 * kFrames, 128), right(2 * kFrames, 128);
  for (int n = 0; n < 4; n++)
    left[(size_t)n] = ref_clamp(ref_scale(31, sq[(size_t)(12 + n)]));
  expect_side(out, 0, left, "left");
  expect_side(out, 1, right, "right");
  EXPECT_EQ(velk_sound_position(v), 0);  // no longer playing
  // It plays again from the start.
  velk_sound_play(v);
  EXPECT_EQ(velk_sound_position(v), 0);
  out = rb.blocks(1);
  EXPECT_EQ(out[0], ref_clamp(ref_scale(31, sq[0])));
  EXPECT_EQ(velk_sound_position(v), kFrames % 16);
  velk_sound_free(v);
}

TEST(AudioMixer, NonLoopingSoundEndsOnBothSidesAtOnce) {
  // A sawtooth of period 20 crosses the midpoint within every block, so a
  // side that took the other's end for a stop would fall silent early.
  Readback rb;
  std::vector<uint8_t> sound(100);
  for (int i = 0; i < 100; i++)
    sound[(size_t)i] = (uint8_t)(8 + i % 20 * 12);
  velk_sound *v = velk_sound_create(rb.state, 100, sound.data(), 0);
  velk_sound_play(v);
  std::vector<uint8_t> out = rb.blocks(3);
  std::vector<uint8_t> expected(3 * kFrames, 128);
  for (int n = 0; n < 100; n++)
    expected[(size_t)n] = ref_clamp(ref_scale(15, sound[(size_t)n]));
  expect_side(out, 0, expected, "left");
  expect_side(out, 1, expected, "right");
  EXPECT_EQ(velk_sound_position(v), 0);
  velk_sound_free(v);
}

TEST(AudioMixer, FractionalStepFollowsThe31BitFraction) {
  // 1.5 times the output rate: floor(2^31 / 8000) truncates the fraction
  // step, so the position runs a little behind n * 1.5.
  std::vector<uint8_t> sound = ramp(200);
  for (int pan : {0, 0x7fff}) {
    Readback rb;
    velk_sound *v = velk_sound_create(rb.state, 200, sound.data(), 0);
    velk_sound_set_loop(v, 1);
    velk_sound_set_rate(v, 12000);
    velk_sound_set_pan(v, pan);
    velk_sound_play(v);
    std::vector<uint8_t> out = rb.blocks(6);
    std::vector<uint8_t> right;
    for (int n = 0; n < 6 * kFrames; n++) {
      int64_t index = ref_index(n, 12000, kRate);
      if (pan) {
        // The silent left side leads: it advances 60 * 1.5 = 90 whole
        // samples a block with no fraction, and the right side restarts
        // each block from there.
        index = n / kFrames * 90 + ref_index(n % kFrames, 12000, kRate);
      }
      right.push_back(ref_clamp(ref_scale(ref_right_level(0x7fff, pan), sound[(size_t)(index % 200)])));
    }
    expect_side(out, 1, right, pan ? "hard right" : "centre");
    if (!pan)
      expect_side(out, 0, right, "centre left");
    velk_sound_free(v);
  }
}

TEST(AudioMixer, RateOfZeroOrBelowHoldsTheVoiceSilentAndStill) {
  Readback rb;
  std::vector<uint8_t> sound = ramp(256);
  velk_sound *v = velk_sound_create(rb.state, 256, sound.data(), 0);
  velk_sound_set_loop(v, 1);
  velk_sound_play(v);
  rb.blocks(1);
  for (int rate : {0, -1, -88320}) {
    velk_sound_set_rate(v, rate);
    std::vector<uint8_t> out = rb.blocks(2);
    for (uint8_t b : out)
      ASSERT_EQ(b, 128) << "rate " << rate;
    EXPECT_EQ(velk_sound_position(v), kFrames) << "rate " << rate;
  }
  // Back at speed it carries on from where it stood.
  velk_sound_set_rate(v, kRate);
  std::vector<uint8_t> out = rb.blocks(1);
  for (int n = 0; n < kFrames; n++)
    ASSERT_EQ(out[2 * (size_t)n], ref_clamp(ref_scale(15, sound[(size_t)(kFrames + n)])));
  velk_sound_free(v);
}

TEST(AudioMixer, LongSoundResampledTo88320Hz) {
  // 32768 samples at 22050 Hz become 131250 samples at 88320 Hz: the length
  // product 32768 * 88320 is past 2^31.
  const int count = 32768, frames = 690;
  Readback rb(88320, frames);
  ASSERT_NE(rb.state, nullptr);
  std::vector<uint8_t> src((size_t)count);
  for (int i = 0; i < count; i++)
    src[(size_t)i] = (uint8_t)((i * 7) & 0xff);
  velk_sound *v = velk_sound_create(rb.state, count, src.data(), 22050);
  ASSERT_NE(v, nullptr);
  const int64_t length = (int64_t)count * 88320 / 22050;
  velk_sound_set_pan(v, -0x7fff);
  velk_sound_play(v);
  const int blocks = (int)(length / frames) + 2;
  std::vector<uint8_t> out = rb.blocks(blocks, frames);
  for (int64_t n = 0; n < (int64_t)blocks * frames; n++) {
    uint8_t want = 128;
    if (n < length)
      want = ref_clamp(ref_scale(31, src[(size_t)(n * count / length)]));
    ASSERT_EQ(out[2 * (size_t)n], want) << "frame " << n;
  }
  EXPECT_EQ(velk_sound_position(v), 0);
  velk_sound_free(v);
}

TEST(AudioMixer, ReadbackBlocksAndVoiceCopies) {
  Readback rb(88320, 690);
  ASSERT_NE(rb.state, nullptr);
  EXPECT_STREQ(velk_audio_driver_name(), "readback");
  EXPECT_EQ(velk_audio_update(rb.state), 1);
  std::vector<uint8_t> out = rb.blocks(1, 690);
  EXPECT_EQ(out.size(), 1380u);
  for (uint8_t b : out)
    EXPECT_EQ(b, 128);

  // A copy shares the samples, keeps the loop flag, starts stopped and
  // outlives the voice it came from.
  std::vector<uint8_t> sound = ramp(256);
  velk_sound *a = velk_sound_create(rb.state, 256, sound.data(), 0);
  velk_sound_set_loop(a, 1);
  velk_sound *b = velk_sound_duplicate(a);
  ASSERT_NE(b, nullptr);
  velk_sound_free(a);
  out = rb.blocks(1, 690);
  for (uint8_t x : out)
    ASSERT_EQ(x, 128);
  velk_sound_play(b);
  out = rb.blocks(1, 690);
  for (int n = 0; n < 690; n++)
    ASSERT_EQ(out[2 * (size_t)n], ref_clamp(ref_scale(15, sound[(size_t)(n % 256)])));
  velk_sound_free(b);

  // Formats outside the mixer's range are refused.
  velk_audio_close(rb.state);
  rb.state = nullptr;
  EXPECT_EQ(velk_audio_open_readback(nullptr, 0, 690), nullptr);
  EXPECT_EQ(velk_audio_open_readback(nullptr, 88320, 0), nullptr);
  EXPECT_EQ(velk_audio_open_readback(nullptr, 88320, -5), nullptr);
}

// ---------------------------------------------------------------- the mixer directly

namespace {

// A mono mixer with its own buffers.
struct MonoMixer {
  velk_mixer m{};
  int32_t sums[kFrames];
  uint8_t out[kFrames];
  explicit MonoMixer(int limit) {
    velk_mixer_init(&m, kRate, kFrames, 0, limit);
    m.left_sums = sums;
    m.right_sums = nullptr;
    m.output = out;
  }
};

// The mono volume that gives level l exactly (0xffff * vol >> 26 == l).
int volume_for_level(int l) { return l * 1024 + 1; }

}  // namespace

TEST(AudioMixer, BudgetHearsOnlyTheLoudestAndAdvancesTheRest) {
  for (int limit : {0, 1, 4, 16}) {
    MonoMixer mm(limit);
    std::vector<uint8_t> flat(50, 168);
    std::vector<velk_voice *> voices;
    for (int l = 0; l <= 12; l++) {
      velk_voice *v = velk_mixer_create_sound(&mm.m, 50, flat.data(), 0);
      ASSERT_NE(v, nullptr);
      velk_mixer_set_loop(v, 1);
      velk_mixer_set_pan(v, 0x7fff);  // ignored in mono
      velk_mixer_set_volume(v, volume_for_level(l));
      ASSERT_EQ(v->left.level, l);
      velk_mixer_start(v);
      voices.push_back(v);
    }
    velk_mix_block(&mm.m);
    int sum = 0, heard = 0;
    for (int l = 12; l >= 1 && heard < limit; l--, heard++)
      sum += ref_scale(l, 168);
    for (int n = 0; n < kFrames; n++)
      ASSERT_EQ(mm.out[n], ref_clamp(sum)) << "limit " << limit;
    // Heard or not, every voice moved on by one block.
    for (velk_voice *v : voices) {
      EXPECT_EQ(velk_mixer_position(v), kFrames % 50) << "limit " << limit;
      velk_mixer_free_voice(v);
    }
  }
}

TEST(AudioMixer, ClippingAndTheFullLevelTable) {
  MonoMixer mm(16);
  uint8_t extremes[2] = {0, 255};
  velk_voice *one = velk_mixer_create_sound(&mm.m, 2, extremes, 0);
  velk_mixer_set_loop(one, 1);
  velk_mixer_start(one);
  velk_mix_block(&mm.m);
  // One full voice stays inside -123..122.
  EXPECT_EQ(mm.out[0], 128 - 123);
  EXPECT_EQ(mm.out[1], 128 + 122);
  velk_voice *two = velk_mixer_new_voice(one);
  velk_mixer_set_volume(two, 0x7fff);
  velk_mixer_start(two);  // in step with the first: both at sample 0
  velk_mix_block(&mm.m);
  EXPECT_EQ(mm.out[0], 0);  // -246 clips
  EXPECT_EQ(mm.out[1], 255);  // +244 clips
  // 16-bit output: sums beyond +-126 hold at +-32512, the rest scale by 256.
  int16_t wide[kFrames];
  mm.m.output = wide;
  mm.m.output_16bit = 1;
  velk_mix_block(&mm.m);
  EXPECT_EQ(wide[0], -32512);
  EXPECT_EQ(wide[1], 32512);
  velk_mixer_stop(two);
  velk_mix_block(&mm.m);  // the second voice fades out at its crossing
  velk_mix_block(&mm.m);
  EXPECT_EQ(wide[0], -123 * 256);
  EXPECT_EQ(wide[1], 122 * 256);
  velk_mixer_free_voice(one);
  velk_mixer_free_voice(two);
}

TEST(AudioMixer, WriteKeepsTheLastSamplesAndWraps) {
  MonoMixer mm(16);
  std::vector<uint8_t> zero(10, 0);
  velk_voice *v = velk_mixer_create_sound(&mm.m, 10, zero.data(), 0);
  uint8_t data[25];
  for (int i = 0; i < 25; i++)
    data[i] = (uint8_t)(100 + i);
  struct Case {
    int count, offset;
    uint8_t expect[10];
  } cases[] = {
      // wraps: 8..9 then 0..2
      {5, 8, {102, 103, 104, 0, 0, 0, 0, 0, 100, 101}},
      // longer than the sound: the last 10 of 25 at (3 + 15) mod 10 = 8
      {25, 3, {117, 118, 119, 120, 121, 122, 123, 124, 115, 116}},
      // a negative offset counts back from the end
      {2, -1, {101, 0, 0, 0, 0, 0, 0, 0, 0, 100}},
  };
  for (const Case &c : cases) {
    memset(v->sound->samples, 0, 10);
    EXPECT_EQ(velk_mixer_write(v, c.count, data, c.offset), 1);
    EXPECT_EQ(memcmp(v->sound->samples, c.expect, 10), 0) << c.count << " at " << c.offset;
  }
  EXPECT_EQ(velk_mixer_write(v, 0, data, 0), 0);
  velk_mixer_free_voice(v);
}

TEST(AudioMixer, CreateRefusesWhatItCannotMake) {
  MonoMixer mm(16);
  uint8_t s[4] = {1, 2, 3, 4};
  EXPECT_EQ(velk_mixer_create_sound(&mm.m, 0, s, 0), nullptr);
  EXPECT_EQ(velk_mixer_create_sound(&mm.m, -4, s, 0), nullptr);
  EXPECT_EQ(velk_mixer_create_sound(&mm.m, 4, nullptr, 0), nullptr);
  EXPECT_EQ(velk_mixer_create_sound(&mm.m, 4, s, -22050), nullptr);
  // 4 samples at 10x the output rate resample to nothing.
  EXPECT_EQ(velk_mixer_create_sound(&mm.m, 4, s, kRate * 10), nullptr);
  // Half the output rate doubles every sample.
  velk_voice *v = velk_mixer_create_sound(&mm.m, 4, s, kRate / 2);
  ASSERT_NE(v, nullptr);
  uint8_t doubled[8] = {1, 1, 2, 2, 3, 3, 4, 4};
  EXPECT_EQ(v->sound->length, 8);
  EXPECT_EQ(memcmp(v->sound->samples, doubled, 8), 0);
  velk_mixer_free_voice(v);
}

// ---------------------------------------------------------------- many voices

namespace {

// A frame-by-frame restatement of the mixing rules for whole fields of
// voices: loudness lists newest first, the budget walked from level 31 down
// a left then a right node at a time, zero-crossing tails at the old level,
// nearest-sample stepping with the 31-bit fraction, coarse advances for
// silent nodes and the left side leading the right.
struct ref_voice {
  std::vector<uint8_t> data;
  int64_t rate;
  int level[2];
  bool loop;
  bool linked = false, restart = false;
  int64_t pos = 0;
  uint32_t frac = 0;
  int prev_level[2] = {0, 0};
};

struct ref_field {
  int64_t base;
  int frames, limit;
  std::vector<ref_voice> voices;
  std::vector<int> link_order;  // linked voices, oldest link first

  void start(int i) {
    voices[(size_t)i].restart = true;
    if (!voices[(size_t)i].linked) {
      voices[(size_t)i].linked = true;
      link_order.push_back(i);
    }
  }

  // New levels move a playing voice to the heads of its new lists.
  void set_levels(int i, int left, int right) {
    ref_voice &v = voices[(size_t)i];
    v.level[0] = left;
    v.level[1] = right;
    if (v.linked) {
      link_order.erase(std::find(link_order.begin(), link_order.end(), i));
      link_order.push_back(i);
    }
  }

  // One node over the block from (pos, frac); returns 1 when it ended.
  int mix_node(ref_voice &v, int side, bool audible, std::vector<int32_t> &sums, int64_t &pos, uint32_t &frac) {
    const int64_t len = (int64_t)v.data.size();
    const int64_t step_int = v.rate / base;
    const uint32_t step_frac = (uint32_t)((v.rate % base) * (0x80000000ll / base));
    auto advance = [&] {
      frac += step_frac;
      pos += step_int + (frac >> 31);
      frac &= 0x7fffffffu;
    };
    int b = audible ? v.level[side] : 0, c = v.prev_level[side];
    int done = 0, ended = 0;
    if (c > 0 && (b != c || v.restart)) {
      int top = v.data[(size_t)pos] & 0x80;
      while (done < frames && (v.data[(size_t)pos] & 0x80) == top) {
        sums[(size_t)done++] += ref_scale(c, v.data[(size_t)pos]);
        advance();
        if (pos >= len) {
          pos = 0;
          frac = 0;
          ended = !v.loop;
          break;
        }
      }
    }
    v.prev_level[side] = b;
    if (v.restart) {
      pos = 0;
      frac = 0;
      ended = 0;
    }
    if (ended || done == frames)
      return ended;
    if (b > 0) {
      while (done < frames) {
        sums[(size_t)done++] += ref_scale(b, v.data[(size_t)pos]);
        advance();
        if (pos >= len) {
          if (v.loop) {
            pos %= len;
          } else {
            pos = 0;
            frac = 0;
            return 1;
          }
        }
      }
      return 0;
    }
    pos += (int64_t)(frames - done) * v.rate / base;
    frac = 0;
    if (pos >= len) {
      if (!v.loop) {
        pos = 0;
        return 1;
      }
      pos %= len;
    }
    return 0;
  }

  // One block of interleaved 8-bit output.
  std::vector<uint8_t> block() {
    std::vector<int32_t> sums[2] = {std::vector<int32_t>((size_t)frames), std::vector<int32_t>((size_t)frames)};
    std::vector<int> audible[2] = {std::vector<int>(voices.size()), std::vector<int>(voices.size())};
    int budget = limit;
    for (int level = 31; level >= 0; level--) {
      std::vector<int> lists[2];
      for (size_t k = link_order.size(); k-- > 0;)
        for (int side = 0; side < 2; side++)
          if (voices[(size_t)link_order[k]].level[side] == level)
            lists[side].push_back(link_order[k]);
      for (size_t k = 0; k < lists[0].size() || k < lists[1].size(); k++)
        for (int side = 0; side < 2; side++)
          if (k < lists[side].size()) {
            int heard = budget > 0 && level > 0;
            budget -= heard;
            audible[side][(size_t)lists[side][k]] = heard;
          }
    }
    std::vector<int> still;
    for (int i : link_order) {
      ref_voice &v = voices[(size_t)i];
      int64_t pos[2] = {v.pos, v.pos};
      uint32_t frac[2] = {v.frac, v.frac};
      int ended = 0;
      for (int side = 0; side < 2; side++)
        ended |= mix_node(v, side, audible[side][(size_t)i], sums[side], pos[side], frac[side]);
      v.pos = pos[0];
      v.frac = frac[0];
      v.restart = false;
      if (ended)
        v.linked = false;
      else
        still.push_back(i);
    }
    link_order = still;
    std::vector<uint8_t> out;
    for (int n = 0; n < frames; n++)
      for (int side = 0; side < 2; side++)
        out.push_back(ref_clamp(sums[side][(size_t)n]));
    return out;
  }
};

}  // namespace

// A full field of engines: 160 stereo voices, 320 channel nodes, at every
// kind of step (whole, fractional, below and above one), looping and not,
// panned hard and soft, with voices joining halfway so that the budget
// changes hands and the nodes that lose it fade out at their crossings,
// and volume, pan, rate and restarts changing under way. Blocks of one
// tic, and long blocks too.
TEST(AudioMixer, FullFieldOfVoicesMatchesTheRulesByteForByte) {
  const int rate = 88320, voices = 160, blocks = 8;
  struct {
    int frames, limit;
  } runs[] = {{690, 16}, {690, 100}, {690, 320}, {5000, 320}, {5000, 40}};
  for (auto run : runs) {
    const int frames = run.frames, limit = run.limit;
    SCOPED_TRACE(std::to_string(frames) + " frames, limit " + std::to_string(limit));
    velk_mixer m{};
    std::vector<int32_t> left((size_t)frames), right((size_t)frames);
    std::vector<uint8_t> out((size_t)frames * 2);
    velk_mixer_init(&m, rate, frames, 1, limit);
    m.left_sums = left.data();
    m.right_sums = right.data();
    m.output = out.data();
    ref_field ref{rate, frames, limit, {}, {}};
    std::vector<velk_voice *> made;
    uint32_t seed = 12345;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int i = 0; i < voices; i++) {
      ref_voice r;
      r.data.resize((size_t)(150 + next() % 4000));
      for (uint8_t &s : r.data)
        s = (uint8_t)(128 + (int)(next() % 200) - 100);
      r.rate = i % 10 == 0 ? rate : i % 10 == 1 ? 2 * rate : 9000 + next() % 200000;
      r.loop = i % 7 != 3;
      int volume = (int)(next() % 0x8000);
      int pan = i % 13 == 0 ? -0x8000 : i % 13 == 1 ? 0x7fff : (int)(next() % 0x10000) - 0x8000;
      r.level[0] = ref_left_level(volume, pan);
      r.level[1] = ref_right_level(volume, pan);
      velk_voice *v = velk_mixer_create_sound(&m, (int)r.data.size(), r.data.data(), 0);
      ASSERT_NE(v, nullptr);
      velk_mixer_set_loop(v, r.loop);
      velk_mixer_set_rate(v, (int)r.rate);
      velk_mixer_set_volume(v, volume);
      velk_mixer_set_pan(v, pan);
      ASSERT_EQ(v->left.level, r.level[0]);
      ASSERT_EQ(v->right.level, r.level[1]);
      made.push_back(v);
      ref.voices.push_back(r);
    }
    for (int b = 0; b < blocks; b++) {
      // Three quarters start at once, the rest at the third block.
      for (int i = 0; i < voices; i++)
        if ((b == 0 && i < 120) || (b == 2 && i >= 120)) {
          velk_mixer_start(made[(size_t)i]);
          ref.start(i);
        }
      for (int i = 0; i < voices; i++) {
        velk_voice *v = made[(size_t)i];
        if (b == 3 && i % 8 == 2) {
          int volume = (int)(next() % 0x8000), pan = (int)(next() % 0x10000) - 0x8000;
          velk_mixer_set_volume(v, volume);
          velk_mixer_set_pan(v, pan);
          ref.set_levels(i, ref_left_level(volume, pan), ref_right_level(volume, pan));
        }
        if (b == 4 && i % 9 == 4) {
          // Whole samples from here on, after a fractional start.
          velk_mixer_set_rate(v, rate);
          ref.voices[(size_t)i].rate = rate;
        }
        if (b == 5 && i % 11 == 5) {
          // Playing ones fade out at their crossing first, ended ones too.
          velk_mixer_start(v);
          ref.start(i);
        }
      }
      velk_mix_block(&m);
      std::vector<uint8_t> want = ref.block();
      for (int n = 0; n < 2 * frames; n++)
        ASSERT_EQ(out[(size_t)n], want[(size_t)n]) << "block " << b << " frame " << n / 2 << (n % 2 ? " right" : " left");
      for (int i = 0; i < voices; i++) {
        const ref_voice &r = ref.voices[(size_t)i];
        ASSERT_EQ(velk_mixer_position(made[(size_t)i]), r.linked ? (int)r.pos : 0) << "block " << b << " voice " << i;
      }
    }
    for (velk_voice *v : made)
      velk_mixer_free_voice(v);
  }
}
