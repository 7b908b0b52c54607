// Bike contacts with the ground, objects and other bikes.
#include "bike/bike_contacts.h"

#include "bike/bike.h"
#include "bike/bike_presence.h"
#include "bike/bike_rider.h"
#include "bike/bike_step.h"
#include "state/game_state.h"
#include "terrain/contact_joint.h"
#include "terrain/ground_contact.h"
#include "terrain/sphere_set.h"

#include <cmath>
#include <initializer_list>

float bike_grip_scale(int32_t arcade, float lean) {
  if (!arcade)
    return 1.0f;
  float k = 4.0f * std::fabs(lean) / (float)M_PI;
  return 1.0f - 0.375f * (k < 1.0f ? k : 1.0f);
}

int bike_part_terrain(sphere_set *shape, dBodyID body) {
  float p[3], r[9];
  contact_body_pose(body, p, r);
  return sphere_set_collide_terrain(shape, body, p, r, game_state.terrain);
}

static double length3(const dReal *v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

int bike_collide(bike_record *bike) {
  const terrain_record *ground = game_state.terrain;
  if (!ground)
    return 0;
  // Only an arcade bike's grip follows its lean: the others skip the angle.
  float grip = bike->arcade ? bike_grip_scale(bike->arcade, bike_lean_angle(bike)) : 1.0f;
  int front = wheel_terrain_contact(ground, &bike->front_contact, grip);
  int rear = wheel_terrain_contact(ground, &bike->rear_contact, grip);
  int frame = bike->frame_shape ? bike_part_terrain(bike->frame_shape, bike->bodies[BIKE_FRAME]) : 0;
  int part = 0;
  sphere_set *shapes[3] = {bike->fork_upper_shape, bike->fork_lower_shape, bike->swingarm_shape};
  const int bodies[3] = {BIKE_FORK_UPPER, BIKE_FORK_LOWER, BIKE_SWINGARM};
  for (int i = 0; i < 3; i++)
    if (shapes[i] && bike_part_terrain(shapes[i], bike->bodies[bodies[i]]))
      part = 1;
  dBodyID rider = bike->bodies[BIKE_RIDER];
  if (bike->rider_shape && bike_part_terrain(bike->rider_shape, rider)) {
    part = 1;
    const dReal *m = dBodyGetRotation(rider);  // the body y axis is column 1
    if (m[5] < 0 && length3(dBodyGetLinearVel(rider)) > 5.0 && bike->crash_timer <= 0 && bike->contact_timer >= 0)
      bike_crash(bike);
  }
  // Only a part beyond the tyres and the frame on the ground counts as down.
  if (part && bike->stopped == 0)
    bike->stopped = 1;
  return front | rear | frame | part;
}

int32_t bike_collide_most_joints(const bike_record *bike) {
  int32_t n = 2;
  for (const sphere_set *set : {bike->frame_shape, bike->fork_upper_shape, bike->fork_lower_shape,
                                bike->swingarm_shape, bike->rider_shape})
    if (set)
      n += set->count;
  return n;
}

int bike_part_collide_set(sphere_set *shape, dBodyID body, sphere_set *other, dBodyID other_body,
                          const float other_position[3], const float other_rotation[9], int mode) {
  // The bound test on the position first: the rotation only for a part in
  // reach, most are not.
  float p[3], r[9];
  const dReal *at = dBodyGetPosition(body);
  for (int k = 0; k < 3; k++)
    p[k] = (float)at[k];
  if (!sphere_sets_in_reach(shape, p, other, other_position))
    return 0;
  contact_body_pose(body, p, r);
  return sphere_set_collide_set(shape, body, p, r, other, other_body, other_position, other_rotation, mode);
}

// The frame, fork upper, fork lower and swingarm with their touch bits.
struct bike_part_ref {
  sphere_set *bike_record::*shape;
  int body;
  int bit;
};
static const bike_part_ref body_parts[4] = {
    {&bike_record::frame_shape, BIKE_FRAME, BIKE_TOUCH_FRAME},
    {&bike_record::fork_upper_shape, BIKE_FORK_UPPER, BIKE_TOUCH_FORK_UPPER},
    {&bike_record::fork_lower_shape, BIKE_FORK_LOWER, BIKE_TOUCH_FORK_LOWER},
    {&bike_record::swingarm_shape, BIKE_SWINGARM, BIKE_TOUCH_SWINGARM},
};

int bike_collide_object(bike_record *bike, sphere_set *shape, dBodyID body, const float position[3],
                        const float rotation[9]) {
  int bits = 0;
  if (!shape)
    return 0;
  if (sphere_set_collide_wheel(shape, body, position, rotation, &bike->front_contact, SPHERE_JOINT))
    bits |= BIKE_TOUCH_FRONT_WHEEL;
  if (sphere_set_collide_wheel(shape, body, position, rotation, &bike->rear_contact, SPHERE_JOINT))
    bits |= BIKE_TOUCH_REAR_WHEEL;
  for (const bike_part_ref &part : body_parts) {
    sphere_set *own = bike->*part.shape;
    if (own && bike_part_collide_set(own, bike->bodies[part.body], shape, body, position, rotation, SPHERE_JOINT))
      bits |= part.bit;
  }
  dBodyID rider = bike->bodies[BIKE_RIDER];
  if (bike->rider_shape &&
      bike_part_collide_set(bike->rider_shape, rider, shape, body, position, rotation, SPHERE_JOINT)) {
    bits |= BIKE_TOUCH_RIDER;
    if (bike->crash_timer == 0) {
      const dReal *v = dBodyGetLinearVel(rider);
      double d[3] = {v[0], v[1], v[2]};
      if (body) {
        const dReal *w = dBodyGetLinearVel(body);
        for (int k = 0; k < 3; k++)
          d[k] -= w[k];
      }
      if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > 400.0 && bike->contact_timer >= 0)
        bike_crash(bike);
    }
  }
  return bits;
}

int bike_collide_part(bike_record *bike, sphere_set *shape, dBodyID body, int mode, int hold_front) {
  int front_mode = hold_front ? SPHERE_REPORT : mode;
  float p[3], r[9];
  int bits = 0;
  if (!shape || !body)
    return 0;
  contact_body_pose(body, p, r);
  if (sphere_set_collide_wheel(shape, body, p, r, &bike->front_contact, front_mode))
    bits |= BIKE_TOUCH_FRONT_WHEEL;
  if (sphere_set_collide_wheel(shape, body, p, r, &bike->rear_contact, mode))
    bits |= BIKE_TOUCH_REAR_WHEEL;
  for (const bike_part_ref &part : body_parts) {
    sphere_set *own = bike->*part.shape;
    int m = (part.body == BIKE_FORK_UPPER || part.body == BIKE_FORK_LOWER) ? front_mode : mode;
    if (own && bike_part_collide_set(own, bike->bodies[part.body], shape, body, p, r, m))
      bits |= part.bit;
  }
  if (bike->rider_shape && bike_part_collide_set(bike->rider_shape, bike->bodies[BIKE_RIDER], shape, body, p, r, mode))
    bits |= BIKE_TOUCH_RIDER;
  return bits;
}

static double frame_speed2(const bike_record *bike) {
  const dReal *v = dBodyGetLinearVel(bike->bodies[BIKE_FRAME]);
  return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

// The striking bike's timer rises, the struck one's shield (a negative
// timer) deepens, when the struck rider is still on and moving.
static void front_strike(bike_record *striker, bike_record *struck) {
  if (struck->crash_timer > 0 || (int64_t)frame_speed2(struck) < 25)
    return;
  if (frame_speed2(striker) >= 100.0 && striker->contact_timer < 128.0f)
    striker->contact_timer = 128.0f;
  if (struck->contact_timer < 0.0f && struck->contact_timer > -640.0f)
    struck->contact_timer = -640.0f;
}

// A sphere about the frame holding every part of the bike: each body's
// shape bound (the tyre's outer radius for the wheels) about its position.
static double bike_reach(const bike_record *bike, const dReal *centre) {
  const sphere_set *shapes[BIKE_BODY_COUNT] = {bike->frame_shape, nullptr, nullptr, bike->fork_upper_shape,
                                               bike->fork_lower_shape, bike->swingarm_shape, bike->rider_shape};
  const bike_wheel_contact *wheels[BIKE_BODY_COUNT] = {nullptr, &bike->front_contact, &bike->rear_contact};
  double reach = 0;
  for (int i = 0; i < BIKE_BODY_COUNT; i++) {
    double r = shapes[i] ? shapes[i]->bound : 0;
    if (wheels[i]) {
      r = wheels[i]->major_radius + wheels[i]->minor_radius;
      const sphere_set *own = i == BIKE_FRONT_WHEEL ? bike->front_wheel_shape : bike->rear_wheel_shape;
      if (own && own->bound > r)
        r = own->bound;
    }
    const dReal *p = dBodyGetPosition(bike->bodies[i]);
    double d = std::sqrt((p[0] - centre[0]) * (p[0] - centre[0]) + (p[1] - centre[1]) * (p[1] - centre[1]) +
                         (p[2] - centre[2]) * (p[2] - centre[2]));
    if (d + r > reach)
      reach = d + r;
  }
  return reach;
}

// The reach of each slot's bike as last computed, with the tic and the
// frame and rider positions it was computed at: a field of 160 bikes tests
// 12720 pairs a tic, all before the world step moves anything.
struct reach_entry {
  int32_t tic;
  dReal frame[3], rider[3];
  double reach;
};
static reach_entry reach_cache[BIKE_SLOTS];

static double bike_reach_cached(const bike_record *bike, const dReal *centre) {
  if (bike->slot < 0 || bike->slot >= BIKE_SLOTS)
    return bike_reach(bike, centre);
  reach_entry &e = reach_cache[bike->slot];
  const dReal *r = dBodyGetPosition(bike->bodies[BIKE_RIDER]);
  if (e.tic == game_state.current_tic && e.reach > 0 && e.frame[0] == centre[0] && e.frame[1] == centre[1] &&
      e.frame[2] == centre[2] && e.rider[0] == r[0] && e.rider[1] == r[1] && e.rider[2] == r[2])
    return e.reach;
  e.tic = game_state.current_tic;
  for (int k = 0; k < 3; k++) {
    e.frame[k] = centre[k];
    e.rider[k] = r[k];
  }
  e.reach = bike_reach(bike, centre);
  return e.reach;
}

double bike_contact_reach(const bike_record *bike) {
  return bike_reach_cached(bike, dBodyGetPosition(bike->bodies[BIKE_FRAME]));
}

int bike_collide_bikes(bike_record *a, bike_record *b, int hold_front) {
  const int32_t tic = game_state.current_tic;
  // Bikes whose reach spheres are apart have no pair of parts that could
  // touch: the same answer as testing all of them, far cheaper for a
  // field of 160.
  const dReal *ca = dBodyGetPosition(a->bodies[BIKE_FRAME]), *cb = dBodyGetPosition(b->bodies[BIKE_FRAME]);
  double gap2 = (ca[0] - cb[0]) * (ca[0] - cb[0]) + (ca[1] - cb[1]) * (ca[1] - cb[1]) + (ca[2] - cb[2]) * (ca[2] - cb[2]);
  double reach = bike_reach_cached(a, ca) + bike_reach_cached(b, cb);
  if (gap2 >= reach * reach)
    return 0;
  int mode = (a->last_bike_contact_tic == tic || b->last_bike_contact_tic == tic) ? SPHERE_FORCE : SPHERE_JOINT;
  // A joint to a faded bike would have the world step wake its disabled
  // bodies (ODE enables a body joined to an enabled one): report only.
  if (!bike_is_present(a) || !bike_is_present(b))
    mode = SPHERE_REPORT;
  struct {
    sphere_set *shape;
    int body, bit, flag;
  } parts[7] = {
      {a->front_wheel_shape, BIKE_FRONT_WHEEL, BIKE_TOUCH_FRONT_WHEEL, 0},
      {a->rear_wheel_shape, BIKE_REAR_WHEEL, BIKE_TOUCH_REAR_WHEEL, hold_front},
      {a->frame_shape, BIKE_FRAME, BIKE_TOUCH_FRAME, hold_front},
      {a->fork_upper_shape, BIKE_FORK_UPPER, BIKE_TOUCH_FORK_UPPER, 0},
      {a->fork_lower_shape, BIKE_FORK_LOWER, BIKE_TOUCH_FORK_LOWER, 0},
      {a->swingarm_shape, BIKE_SWINGARM, BIKE_TOUCH_SWINGARM, hold_front},
      {a->rider_shape, BIKE_RIDER, BIKE_TOUCH_RIDER, hold_front},
  };
  int ta = 0, tb = 0;
  for (const auto &part : parts) {
    if (!part.shape)
      continue;
    int t = bike_collide_part(b, part.shape, a->bodies[part.body], mode, part.flag);
    tb |= t;
    if (t)
      ta |= part.bit;
  }
  if (tb == 0)
    return 0;
  const int F = BIKE_TOUCH_FRONT_WHEEL | BIKE_TOUCH_FORK_LOWER;
  if (ta & tb & F) {
    // Both front ends met.
    bike_record *both[2] = {a, b};
    for (bike_record *k : both)
      if (frame_speed2(k) >= 100.0 && k->contact_timer < 64.0f)
        k->contact_timer = 64.0f;
  } else if (ta & F) {
    front_strike(a, b);
  } else if (tb & F) {
    front_strike(b, a);
  }
  a->last_bike_contact_tic = tic;
  b->last_bike_contact_tic = tic;
  for (int k = 0; k < 4; k++) {
    a->autopilot.picked_ids[k] = 0;
    b->autopilot.picked_ids[k] = 0;
  }
  return tb;
}

static void refresh_wheel(bike_wheel_contact *wheel) {
  float point[3], normal[3], depth;
  if (game_state.terrain && wheel->body && wheel_terrain_probe(game_state.terrain, wheel, point, normal, &depth)) {
    dVector3 v;
    dBodyGetPointVel(wheel->body, point[0], point[1], point[2], v);
    for (int k = 0; k < 3; k++) {
      wheel->point[k] = point[k];
      wheel->normal[k] = normal[k];
      wheel->point_velocity[k] = (float)v[k];
    }
    wheel->depth = depth;
  } else {
    wheel->depth = 0;
  }
}

void bike_refresh_contacts(bike_record *bike) {
  if (bike->contact_refresh_tic == game_state.current_tic)
    return;
  bike->contact_refresh_tic = game_state.current_tic;
  refresh_wheel(&bike->front_contact);
  refresh_wheel(&bike->rear_contact);
}
