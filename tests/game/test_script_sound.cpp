// The script's sound natives over the readback output: only "@" names are
// added, the numbers reach the sound object, and an index out of the int
// range reaches none (it must not wrap round to sound 0).
#include "bike/sound_objects.h"
#include "core/app.h"
#include "game/script_fixture.h"
#include "platform/velk_audio.h"

namespace {

class ScriptSound : public ScriptLoad {
 protected:
  velk_audio *audio = nullptr;
  void SetUp() override {
    ScriptLoad::SetUp();
    setenv("VELK_OPTIONS", "[sound-channels:16]", 1);
    velk_options_reset();
    audio = velk_audio_open_readback(nullptr, 88320, 690);
    ASSERT_NE(audio, nullptr);
    app_set_audio(audio);
    // Four 16-bit samples.
    fixture::write_file(dir.user + "track/bell.raw", std::string("\x02\x01\xff\xff\x00\x7f\x00\x80", 8));
  }
  void TearDown() override {
    sound_objects_clear();
    app_set_audio(nullptr);
    if (audio)
      velk_audio_close(audio);
    ScriptLoad::TearDown();
  }
};

}  // namespace

TEST_F(ScriptSound, NativesReachTheSoundObjects) {
  std::string full = dir.user + "track/bell.raw";
  ASSERT_EQ(load("var bell = qz.add_sound('@track/bell.raw');\n"
                 "var refused = [qz.add_sound('" + full + "'), qz.add_sound('@track/../track/bell.raw'),"
                 " qz.add_sound('@track/none.raw'), qz.add_sound(), qz.add_sound('@c:bell.raw')];\n"),
            1);
  EXPECT_EQ(number("bell"), 0);
  EXPECT_EQ(text("refused.join(',')"), "-1,-1,-1,-1,-1");
  EXPECT_EQ(sound_object_count, 1);
  const number_case cases[] = {
      {"qz.set_sound_vol(bell, 0.5)", 1},
      {"qz.set_sound_freq(bell + 0.9, 22050)", 1},
      {"qz.set_sound_pos(bell, 1, 2, 3)", 1},
      {"qz.set_sound_vel(bell, 4, 5)", 1},  // a missing number is 0
      {"qz.set_sound_loop(bell, 7)", 1},
      {"qz.start_sound(bell)", 1},
      {"qz.stop_sound(bell)", 1},
      {"qz.set_sound_vol(4294967296, 0.25)", 0},  // no wrap round to sound 0
      {"qz.set_sound_freq(-1, 1)", 0},
      {"qz.start_sound(1)", 0},
      {"qz.set_sound_pos('bell', 9, 9, 9)", 1},  // a string reads 0: sound 0
  };
  for (const number_case &c : cases)
    EXPECT_EQ(number(c.expression), c.value) << c.expression;
  const sound_object &o = sound_objects[0];
  EXPECT_EQ(o.volume, 0.5f);
  EXPECT_EQ(o.frequency, 22050.0f);
  EXPECT_EQ(o.position[0], 9.0f);
  EXPECT_EQ(o.velocity[0], 4.0f);
  EXPECT_EQ(o.velocity[2], 0.0f);
}
