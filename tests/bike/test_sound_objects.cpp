// Script sound objects through the readback output: the index rule of every
// operation, a file added twice read once with independent voices, the
// limit of 4096, the 16-bit to 8-bit conversion, and the listener's rate,
// volume and pan each frame.
#include "state/settings.h"
#include "platform/audio_mixer.h"
#include "sound_fixture.h"

#include <unistd.h>

using sound_fixture::s16le;
using sound_fixture::SoundTest;

namespace {

// Shows the mixer's side of an object, so tests can check what really reached the voice and not
// just the stored settings. The index must be one that sound_add returned.
const velk_voice *voice_of(int index) { return (const velk_voice *)sound_objects[index].voice; }

class SoundObjects : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this check
    // the setup would carry on with a broken fixture.
    if (HasFatalFailure())
      return;
    open_audio(88320);
    // Four samples and an odd last byte.
    write_data("bell.raw", s16le({0x0102, -1, 0x7f00, -0x8000}) + "\x55");
  }
};

// Gives the operations one signature by fixing their other arguments. The lambdas capture nothing,
// which lets them convert to plain function pointers.
struct index_op {
  const char *name;
  int (*call)(int index);
};

TEST_F(SoundObjects, EveryOperationChecksItsIndex) {
  const index_op ops[] = {
      {"start", [](int i) { return sound_start(i); }},
      {"stop", [](int i) { return sound_stop(i); }},
      {"loop", [](int i) { return sound_set_loop(i, 7); }},
      {"freq", [](int i) { return sound_set_freq(i, 22050); }},
      {"vol", [](int i) { return sound_set_vol(i, 0.5f); }},
      {"pos", [](int i) { return sound_set_pos(i, 1, 2, 3); }},
      {"vel", [](int i) { return sound_set_vel(i, 4, 5, 6); }},
  };
  ASSERT_EQ(sound_add("@bell.raw"), 0);
  ASSERT_EQ(sound_add("@bell.raw"), 1);
  // Nothing may change through a bad index: not even the objects beside it.
  sound_object before[2];
  memcpy(before, sound_objects, sizeof before);
  // The voice is copied by value because comparing the objects' bytes covers the voice pointer but
  // not what it points to.
  const velk_voice voice_before = *voice_of(1);
  // With two objects, 2 is the first index past the end. The last value is the smallest int,
  // written as a subtraction because 2147483648 itself does not fit an int.
  for (const index_op &op : ops)
    for (int bad : {-1, 2, 3, 4096, -2147483647 - 1}) {
      EXPECT_EQ(op.call(bad), 0) << op.name << " " << bad;
      EXPECT_EQ(memcmp(before, sound_objects, sizeof before), 0) << op.name << " " << bad;
    }
  EXPECT_EQ(voice_of(1)->linked, voice_before.linked);
  EXPECT_EQ(voice_of(1)->loop, voice_before.loop);
  // The last good index answers 1 and takes the change.
  for (const index_op &op : ops)
    EXPECT_EQ(op.call(1), 1) << op.name;
  const sound_object &o = sound_objects[1];
  EXPECT_EQ(o.frequency, 22050);
  EXPECT_EQ(o.volume, 0.5f);
  EXPECT_EQ(o.position[2], 3);
  EXPECT_EQ(o.velocity[0], 4);
  EXPECT_EQ(voice_of(1)->loop, 1);  // 7 taken as 1
  // Object 0 was never addressed with a good index, so its volume must still be the initial 0.
  EXPECT_EQ(sound_objects[0].volume, 0);
}

TEST_F(SoundObjects, NewObjectIsSilentStoppedAndAtRest) {
  int i = sound_add("@bell.raw");
  ASSERT_EQ(i, 0);
  const sound_object &o = sound_objects[i];
  EXPECT_STREQ(o.name, "@bell.raw");
  EXPECT_EQ(o.frequency, 0);
  EXPECT_EQ(o.volume, 0);
  EXPECT_EQ(o.position[0] + o.position[1] + o.position[2] + o.velocity[0] + o.velocity[1] + o.velocity[2], 0);
  const velk_voice *v = voice_of(i);
  EXPECT_EQ(v->volume, 0);
  EXPECT_EQ(v->loop, 0);
  EXPECT_EQ(v->linked, 0);
  // 16-bit samples as their high byte + 128; the odd last byte dropped.
  ASSERT_EQ(v->sound->length, 4);
  // 0x0102 has high byte 1, giving 129 or 0x81. -1 has high byte -1, giving 127, and the two
  // extremes land on 255 and 0.
  const uint8_t expected[4] = {0x81, 0x7f, 0xff, 0x00};
  for (int k = 0; k < 4; k++)
    EXPECT_EQ(v->sound->samples[k], expected[k]) << k;
  // Started but never given a volume, frequency or place: nothing heard.
  sound_start(i);
  // Settings reach the voice in the mix call, so it has to run before the voice's rate and volume
  // are read.
  engine_sound_mix(1);
  EXPECT_EQ(voice_of(i)->volume, 0);
  EXPECT_EQ(voice_of(i)->rate, 100);  // frequency 0: the lowest rate
  for (int b = 0; b < 8; b++) {
    const uint8_t *block = velk_audio_render_block(audio);
    // 128 is the zero level of unsigned 8-bit sound, and a block holds two bytes per frame, one
    // for each channel.
    for (int k = 0; k < 2 * frames; k++)
      ASSERT_EQ(block[k], 128) << b << " " << k;
  }
}

TEST_F(SoundObjects, SameFileReadOnceAndPlayedIndependently) {
  ASSERT_EQ(sound_add("@bell.raw"), 0);
  // The file is gone: the second object can only come from the first.
  ASSERT_EQ(unlink((data + "bell.raw").c_str()), 0);
  ASSERT_EQ(sound_add("@bell.raw"), 1);
  EXPECT_EQ(voice_of(1)->sound, voice_of(0)->sound);
  EXPECT_EQ(voice_of(0)->sound->refs, 2);
  // This compares addresses: both objects point to the same stored name.
  EXPECT_EQ(sound_objects[1].name, sound_objects[0].name);
  EXPECT_EQ(sound_add("@other.raw"), -1);  // a file never added is read, and is missing
  // The failed add must not use up an index.
  EXPECT_EQ(sound_object_count, 2);
  EXPECT_EQ(sound_start(1), 1);
  EXPECT_EQ(voice_of(1)->linked, 1);
  EXPECT_EQ(voice_of(0)->linked, 0);
  EXPECT_EQ(sound_set_loop(0, 1), 1);
  EXPECT_EQ(voice_of(0)->loop, 1);
  EXPECT_EQ(voice_of(1)->loop, 0);
}

TEST_F(SoundObjects, RefusedAdds) {
  write_data("empty.raw", "");
  write_data("one-byte.raw", "\x01");
  // The list covers files without one whole sample, a missing file, and names refused for their
  // form even where bell.raw itself exists.
  for (const char *name : {"@empty.raw", "@one-byte.raw", "@missing.raw", "bell.raw", "@../data/bell.raw",
                           "@/bell.raw", "@c:bell.raw"})
    EXPECT_EQ(sound_add(name), -1) << name;
  EXPECT_EQ(sound_object_count, 0);
  close_audio();
  EXPECT_EQ(sound_add("@bell.raw"), -1);  // no output open
  EXPECT_EQ(sound_object_count, 0);
}

TEST_F(SoundObjects, The4097thAddIsRefused) {
  write_data("other.raw", s16le({100, 200}));
  // The limit counts objects, not files, so one file added again and again fills all places but
  // the last.
  for (int i = 0; i < SOUND_OBJECT_MAX - 1; i++)
    ASSERT_EQ(sound_add("@bell.raw"), i);
  ASSERT_EQ(sound_add("@other.raw"), SOUND_OBJECT_MAX - 1);
  EXPECT_EQ(sound_add("@bell.raw"), -1);
  // Both files are already loaded here, so the refusals can come from the limit alone.
  EXPECT_EQ(sound_add("@other.raw"), -1);
  EXPECT_EQ(sound_object_count, SOUND_OBJECT_MAX);
  // The refused add of the same file must not leave an extra reference behind.
  EXPECT_EQ(voice_of(0)->sound->refs, SOUND_OBJECT_MAX - 1);
  sound_objects_clear();
  EXPECT_EQ(sound_object_count, 0);
  EXPECT_EQ(sound_add("@bell.raw"), 0);
}

// One object setup with the voice values expected after a mix. The competitor setting runs to 10
// for full volume, and factor is the argument of engine_sound_mix.
struct listener_case {
  const char *what;
  float position[3], velocity[3];
  float frequency, volume;
  double comp_setting;
  float factor;
  int rate, voice_volume, pan;
};

TEST_F(SoundObjects, ListenerSetsRateVolumeAndPan) {
  // About 1140.6 feet per second, the speed of sound. Closing at 100 raises 22050 to 22050 / (1 -
  // 100 / 1140.6), about 24168.
  const float c = 1 / 0.0008767085f;
  // The expected volumes fit a gain of 48 / (47 + distance): 1 at distance 1, 0.5 at 49, and 48 /
  // 52 at distance 5, where 32767 becomes 30246. Pan is the sideways share of the distance, 3 / 5
  // of 32767 = 19660. Volume 5 at 49 feet is clamped after the distance gain, since 2.5 still
  // exceeds full volume.
  const listener_case cases[] = {
      {"near, full", {0, 0, -1}, {0, 0, 0}, 22050, 1, 10, 1, 22050, 32767, 0},
      {"competitor volume 8", {0, 0, -1}, {0, 0, 0}, 22050, 1, 8, 1, 22050, 26213, 0},
      {"49 feet", {0, 0, -49}, {0, 0, 0}, 22050, 1, 10, 1, 22050, 16383, 0},
      {"volume above 1 clamps", {0, 0, -49}, {0, 0, 0}, 22050, 5, 10, 1, 22050, 32767, 0},
      {"negative volume", {0, 0, -1}, {0, 0, 0}, 22050, -1, 10, 1, 22050, 0, 0},
      {"menu", {0, 0, -1}, {0, 0, 0}, 22050, 1, 10, 0.25f, 22050, 8191, 0},
      {"on the right", {3, 0, -4}, {0, 0, 0}, 22050, 1, 10, 1, 22050, 30246, 19660},
      {"closing at 100", {0, 0, -10}, {0, 0, 100}, 22050, 1, 10, 1, (int)(22050 / (1 - 100 / c)), 27593, 0},
      {"below the lowest rate", {0, 0, -1}, {0, 0, 0}, 50, 1, 10, 1, 100, 32767, 0},
      {"above the highest rate", {0, 0, -1}, {0, 0, 0}, 3e6f, 1, 10, 1, 1000000, 32767, 0},
      {"no number", {0, 0, -1}, {0, 0, 0}, NAN, 1, 10, 1, 100, 32767, 0},
  };
  ASSERT_EQ(sound_add("@bell.raw"), 0);
  for (const listener_case &k : cases) {
    // The same object is used throughout, so each case sets everything again and nothing carries
    // over from the one before.
    sound_set_pos(0, k.position[0], k.position[1], k.position[2]);
    sound_set_vel(0, k.velocity[0], k.velocity[1], k.velocity[2]);
    sound_set_freq(0, k.frequency);
    sound_set_vol(0, k.volume);
    setting_comp_volume.value = k.comp_setting;
    engine_sound_mix(k.factor);
    // A tolerance of 1 accepts either rounding or truncation to a whole number.
    EXPECT_NEAR(voice_of(0)->rate, k.rate, 1) << k.what;
    EXPECT_NEAR(voice_of(0)->volume, k.voice_volume, 1) << k.what;
    EXPECT_NEAR(voice_of(0)->pan, k.pan, 1) << k.what;
  }
}

}  // namespace
