// The bikes' side of the engine sound: each frame's inputs carry the
// bike's engine speed, torque, place and motion (and the multiplayer
// client's hiding), and the mix synthesises at the bike's engine speed.
// Headless bikes with the readback output open.
#include "bike_fixture.h"

#include "bike/bike_sound.h"
#include "bike/bike_step.h"
#include "bike/engine_sound.h"
#include "core/app.h"
#include "platform/velk.h"
#include "platform/velk_audio.h"

#include <cmath>
#include <cstring>

namespace {

class BikeSound : public fixture::bike_world {
 protected:
  velk_audio *audio = nullptr;

  void SetUp() override {
    fixture::bike_world::SetUp();
    setenv("VELK_OPTIONS", "[sound-channels:16]", 1);
    velk_options_reset();
    audio = velk_audio_open_readback(nullptr, 44100, 344);
    ASSERT_NE(audio, nullptr);
    app_set_audio(audio);
    memset(engine_sound_inputs, 0, sizeof engine_sound_inputs);
    game_slots_reset();
    bike_rider_hidden_hook = nullptr;
  }
  void TearDown() override {
    bike_rider_hidden_hook = nullptr;
    game_slots_reset();
    engine_sound_shutdown();
    if (audio)
      velk_audio_close(audio);
    app_set_audio(nullptr);
    fixture::bike_world::TearDown();
  }
};

TEST_F(BikeSound, EachFramesInputsCarryTheBikesEngineAndPlace) {
  bike_record *b = make("crf250(2017)", 5);
  ASSERT_NE(b, nullptr);
  game_state.bikes[5] = b;
  dBodyID frame = b->bodies[BIKE_FRAME];
  dBodySetPosition(frame, 100, 20, -300);
  dBodySetLinearVel(frame, 3, -1, -40);
  b->engine_speed = 6000 * 2 * (float)M_PI / 60;
  b->throttle = 0.8f;
  // Stale values in a slot whose bike is gone are cleared.
  engine_sound_inputs[9].present = 1;
  engine_sound_inputs[9].rpm = 1234;
  bike_sound_inputs_update();
  const engine_sound_slot_input &in = engine_sound_inputs[5];
  EXPECT_EQ(in.present, 1);
  EXPECT_NEAR(in.rpm, 6000, 0.01f);
  EXPECT_EQ(in.rpm, bike_rpm(b));
  EXPECT_EQ(in.torque, bike_engine_torque(b));
  EXPECT_GT(in.torque, 5) << "a four-stroke at 6000 rpm and 80% throttle pulls";
  const float position[3] = {100, 20, -300}, velocity[3] = {3, -1, -40};
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(in.position[k], position[k]);
    EXPECT_EQ(in.velocity[k], velocity[k]);
  }
  EXPECT_EQ(in.hidden, 0);
  for (int slot = 0; slot < ENGINE_SOUND_SLOTS; slot++) {
    if (slot != 5) {
      EXPECT_EQ(engine_sound_inputs[slot].present, 0) << slot;
    }
  }
  EXPECT_EQ(engine_sound_inputs[9].rpm, 0);

  // The client hides the rider: still present (still synthesised), hidden.
  bike_rider_hidden_hook = [](int32_t slot) { return slot == 5 ? 1 : 0; };
  bike_sound_inputs_update();
  EXPECT_EQ(in.present, 1);
  EXPECT_EQ(in.hidden, 1);
}

TEST_F(BikeSound, TheMixSynthesisesAtTheBikesEngineSpeed) {
  bike_record *b = make("cr125", 0);
  ASSERT_NE(b, nullptr);
  game_state.bikes[0] = b;
  viewed_slot = 0;
  engine_sound &es = engine_sounds[0];
  engine_sound_setup(&es, bike_class(b), nullptr);
  ASSERT_NE(es.voice, nullptr);
  struct {
    float rpm;
  } steps[] = {{3000}, {9500}, {12000}};
  for (auto &s : steps) {
    b->engine_speed = s.rpm * 2 * (float)M_PI / 60;
    bike_sound_inputs_update();
    int32_t before = es.write_pos;
    engine_sound_mix(1);
    for (int i = 0; i < 2; i++)
      ASSERT_NE(velk_audio_render_block(audio), nullptr);
    EXPECT_NE(es.write_pos, before) << "samples were made";
    EXPECT_NEAR(es.prev_rpm, s.rpm, 0.01f);
    // A two-stroke fires once a revolution; the class's sound varies the
    // speed of single cycles by a few percent.
    EXPECT_NEAR(es.cycle_rate, s.rpm / 60, 0.1f * s.rpm / 60) << s.rpm;
  }
}

}  // namespace
