// State frames from a demo or the network (versions 4 and 5) applied to a
// bike not simulated here, then one tic of its wheel effects and one world
// step. Whatever the bytes, nothing non-finite reaches ODE (positions,
// orientations, velocities, gathered forces and torques of all seven
// bodies, the joint angles), the controls stay within their ranges, a bike
// at presence 0.25 or less keeps its bodies disabled through the step, and
// the dirt and wheel marks it makes are finite. A frame of the wrong
// length is refused and moves nothing.
//
// Input: byte 0 picks the version (bit 0: 4 or 5) and the presence (bits
// 1-3); byte 1 is the tics between the previous and the next frame (signed);
// then the current, previous and next frames. A shorter input is one frame
// of whatever length is left, handed to bike_unpack_frame alone.
#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_dirt.h"
#include "bike/bike_frame.h"
#include "bike/bike_presence.h"
#include "bike/bike_tires.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "fuzz/fuzz_world.h"
#include "state/game_state.h"
#include "bike/roost_pool.h"
#include "state/run_options.h"
#include "terrain/terrain.h"

#include <ode/ode.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

terrain_record ground;  // large: static
bike_record *bike;

const float presences[8] = {0.0f, 0.1f, 0.25f, 0.26f, 0.5f, 0.6f, 0.75f, 1.0f};

void require(bool ok, int line = __builtin_LINE()) {
  if (ok)
    return;
  fprintf(stderr, "check failed at line %d\n", line);
  abort();
}

void require_finite(const dReal *v, int n, int line = __builtin_LINE()) {
  for (int i = 0; i < n; i++)
    require(std::isfinite(v[i]), line);
}

void require_finite_f(const float *v, int n, int line = __builtin_LINE()) {
  for (int i = 0; i < n; i++)
    require(std::isfinite(v[i]), line);
}

void require_bodies_finite(int line = __builtin_LINE()) {
  for (int i = 0; i < BIKE_BODY_COUNT; i++) {
    dBodyID b = bike->bodies[i];
    require_finite(dBodyGetPosition(b), 3, line);
    require_finite(dBodyGetQuaternion(b), 4, line);
    require_finite(dBodyGetLinearVel(b), 3, line);
    require_finite(dBodyGetAngularVel(b), 3, line);
    require_finite(dBodyGetForce(b), 3, line);
    require_finite(dBodyGetTorque(b), 3, line);
  }
  const dJointID *j = bike->joints;
  const dReal angles[5] = {dJointGetHingeAngle(j[BIKE_FRONT_AXLE]), dJointGetHingeAngle(j[BIKE_REAR_AXLE]),
                           dJointGetHingeAngle(j[BIKE_STEERING_HEAD]), dJointGetSliderPosition(j[BIKE_FORK_SLIDER]),
                           dJointGetHingeAngle(j[BIKE_SWINGARM_PIVOT])};
  require_finite(angles, 5, line);
}

void require_controls_in_range() {
  const bike_record &b = *bike;
  require(b.throttle >= 0 && b.throttle <= 1);
  require(b.gear >= 0 && b.gear <= 5);
  require(b.steering >= -1 && b.steering <= 1);
  require(b.lean >= -1 && b.lean <= 1);
  require(b.dab >= 0 && b.dab <= 1);
  require(b.dab_blend >= 0 && b.dab_blend <= 1);
  require(b.engine_speed >= 0 && b.engine_speed <= 32768 * 0.10471975511965977 + 1e-3);
  require(b.crash_timer >= 0 && b.crash_timer <= 128);
  require_finite_f(b.left_foot, 3);
  require_finite_f(b.right_foot, 3);
  require_finite_f(b.left_foot_velocity, 3);
  require_finite_f(b.right_foot_velocity, 3);
}

// Dirt and a splash on every tile, tread marks on tile 0.
void ground_materials() {
  ground.tile_count = 1;
  ground.settings.treadmark_limit = 4096;
  roost_type dirt = {};
  dirt.roost_kind = ROOST_DIRT;
  dirt.count = 2.5f;
  dirt.slow_angle = 0.1f, dirt.fast_angle = 1.2f, dirt.fast_speed = 40;
  dirt.vscale = 1, dirt.randomize = 3;
  roost_type mud = dirt;
  mud.roost_kind = ROOST_SPLASH;
  ground.roost_types[0][0] = dirt;
  ground.roost_types[0][1] = mud;
  treadmark_type m = {};
  m.size = 0.5f, m.aspect = 1, m.spacing = 0.5f, m.front = -1, m.tread_valid = 1;
  ground.treadmark_types[0][0] = m;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_world::start("state_frames");
  // A 64-ft field with a mound, its height reference below the flat part.
  if (!terrain_grid_create(&ground, 4, 2.0f))
    abort();
  terrain_bump(&ground, 30, 34, 10, 3.0f);
  ground.height_min_loaded = -2.0f;
  ground_materials();
  game_state.terrain = &ground;
  bike = bike_create("cr125", 0, 0, "1", nullptr, nullptr, nullptr, nullptr);
  if (!bike)
    abort();  // the game data's part shapes are missing
  run_options.roost_frequency = 1000;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!bike)
    LLVMFuzzerInitialize(nullptr, nullptr);
  if (size < 2)
    return 0;
  int32_t version = data[0] & 1 ? 5 : 4;
  float presence = presences[(data[0] >> 1) & 7];
  int32_t tics = (int8_t)data[1];
  size_t fs = (size_t)state_frame_size(version);
  const uint8_t *frames = data + 2;
  size_t left = size - 2;

  game_state.current_tic++;
  bike_reset(bike);
  bike_translate(bike, 32, 3, 30);
  bike_set_presence(bike, presence);
  roost_reset();

  if (left < 3 * fs) {
    // One frame alone: the right length is taken, any other refused
    // without moving a body.
    dVector3 was;
    memcpy(was, dBodyGetPosition(bike->bodies[BIKE_FRAME]), sizeof was);
    int ok = bike_unpack_frame(bike, frames, left, version);
    require(ok == (left == fs));
    if (!ok)
      require(memcmp(was, dBodyGetPosition(bike->bodies[BIKE_FRAME]), sizeof(dReal) * 3) == 0);
    require_bodies_finite();
    require_controls_in_range();
    return 0;
  }
  require(bike_apply_frames(bike, frames, frames + fs, frames + 2 * fs, tics, version) == 1);
  require_bodies_finite();
  require_controls_in_range();

  // The race tic's order: contacts, the wheel effects, the step.
  if (presence > bike_presence_limit)
    bike_collide(bike);
  bike_emit_dirt(bike);
  bike_wheel_marks(bike);
  float v[3];
  typedef int (*vector_query)(bike_record *, float *);
  const vector_query queries[] = {bike_front_contact_position, bike_front_contact_slip, bike_front_contact_velocity,
                                  bike_rear_contact_position,  bike_rear_contact_slip,  bike_rear_contact_velocity};
  for (vector_query q : queries)
    if (q(bike, v))
      require_finite_f(v, 3);
  require(std::isfinite(bike_front_contact_depth(bike)) && std::isfinite(bike_rear_contact_depth(bike)));
  for (const roost_particle *p = game_state.roost_live; p; p = p->next) {
    require_finite_f(p->position, 3);
    require_finite_f(p->velocity, 3);
  }
  require_finite_f(bike->front_mark, 3);
  require_finite_f(bike->rear_mark, 3);

  dWorldStep(game_state.world, tic_seconds);
  dJointGroupEmpty(game_state.contact_group);
  require_bodies_finite();
  if (presence <= bike_presence_limit)
    for (int i = 0; i < BIKE_BODY_COUNT; i++)
      require(!dBodyIsEnabled(bike->bodies[i]));
  return 0;
}
