// State frames: the byte layout, round trips within each field's
// quantisation, version 4 frames, refusal of bad frames, the height
// reference under erosion, faded bikes pushing nothing, and a bike
// replayed from another's frames.
#include "bike/bike_contacts.h"
#include "bike/bike_frame.h"
#include "bike/bike_presence.h"
#include "bike/bike_setup_rules.h"
#include "bike_fixture.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstring>

namespace {

using fixture::bike_world;

terrain_record frame_ground;  // large: static

class bike_frames : public bike_world {
 protected:
  void SetUp() override {
    bike_world::SetUp();
    ASSERT_EQ(terrain_grid_create(&frame_ground, 4, 2.0f), 1);  // 64 ft a side at height 0
    game_state.terrain = &frame_ground;
  }
  void TearDown() override {
    game_state.terrain = nullptr;
    terrain_grid_free(&frame_ground);
    bike_world::TearDown();
  }
};

// Written from the byte table with extent 64 and height reference 0:
// x 0x400000 -> 16.0000016, y 0x080000 -> 2.0000002, z 0x608000 ->
// 24.1250024; both orientations the identity (w 0xFFFF, parts 0x8000);
// steering 0x90 -> 0.1016398; swingarm 0x80 -> -0.4980392 travel; fork
// 0xC0 -> -0.2470588 travel; rider offset 0x8C00, 0x7A00, 0x9100 ->
// 1.5002678, -0.7497667, 2.1252773; axles 0x40 -> -1.5646363 and 0xC8 ->
// 1.7863960; state 0x73 (gear 3, throttle 7/15); rpm 0x5000 -> 10240.157.
const uint8_t golden[39] = {0x00, 0x00, 0x40, 0x00, 0x00, 0x08, 0x00, 0x80, 0x60, 0xFF, 0xFF, 0x00, 0x80,
                            0x00, 0x80, 0x00, 0x80, 0x90, 0x80, 0xC0, 0x00, 0x8C, 0x00, 0x7A, 0x00, 0x91,
                            0xFF, 0xFF, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x40, 0xC8, 0x73, 0x00, 0x50};

TEST_F(bike_frames, golden_frame_reads_and_packs_back) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  const bike_info *info = bike_info_of(b);
  ASSERT_GT(info->gear_ratios[3], 0);
  ASSERT_EQ(bike_unpack_frame(b, golden, sizeof golden, 5), 1);
  const dReal *p = dBodyGetPosition(b->bodies[BIKE_FRAME]);
  EXPECT_NEAR(p[0], 16.0000016, 1e-5);
  EXPECT_NEAR(p[1], 2.0000002, 1e-5);
  EXPECT_NEAR(p[2], 24.1250024, 1e-5);
  EXPECT_NEAR(dJointGetHingeAngle(b->joints[BIKE_STEERING_HEAD]), 0.1016398, 1e-5);
  EXPECT_NEAR(dJointGetHingeAngle(b->joints[BIKE_SWINGARM_PIVOT]), -0.4980392 * info->swingarm_travel, 1e-5);
  EXPECT_NEAR(dJointGetSliderPosition(b->joints[BIKE_FORK_SLIDER]), -0.2470588 * info->fork_travel, 1e-5);
  EXPECT_NEAR(dJointGetHingeAngle(b->joints[BIKE_FRONT_AXLE]), -1.5646363, 1e-5);
  EXPECT_NEAR(dJointGetHingeAngle(b->joints[BIKE_REAR_AXLE]), 1.7863960, 1e-5);
  const dReal *r = dBodyGetPosition(b->bodies[BIKE_RIDER]);
  EXPECT_NEAR(r[0] - p[0], 1.5002678, 1e-5);
  EXPECT_NEAR(r[1] - p[1], -0.7497667, 1e-5);
  EXPECT_NEAR(r[2] - p[2], 2.1252773, 1e-5);
  EXPECT_EQ(b->gear, 3);
  EXPECT_FLOAT_EQ(b->throttle, 7.0f / 15.0f);
  EXPECT_EQ(b->crash_timer, 0);
  EXPECT_NEAR(b->engine_speed, 10240.157 * 0.10471975511965977, 1e-2);

  bike_state_frame out;
  bike_pack_frame(b, &out);
  for (int i = 0; i < 39; i++)
    EXPECT_EQ(out.bytes[i], golden[i]) << "byte " << i;
}

TEST_F(bike_frames, sizes_and_refusals) {
  EXPECT_EQ(state_frame_size(4), 26);
  EXPECT_EQ(state_frame_size(5), 39);
  EXPECT_EQ(state_frame_size(3), 0);
  EXPECT_EQ(state_frame_size(6), 0);
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  dVector3 before;
  memcpy(before, dBodyGetPosition(b->bodies[BIKE_FRAME]), sizeof before);
  const struct {
    size_t length;
    int32_t version;
  } bad[] = {{39, 4}, {26, 5}, {38, 5}, {39, 6}, {0, 5}, {26, 3}};
  for (const auto &c : bad) {
    EXPECT_EQ(bike_unpack_frame(b, golden, c.length, c.version), 0) << c.length << " " << c.version;
    EXPECT_EQ(bike_apply_frames(b, golden, golden, golden, 1, c.version == 4 || c.version == 5 ? 7 : c.version), 0);
  }
  EXPECT_EQ(std::memcmp(before, dBodyGetPosition(b->bodies[BIKE_FRAME]), sizeof before), 0);
}

// The state byte and the clamped fields of the byte table.
TEST_F(bike_frames, packed_edges) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  const struct {
    int32_t crash_timer;
    uint8_t state;
  } states[] = {{512, 0xF7}, {64, 0x77}, {1, 0x07}, {2000, 0xF7}};
  bike_state_frame f;
  for (const auto &c : states) {
    b->crash_timer = c.crash_timer;
    bike_pack_frame(b, &f);
    EXPECT_EQ(f.bytes[36], c.state) << c.crash_timer;
  }
  b->crash_timer = 0;
  b->gear = 2;
  b->throttle = 0.5f;
  b->dab_blend = 0.25f;
  bike_pack_frame(b, &f);
  EXPECT_EQ(f.bytes[36], 0x7A);  // gear 2, dab bit, floor(7.5) = 7
  b->engine_speed = (float)(40000 * 0.10471975511965977);
  bike_translate(b, -3 - (float)dBodyGetPosition(b->bodies[BIKE_FRAME])[0], 0, 0);
  bike_pack_frame(b, &f);
  EXPECT_EQ(f.bytes[0] | f.bytes[1] << 8 | f.bytes[2] << 16, 0);
  EXPECT_EQ(f.bytes[37] | f.bytes[38] << 8, 65535);
  bike_translate(b, 64 + 3, 0, 0);
  bike_pack_frame(b, &f);
  EXPECT_EQ(f.bytes[0] | f.bytes[1] << 8 | f.bytes[2] << 16, 16777215);
  ASSERT_EQ(bike_unpack_frame(b, f.bytes, 39, 5), 1);
  EXPECT_NEAR(b->engine_speed / 0.10471975511965977, 32768, 0.6);
}

TEST_F(bike_frames, version_4_frame) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  const bike_info *info = bike_info_of(b);
  uint8_t v4[26];
  memcpy(v4, golden, 20);
  v4[20] = 0x80;  // offset fraction 128/255
  v4[21] = 0x40;
  v4[22] = 0xC8;
  v4[23] = 0x73;
  v4[24] = 0x00;
  v4[25] = 0x50;
  ASSERT_EQ(bike_unpack_frame(b, v4, 26, 4), 1);
  // Rider at its rest orientation relative to the frame, moved along the axis.
  const dReal *fr = dBodyGetRotation(b->bodies[BIKE_FRAME]), *rr = dBodyGetRotation(b->bodies[BIKE_RIDER]);
  for (int i = 0; i < 12; i++)
    EXPECT_NEAR(fr[i], rr[i], 1e-9);
  const dReal *p = dBodyGetPosition(b->bodies[BIKE_FRAME]), *r = dBodyGetPosition(b->bodies[BIKE_RIDER]);
  const float *ax = info->rider_offset_axis;
  double n = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
  double off = info->rider_offset_min + (info->rider_offset_max - info->rider_offset_min) * (128.0 / 256 * 1.0039216);
  for (int k = 0; k < 3; k++)
    EXPECT_NEAR(r[k] - p[k], info->rider_position[k] - info->frame_position[k] + ax[k] / n * off, 1e-4);
  EXPECT_NEAR(dJointGetHingeAngle(b->joints[BIKE_REAR_AXLE]), 1.7863960, 1e-5);
  EXPECT_EQ(b->gear, 3);
  EXPECT_NEAR(b->engine_speed, 10240.157 * 0.10471975511965977, 1e-2);
  // Following a version 4 frame: the state byte and engine speed drive the
  // bike, the lean takes its rest value.
  b->lean = 0.5f;
  bike_set_presence(b, 0);
  ASSERT_EQ(bike_apply_frames(b, v4, v4, v4, 1, 4), 1);
  EXPECT_EQ(b->lean, 0.0f);
  EXPECT_FLOAT_EQ(b->throttle, 7.0f / 15.0f);
}

TEST_F(bike_frames, crashed_state_byte) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  uint8_t f[39];
  memcpy(f, golden, 39);
  f[36] = 0xF7;
  ASSERT_EQ(bike_unpack_frame(b, f, 39, 5), 1);
  EXPECT_EQ(b->crash_timer, 15 * 127 / 15 + 1);
  EXPECT_EQ(b->throttle, 0.0f);
  EXPECT_EQ(dJointGetBody(b->joints[BIKE_RIDER_JOINT], 0), nullptr);
  f[36] = 0x73;
  ASSERT_EQ(bike_unpack_frame(b, f, 39, 5), 1);
  EXPECT_EQ(b->crash_timer, 0);
  EXPECT_EQ(dJointGetBody(b->joints[BIKE_RIDER_JOINT], 0), b->bodies[BIKE_RIDER]);
}

TEST_F(bike_frames, rotation_vector) {
  const struct {
    double axis[3], angle;
  } cases[] = {{{0, 0, 1}, 0.3}, {{1, 0, 0}, -0.2}, {{0.6, 0.8, 0}, 1.1}, {{0, 0, 1}, 0}};
  for (const auto &c : cases) {
    dQuaternion a, b, step;
    dQFromAxisAndAngle(a, 0.3, -0.5, 0.2, 0.7);
    dQFromAxisAndAngle(step, c.axis[0], c.axis[1], c.axis[2], c.angle);
    dQMultiply0(b, step, a);  // turned about a world axis
    double w[3];
    quat_rotation_vector(a, b, w);
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(w[k] * tic_seconds, c.axis[k] * c.angle, 1e-6) << c.angle;
  }
}

// Erosion below the loaded minimum widens height_min; a frame packed before
// still unpacks at the same height.
TEST_F(bike_frames, height_reference_survives_erosion) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  frame_ground.height_min_loaded = -2.0f;
  frame_ground.height_min = -2.0f;
  bike_translate(b, 30, 1.0f, 30);
  double y = dBodyGetPosition(b->bodies[BIKE_FRAME])[1];
  bike_state_frame f;
  bike_pack_frame(b, &f);
  terrain_bump(&frame_ground, 20, 20, 6, -9.0f);
  ASSERT_LT(frame_ground.height_min, -4.0f);
  bike_translate(b, 0, 5, 0);
  ASSERT_EQ(bike_unpack_frame(b, f.bytes, 39, 5), 1);
  EXPECT_NEAR(dBodyGetPosition(b->bodies[BIKE_FRAME])[1], y, 1.5 * 64 / 16777216.0);
}

// A simulated bike driven into one faded to 0.1: the faded one's bodies
// stay disabled and where they were after the world step.
TEST_F(bike_frames, faded_bike_is_not_woken) {
  bike_record *a = make("cr125", 0), *b = make("cr125", 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  bike_translate(a, 30, 0.5f, 30);
  bike_translate(b, 30.3f, 0.5f, 29.0f);  // overlapping a's front
  for (int i = 0; i < BIKE_BODY_COUNT; i++)
    dBodySetLinearVel(a->bodies[i], 0, 0, -20);
  bike_set_presence(b, 0.1f);
  dVector3 was[BIKE_BODY_COUNT];
  for (int i = 0; i < BIKE_BODY_COUNT; i++)
    memcpy(was[i], dBodyGetPosition(b->bodies[i]), sizeof(dVector3));
  game_state.current_tic = 10;
  EXPECT_NE(bike_collide_bikes(a, b, 0), 0);
  EXPECT_NE(bike_collide_bikes(b, a, 0), 0);
  dWorldStep(game_state.world, tic_seconds);
  dJointGroupEmpty(game_state.contact_group);
  for (int i = 0; i < BIKE_BODY_COUNT; i++) {
    EXPECT_FALSE(dBodyIsEnabled(b->bodies[i])) << i;
    EXPECT_EQ(std::memcmp(was[i], dBodyGetPosition(b->bodies[i]), sizeof(dReal) * 3), 0) << i;
  }
}

// A bike flying and tumbling, packed every tic and applied to a second bike
// faded to 0 (placed): the second follows within the frames' quantisation.
TEST_F(bike_frames, replay_follows_the_recorded_bike) {
  bike_record *a = make("cr125", 0), *b = make("cr125", 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const bike_info *info = bike_info_of(a);
  bike_translate(a, 20, 30, 20);
  for (int i = 0; i < BIKE_BODY_COUNT; i++) {
    dBodySetLinearVel(a->bodies[i], 6, 4, -5);
    dBodySetAngularVel(a->bodies[i], 0.4, 0.9, -0.3);
  }
  dBodySetAngularVel(a->bodies[BIKE_FRONT_WHEEL], 20, 0.9, -0.3);
  a->engine_speed = 800;
  a->gear = 2;
  a->throttle = 0.6f;
  bike_set_presence(b, 0);
  bike_state_frame prev, cur;
  bike_pack_frame(a, &prev);
  for (int tic = 0; tic < 100; tic++) {
    dWorldStep(game_state.world, tic_seconds);
    dJointGroupEmpty(game_state.contact_group);
    bike_pack_frame(a, &cur);
    ASSERT_EQ(bike_apply_frames(b, cur.bytes, prev.bytes, cur.bytes, 1, 5), 1);
    prev = cur;
    const double pos_tol = 1.5 * 64 / 16777216.0;
    for (int k = 0; k < 3; k++)
      ASSERT_NEAR(dBodyGetPosition(b->bodies[BIKE_FRAME])[k], dBodyGetPosition(a->bodies[BIKE_FRAME])[k], pos_tol);
    const dReal *qa = dBodyGetQuaternion(a->bodies[BIKE_FRAME]), *qb = dBodyGetQuaternion(b->bodies[BIKE_FRAME]);
    for (int k = 0; k < 4; k++)
      ASSERT_NEAR(qb[k], qa[k], 2.0 / 65535 + 1e-6) << tic;
    EXPECT_NEAR(dJointGetHingeAngle(b->joints[BIKE_STEERING_HEAD]),
                dJointGetHingeAngle(a->joints[BIKE_STEERING_HEAD]), 0.0031);
    EXPECT_NEAR(dJointGetHingeAngle(b->joints[BIKE_SWINGARM_PIVOT]),
                dJointGetHingeAngle(a->joints[BIKE_SWINGARM_PIVOT]), info->swingarm_travel / 510 + 1e-6);
    EXPECT_NEAR(dJointGetSliderPosition(b->joints[BIKE_FORK_SLIDER]),
                dJointGetSliderPosition(a->joints[BIKE_FORK_SLIDER]), info->fork_travel / 510 + 1e-6);
    const dReal *ra = dBodyGetPosition(a->bodies[BIKE_RIDER]), *rb = dBodyGetPosition(b->bodies[BIKE_RIDER]);
    const dReal *fa = dBodyGetPosition(a->bodies[BIKE_FRAME]), *fb = dBodyGetPosition(b->bodies[BIKE_FRAME]);
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(rb[k] - fb[k], ra[k] - fa[k], 2.5e-4);
    EXPECT_NEAR(dJointGetHingeAngle(b->joints[BIKE_FRONT_AXLE]), dJointGetHingeAngle(a->joints[BIKE_FRONT_AXLE]),
                M_PI / 255 + 1e-6);
    EXPECT_NEAR(b->engine_speed / 0.10471975511965977, a->engine_speed / 0.10471975511965977, 0.51);
    EXPECT_EQ(b->gear, a->gear);
    for (int i = 0; i < BIKE_BODY_COUNT; i++)
      ASSERT_FALSE(dBodyIsEnabled(b->bodies[i]));
  }
  // Placed from two frames a tic apart, the frame body moves as the first did.
  const dReal *va = dBodyGetLinearVel(a->bodies[BIKE_FRAME]), *vb = dBodyGetLinearVel(b->bodies[BIKE_FRAME]);
  for (int k = 0; k < 3; k++)
    EXPECT_NEAR(vb[k], va[k], 0.3) << k;  // a tic's difference: off by half a tic of gravity at most
}

// A snapshot puts the bike back as it was: at tic 0 the pose alone (the
// velocities stay), later with the velocities that carry the moved bike
// back in one tic; the throttle returns only while the rider rides.
TEST_F(bike_frames, snapshot_puts_the_bike_back) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  bike_rotate(b, 0, 1, 0, 0.4f);
  bike_translate(b, 20, 2, 20);
  b->throttle = 0.75f;
  b->engine_speed = (float)(6000 * 0.10471975511965977);
  bike_snapshot_state snap;
  ASSERT_EQ(bike_snapshot(b, &snap), 1);
  dVector3 at[BIKE_BODY_COUNT];
  dQuaternion turned[BIKE_BODY_COUNT];
  for (int i = 0; i < BIKE_BODY_COUNT; i++) {
    memcpy(at[i], dBodyGetPosition(b->bodies[i]), sizeof at[i]);
    memcpy(turned[i], dBodyGetQuaternion(b->bodies[i]), sizeof turned[i]);
  }
  // Every body moved by (1.5, 0.25, -0.5) and turned 0.1 about world x.
  dVector3 moved[BIKE_BODY_COUNT];
  auto move_away = [&] {
    dQuaternion tilt, q;
    dQFromAxisAndAngle(tilt, 1, 0, 0, 0.1);
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
      dBodyID body = b->bodies[i];
      dBodySetPosition(body, at[i][0] + 1.5, at[i][1] + 0.25, at[i][2] - 0.5);
      dQMultiply0(q, tilt, turned[i]);
      dBodySetQuaternion(body, q);
      dBodySetLinearVel(body, 3, 0, 0);
      dBodySetAngularVel(body, 0, 1, 0);
      memcpy(moved[i], dBodyGetPosition(body), sizeof moved[i]);
    }
    b->throttle = 0;
    b->engine_speed = 0;
  };
  auto expect_pose = [&](const char *when) {
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
      const dReal *p = dBodyGetPosition(b->bodies[i]), *q = dBodyGetQuaternion(b->bodies[i]);
      for (int k = 0; k < 3; k++)
        EXPECT_NEAR(p[k], at[i][k], 2e-5) << when << " body " << i;
      for (int k = 0; k < 4; k++)
        EXPECT_NEAR(q[k], turned[i][k], 1e-6) << when << " body " << i;
    }
    EXPECT_NEAR(b->engine_speed / 0.10471975511965977, 6000, 1e-2) << when;
  };

  game_state.current_tic = 0;
  move_away();
  ASSERT_EQ(bike_restore_snapshot(b, &snap), 1);
  expect_pose("at tic 0");
  EXPECT_FLOAT_EQ(b->throttle, 0.75f);
  for (int i = 0; i < BIKE_BODY_COUNT; i++) {
    EXPECT_EQ(dBodyGetLinearVel(b->bodies[i])[0], 3) << "velocities kept at tic 0";
    EXPECT_EQ(dBodyGetAngularVel(b->bodies[i])[1], 1);
  }

  game_state.current_tic = 40;
  move_away();
  b->crash_timer = 100;
  ASSERT_EQ(bike_restore_snapshot(b, &snap), 1);
  expect_pose("during the race");
  EXPECT_EQ(b->throttle, 0) << "no throttle while crashed";
  for (int i = 0; i < BIKE_BODY_COUNT; i++) {
    const dReal *v = dBodyGetLinearVel(b->bodies[i]), *w = dBodyGetAngularVel(b->bodies[i]);
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(v[k], (at[i][k] - moved[i][k]) * 128, 3e-3) << "body " << i << " axis " << k;
    EXPECT_NEAR(w[0], -0.1 * 128, 1e-3) << "body " << i;
    EXPECT_NEAR(w[1], 0, 1e-3) << "body " << i;
    EXPECT_NEAR(w[2], 0, 1e-3) << "body " << i;
  }
  b->crash_timer = 0;
  game_state.current_tic = 0;

  bike_record bare = {};
  EXPECT_EQ(bike_snapshot(&bare, &snap), 0);
  EXPECT_EQ(bike_restore_snapshot(&bare, &snap), 0);
}

}  // namespace
