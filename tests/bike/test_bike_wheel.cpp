// What the wheels do to the world: the contact queries, the dirt thrown by
// the tyres (particle caps, random-number use, splash and spray
// directions), the wheel marks across a jump and the tyre log.
#include "bike/bike_contacts.h"
#include "bike/bike_dirt.h"
#include "bike/bike_presence.h"
#include "bike/bike_tires.h"
#include "bike_fixture.h"
#include "core/mt19937.h"
#include "bike/roost_pool.h"
#include "state/run_options.h"
#include "state/wheel_log.h"
#include "terrain/terrain.h"
#include "terrain/terrain_decal.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fixture::bike_world;

terrain_record wheel_ground;  // large: static

roost_type dirt_type(float count) {
  roost_type t = {};
  t.roost_kind = ROOST_DIRT;
  t.count = count;
  t.slip_threshold = 0;
  t.slow_angle = 0.1f;
  t.fast_angle = 1.5f;
  t.slow_speed = 0;
  t.fast_speed = 10;
  t.size = 0.2f;
  t.vscale = 1;
  return t;
}

roost_type splash_type(float count) {
  roost_type t = dirt_type(count);
  t.roost_kind = ROOST_SPLASH;
  t.slip_threshold = 1e6f;  // splashes have none: it must be ignored
  return t;
}

class wheels : public bike_world {
 protected:
  void SetUp() override {
    bike_world::SetUp();
    ASSERT_EQ(terrain_grid_create(&wheel_ground, 4, 2.0f), 1);  // 64 ft a side at height 0
    wheel_ground.tile_count = 1;
    wheel_ground.settings.treadmark_limit = 100000;
    game_state.terrain = &wheel_ground;
    game_state.current_tic = 100;
    run_options_reset();
    roost_reset();
  }
  void TearDown() override {
    game_state.terrain = nullptr;
    terrain_grid_free(&wheel_ground);
    memset(wheel_ground.roost_types, 0, sizeof wheel_ground.roost_types);
    memset(wheel_ground.treadmark_types, 0, sizeof wheel_ground.treadmark_types);
    arr_free(&wheel_log);
    arr_free(&wheel_log_keys);
    wheel_log_mask = 0;
    bike_world::TearDown();
  }
  static std::vector<const roost_particle *> live() {
    std::vector<const roost_particle *> out;
    for (const roost_particle *p = game_state.roost_live; p; p = p->next)
      out.push_back(p);
    return out;
  }
  // The wheel touching flat ground right under its hub, its body moving
  // and spinning as given; the contact's point velocity follows from them.
  static void touch(bike_wheel_contact *w, const double v[3], const double omega[3]) {
    dBodySetLinearVel(w->body, v[0], v[1], v[2]);
    dBodySetAngularVel(w->body, omega[0], omega[1], omega[2]);
    const dReal *h = dBodyGetPosition(w->body);
    float r = w->major_radius + w->minor_radius;
    w->point[0] = (float)h[0], w->point[1] = (float)h[1] - r, w->point[2] = (float)h[2];
    w->normal[0] = 0, w->normal[1] = 1, w->normal[2] = 0;
    w->depth = 0.05f;
    dVector3 pv;
    dBodyGetPointVel(w->body, w->point[0], w->point[1], w->point[2], pv);
    for (int k = 0; k < 3; k++)
      w->point_velocity[k] = (float)pv[k];
  }
  // The next n outputs of the stream as it stands, then the stream put
  // back where it was for a seed (draws counted from the seed).
  static uint32_t output_after(uint32_t seed, int draws) {
    mt_seed(seed);
    for (int i = 0; i < draws; i++)
      mt_next();
    return mt_next();
  }
};

// Roost frequency 250: each roost type of each wheel throws 2 or 3
// particles a tic (count 5 is never the limit), 3 in half the tics.
TEST_F(wheels, frequency_250_throws_two_or_three_per_type) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  wheel_ground.roost_types[0][0] = dirt_type(5);
  wheel_ground.roost_types[0][1] = splash_type(5);
  run_options.roost_frequency = 250;
  const double v[3] = {0, 0, -12}, spin[3] = {-60, 0, 0};
  touch(&b->front_contact, v, spin);
  touch(&b->rear_contact, v, spin);
  mt_seed(5489);
  int threes = 0;
  const int tics = 10000;
  for (int tic = 0; tic < tics; tic++) {
    game_state.current_tic = tic;
    roost_reset();
    bike_emit_dirt(b);
    int per_type[2] = {0, 0};
    for (const roost_particle *p : live())
      per_type[p->type == &wheel_ground.roost_types[0][1]]++;
    ASSERT_EQ(per_type[0], per_type[1]) << tic;
    ASSERT_TRUE(per_type[0] == 4 || per_type[0] == 6) << tic << ": " << per_type[0];  // two wheels
    threes += per_type[0] == 6;
  }
  // Binomial(10000, 0.5): 4.5 standard deviations either side.
  EXPECT_NEAR(threes, tics / 2, 225);
}

// A fractional count: count 0.3 gives one particle in about 30 % of the
// tics, count 1.5 one or two; the cap still rules.
TEST_F(wheels, fractional_counts) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  const double v[3] = {0, 0, -12}, spin[3] = {-60, 0, 0};
  touch(&b->rear_contact, v, spin);
  struct count_case {
    float count;
    int32_t cap;
    double mean;  // particles per tic
  } cases[] = {{0.3f, 10, 0.3}, {1.5f, 10, 1.5}, {1.5f, 1, 1.0}, {-2.0f, 10, 0}, {NAN, 10, 0}};
  for (const count_case &c : cases) {
    SCOPED_TRACE(c.count);
    wheel_ground.roost_types[0][0] = dirt_type(c.count);
    mt_seed(11);
    int total = 0;
    for (int tic = 0; tic < 4000; tic++) {
      roost_reset();
      bike_emit_dirt_wheel(&b->rear_contact, c.cap, (float)(2 * M_PI));
      total += (int)live().size();
    }
    EXPECT_NEAR(total / 4000.0, c.mean, 0.035);
  }
}

// Frequency 0 throws nothing and draws no random number (computer riders
// replay the same race whatever the setting); nor does a bike placed from
// frames probe the ground for it.
TEST_F(wheels, frequency_0_leaves_the_stream_alone) {
  bike_record *b = make("cr125", 0);
  ASSERT_NE(b, nullptr);
  wheel_ground.roost_types[0][0] = dirt_type(5);
  const double v[3] = {0, 0, -12}, spin[3] = {-60, 0, 0};
  touch(&b->front_contact, v, spin);
  touch(&b->rear_contact, v, spin);
  b->simulated = 0;
  b->contact_refresh_tic = -1;
  run_options.roost_frequency = 0;
  mt_seed(77);
  for (int i = 0; i < 50; i++)
    bike_emit_dirt(b);
  uint32_t next = mt_next();
  EXPECT_EQ(next, output_after(77, 0));
  EXPECT_TRUE(live().empty());
  EXPECT_EQ(b->contact_refresh_tic, -1);
  // Frequency 300 has no fraction, yet the cap's draw is made all the same
  // (the stream's count does not depend on the setting's last two digits):
  // the cap is 3, and one tic of one dirt type on two wheels draws 1 + 2 x
  // (1 + 3 x 4).
  run_options.roost_frequency = 300;
  b->simulated = 1;
  mt_seed(77);
  bike_emit_dirt(b);
  EXPECT_EQ(live().size(), 6u);
  next = mt_next();
  EXPECT_EQ(next, output_after(77, 27));
}

// A splash needs motion along the ground for its direction; without it no
// particle is made (and none with a non-finite value), only the count
// draw. Moving, the mud goes up and to both sides, no faster than the
// wheel moves along the ground.
TEST_F(wheels, splash_directions) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  wheel_ground.roost_types[0][0] = splash_type(3);
  bike_wheel_contact *w = &b->rear_contact;
  struct still_case {
    const char *name;
    double v[3];
  } still[] = {{"at rest", {0, 0, 0}}, {"along the normal", {0, -7, 0}}};
  for (const still_case &c : still) {
    SCOPED_TRACE(c.name);
    const double spin[3] = {-40, 0, 0};
    touch(w, c.v, spin);
    roost_reset();
    mt_seed(9);
    bike_emit_dirt_wheel(w, 3, (float)(2 * M_PI));
    EXPECT_TRUE(live().empty());
    uint32_t next = mt_next();
    EXPECT_EQ(next, output_after(9, 1));
  }
  wheel_ground.roost_types[0][0].randomize = 0;
  const double v[3] = {3, -1, -4}, spin[3] = {0, 0, 0};
  touch(w, v, spin);
  int left = 0, right = 0;
  for (int tic = 0; tic < 4; tic++) {
    game_state.current_tic = tic;
    roost_reset();
    bike_emit_dirt_wheel(w, 3, (float)(2 * M_PI));
    ASSERT_EQ(live().size(), 3u);
    for (const roost_particle *p : live()) {
      const float *u = p->velocity;
      for (int k = 0; k < 3; k++)
        ASSERT_TRUE(std::isfinite(u[k]) && std::isfinite(p->position[k]));
      double speed = std::sqrt((double)u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
      EXPECT_LE(speed, 5.0 + 1e-4);  // |t| = 5, times u31 < 1
      EXPECT_NEAR(u[1], speed * M_SQRT1_2, 1e-4);  // 45 degrees up
      // Sideways of the motion (3, 0, -4): the horizontal part is square to it.
      EXPECT_NEAR(u[0] * 3 - u[2] * 4, 0, 1e-3);
      (u[0] * 4 + u[2] * 3 > 0 ? right : left)++;
    }
  }
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
}

// Scales read from a tile file may be absurd: what would overflow to
// infinity is not thrown, the rest is.
TEST_F(wheels, absurd_scales_throw_nothing_infinite) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  roost_type huge = dirt_type(4);
  huge.vscale = 3e38f;
  roost_type wild = splash_type(4);
  wild.randomize = 3e38f;
  roost_type sane = dirt_type(4);
  wheel_ground.roost_types[0][0] = huge;
  wheel_ground.roost_types[0][1] = wild;
  wheel_ground.roost_types[0][2] = sane;
  const double v[3] = {0, 0, -30}, spin[3] = {-200, 0, 0};
  touch(&b->rear_contact, v, spin);
  mt_seed(4);
  bike_emit_dirt_wheel(&b->rear_contact, 4, (float)(2 * M_PI));
  int sane_count = 0;
  for (const roost_particle *p : live()) {
    for (int k = 0; k < 3; k++)
      ASSERT_TRUE(std::isfinite(p->position[k]) && std::isfinite(p->velocity[k]));
    sane_count += p->type == &wheel_ground.roost_types[0][2];
  }
  EXPECT_EQ(sane_count, 4);
}

// Thrown dirt leaves the tread behind the contact, at most the spray angle
// back along the tyre: a spinning front wheel within pi/8, a spinning rear
// wheel up to the tile's fast angle, a braking wheel within pi/64.
TEST_F(wheels, spray_angles) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  wheel_ground.roost_types[0][0] = dirt_type(1);
  struct spray_case {
    const char *name;
    int front;
    double v[3], omega[3];
    double limit;
  } cases[] = {
      {"front spinning", 1, {0, 0, -2}, {-60, 0, 0}, M_PI / 8},
      {"rear spinning", 0, {0, 0, -2}, {-60, 0, 0}, 1.5},
      {"rear braking", 0, {0, 0, -10}, {0, 0, 0}, M_PI / 64},
  };
  for (const spray_case &c : cases) {
    SCOPED_TRACE(c.name);
    bike_wheel_contact *w = c.front ? &b->front_contact : &b->rear_contact;
    touch(w, c.v, c.omega);
    const dReal *h = dBodyGetPosition(w->body);
    double widest = 0;
    mt_seed(3);
    for (int i = 0; i < 400; i++) {
      roost_reset();
      bike_emit_dirt_wheel(w, 1, c.front ? (float)(M_PI / 8) : (float)(2 * M_PI));
      ASSERT_EQ(live().size(), 1u);
      // The first particle of a tic sits at its emission point.
      const float *e = live()[0]->position;
      double ry = e[1] - h[1], rz = e[2] - h[2];
      double angle = std::atan2(rz, -ry);  // 0 at the contact, positive behind the hub
      ASSERT_GE(angle, -1e-6);
      ASSERT_NEAR(std::hypot(ry, rz), w->major_radius + w->minor_radius, 1e-4);
      ASSERT_NEAR(e[0], h[0], 1e-5);
      widest = std::fmax(widest, angle);
    }
    EXPECT_LE(widest, c.limit + 1e-5);
    EXPECT_GT(widest, 0.97 * c.limit);
  }
}

// A wheel that leaves the ground lays nothing across the jump and starts
// its marks again where it lands.
TEST_F(wheels, landing_starts_the_marks_at_the_landing_point) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  treadmark_type m = {};
  m.size = 0.5f, m.aspect = 1, m.spacing = 0.5f, m.front = -1, m.tread_valid = 1;
  wheel_ground.treadmark_types[0][0] = m;
  bike_wheel_contact *w = &b->rear_contact;
  b->front_contact.depth = 0;
  const double v[3] = {0, 0, -20}, spin[3] = {0, 0, 0};
  touch(w, v, spin);
  auto at = [&](float z, float depth) {
    w->point[0] = 30, w->point[2] = z;
    w->depth = depth;
    bike_wheel_marks(b);
  };
  at(50, 0.05f);  // first contact after the reset: a landing
  EXPECT_EQ(b->rear_mark[1], 0.0f);
  EXPECT_EQ(wheel_ground.decal_list.count, 0);
  for (float z = 50; z > 40; z -= 0.15f)
    at(z, 0.05f);
  int before_jump = wheel_ground.decal_list.count;
  EXPECT_GE(before_jump, 15);
  for (float z = 40; z > 20; z -= 0.15f)
    at(z, 0);
  EXPECT_EQ(b->rear_mark[1], 1.0f);
  EXPECT_EQ(wheel_ground.decal_list.count, before_jump);
  at(20, 0.05f);
  EXPECT_EQ(wheel_ground.decal_list.count, before_jump);
  EXPECT_EQ(b->rear_mark[0], 30.0f);
  EXPECT_EQ(b->rear_mark[2], 20.0f);
  for (float z = 20; z > 15; z -= 0.15f)
    at(z, 0.05f);
  ASSERT_GT(wheel_ground.decal_list.count, before_jump);
  const decal *d = (const decal *)wheel_ground.decal_list.data;
  for (int i = 0; i < wheel_ground.decal_list.count; i++)
    EXPECT_TRUE(d[i].z > 39.5f || d[i].z < 20.0f) << i << " at " << d[i].z;  // nothing over the jump
  EXPECT_NEAR(d[before_jump].z, 20 - 0.25f, 1e-4);  // half a spacing past the landing point
  EXPECT_EQ(b->front_mark[1], 1.0f);  // the front wheel never touched
}

// A bike placed from frames: its queries probe the ground once per tic,
// answer 0 off the ground without touching the caller's vector, and the
// ground velocity leaves out the spin about the axle.
TEST_F(wheels, contact_queries_of_a_placed_bike) {
  bike_record *b = bike_create("cr125", 0, 0, "7", nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  bike_set_presence(b, 0);
  const dReal *h = dBodyGetPosition(b->bodies[BIKE_REAR_WHEEL]);
  float r = b->rear_contact.major_radius + b->rear_contact.minor_radius;
  bike_translate(b, 30, (float)(r - 0.1 - h[1]), 30);  // rear tyre 0.1 ft into the ground
  game_state.current_tic = 500;
  float rear_depth = bike_rear_contact_depth(b);
  EXPECT_GT(rear_depth, 0.05f);
  EXPECT_EQ(b->contact_refresh_tic, 500);
  float p[3] = {-1, -1, -1};
  ASSERT_EQ(bike_rear_contact_position(b, p), 1);
  EXPECT_NEAR(p[1], -0.1, 0.02);  // the tyre's deepest point
  EXPECT_NEAR(p[0], h[0], 0.05);
  // Later queries of the same tic read the same contact, whatever moved.
  bike_translate(b, 0, 5, 0);
  EXPECT_EQ(bike_rear_contact_depth(b), rear_depth);
  game_state.current_tic = 501;
  EXPECT_EQ(bike_rear_contact_depth(b), 0.0f);
  EXPECT_EQ(bike_front_contact_depth(b), 0.0f);
  float untouched[3] = {7, 8, 9};
  typedef int (*vector_query)(bike_record *, float *);
  const vector_query queries[] = {bike_front_contact_position, bike_front_contact_slip, bike_front_contact_velocity,
                                  bike_rear_contact_position,  bike_rear_contact_slip,  bike_rear_contact_velocity};
  for (vector_query q : queries) {
    EXPECT_EQ(q(b, untouched), 0);
    EXPECT_EQ(untouched[0], 7.0f);
    EXPECT_EQ(untouched[1], 8.0f);
    EXPECT_EQ(untouched[2], 9.0f);
  }
  // Back down, rolling forward at 10 ft/s: the tread is still at its
  // lowest point (slip 0) while the ground velocity is the bike's.
  bike_translate(b, 0, -5, 0);
  dBodyID wheel = b->bodies[BIKE_REAR_WHEEL];
  dBodySetLinearVel(wheel, 0, 0, -10);
  dBodySetAngularVel(wheel, -10 / r, 0, 0);
  game_state.current_tic = 502;
  float slip[3], ground[3];
  ASSERT_EQ(bike_rear_contact_slip(b, slip), 1);
  ASSERT_EQ(bike_rear_contact_velocity(b, ground), 1);
  for (int k = 0; k < 3; k++)
    EXPECT_NEAR(slip[k], 0, 0.05) << k;
  EXPECT_NEAR(ground[0], 0, 1e-4);
  EXPECT_NEAR(ground[1], 0, 1e-4);
  EXPECT_NEAR(ground[2], -10, 1e-4);
  // A yaw rate is not spin: it moves the ground point sideways.
  dBodySetAngularVel(wheel, -10 / r, 2, 0);
  wheel_contact_ground_velocity(&b->rear_contact, ground);
  const float *cp = b->rear_contact.point;
  const dReal *hub = dBodyGetPosition(wheel);
  EXPECT_NEAR(ground[0], 2 * (cp[2] - hub[2]), 1e-4);
  EXPECT_NEAR(ground[2], -10 - 2 * (cp[0] - hub[0]), 1e-4);
}

// A bike coasting on the ground with its rear wheel spinning, through the
// race tic's order (contacts, dirt and marks, step, tyres): its real
// contacts throw finite dirt behind the wheels and lay marks along its
// path, and the tyre pass keeps the log empty while it is off.
TEST_F(wheels, coasting_bike_throws_dirt_and_lays_marks) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  wheel_ground.roost_types[0][0] = dirt_type(1.5f);
  wheel_ground.roost_types[0][0].randomize = 2;
  treadmark_type m = {};
  m.size = 0.5f, m.aspect = 1, m.spacing = 0.5f, m.front = -1, m.tread_valid = 1;
  wheel_ground.treadmark_types[0][0] = m;
  const dReal *h = dBodyGetPosition(b->bodies[BIKE_REAR_WHEEL]);
  float r = b->rear_contact.major_radius + b->rear_contact.minor_radius;
  bike_translate(b, 30, (float)(r - 0.02 - h[1]), 50);
  for (int i = 0; i < BIKE_BODY_COUNT; i++)
    dBodySetLinearVel(b->bodies[i], 0, 0, -15);
  dBodySetAngularVel(b->bodies[BIKE_FRONT_WHEEL], -15 / r, 0, 0);
  dBodySetAngularVel(b->bodies[BIKE_REAR_WHEEL], -60, 0, 0);
  const float z_start = (float)dBodyGetPosition(b->bodies[BIKE_REAR_WHEEL])[2];
  mt_seed(21);
  int thrown = 0;
  for (int tic = 0; tic < 96; tic++) {
    game_state.current_tic = tic;
    roost_reset();
    bike_collide(b);
    bike_emit_dirt(b);
    bike_wheel_marks(b);
    dWorldStep(game_state.world, tic_seconds);
    dJointGroupEmpty(game_state.contact_group);
    bike_tires(b);
    const dReal *hub = dBodyGetPosition(b->bodies[BIKE_REAR_WHEEL]);
    for (const roost_particle *p : live()) {
      for (int k = 0; k < 3; k++)
        ASSERT_TRUE(std::isfinite(p->position[k]) && std::isfinite(p->velocity[k]));
      ASSERT_LT(std::fabs(p->position[0] - hub[0]), 3.0f);
      thrown++;
    }
  }
  EXPECT_GT(thrown, 96);
  ASSERT_GT(wheel_ground.decal_list.count, 20);
  const decal *d = (const decal *)wheel_ground.decal_list.data;
  const float z_end = (float)dBodyGetPosition(b->bodies[BIKE_FRONT_WHEEL])[2];
  for (int i = 0; i < wheel_ground.decal_list.count; i++) {
    EXPECT_NEAR(d[i].x, 30, 1.0f) << i;
    EXPECT_TRUE(d[i].z > z_end - 1 && d[i].z < z_start + 1) << i << " at " << d[i].z;
  }
  EXPECT_EQ(wheel_log.count, 0);
}

// The tyre pass logs both tyres' read-outs only while the log is on and
// the bike has moved on by the spacing.
TEST_F(wheels, tyre_log) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  bike_translate(b, 30, 10, 30);  // in the air: nothing to erode
  bike_tires(b);
  EXPECT_EQ(wheel_log.count, 0);
  wheel_log_mask = 1;
  wheel_log_spacing = 10;
  bike_tires(b);
  ASSERT_EQ(wheel_log.count, 1);
  EXPECT_EQ(wheel_log_keys.count, 1);
  const wheel_log_entry *e = (const wheel_log_entry *)wheel_log.data;
  std::string text = e->text;
  EXPECT_EQ(text.rfind("front:\nspeed=", 0), 0u) << text;
  EXPECT_NE(text.find("\nrear:\nspeed="), std::string::npos) << text;
  EXPECT_NEAR(e->position[1], dBodyGetPosition(b->bodies[BIKE_FRAME])[1], 1e-4);
  bike_translate(b, 9, 0, 0);
  bike_tires(b);
  EXPECT_EQ(wheel_log.count, 1);
  bike_translate(b, 2, 0, 0);
  bike_tires(b);
  EXPECT_EQ(wheel_log.count, 2);
  // Text past 1023 characters is cut.
  std::string long_text(3000, 'x');
  wheel_log_add(0, 0, 0, long_text.c_str());
  EXPECT_EQ(strlen(((const wheel_log_entry *)arr_at(&wheel_log, 2))->text), 1023u);
  EXPECT_EQ(wheel_log_distance(3, 4, 0), 5.0f);
}

}  // namespace
