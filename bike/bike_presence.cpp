// Presence, reset and pose of a bike.
#include "bike/bike_presence.h"

#include "bike/bike.h"
#include "state/game_state.h"

#include <cstring>

// ---------------------------------------------------------------- presence

void bike_set_presence(bike_record *bike, float p) {
  // This tests the old presence, so it has to run before the new one is stored. ODE keeps adding
  // to a disabled body's force and torque, and would apply the whole sum in the first step after
  // enabling.
  if (bike->presence <= bike_presence_limit)
    for (dBodyID b : bike->bodies)
      if (b) {
        dBodySetForce(b, 0, 0, 0);
        dBodySetTorque(b, 0, 0, 0);
      }
  // A p that is not a number fails p > 0 and gives 0.
  bike->presence = p > 0 ? (p < 1 ? p : 1) : 0;
  for (dBodyID b : bike->bodies)
    if (b) {
      if (bike->presence <= bike_presence_limit)
        dBodyDisable(b);
      else
        dBodyEnable(b);
    }
}

int bike_is_present(const bike_record *bike) { return bike->presence > bike_presence_limit; }
void bike_show(bike_record *bike) { bike_set_presence(bike, 1); }
void bike_hide(bike_record *bike) { bike_set_presence(bike, 0); }

void bike_presence_touch(bike_record *bike) {
  // Exactly 0.25 still leaves the bodies disabled. A bike touched while partly faded is therefore
  // held at 0.25 and stays disabled; 32 tics after the last touch it reaches 0, and the next touch
  // makes it solid at once.
  if (bike->presence == 0)
    bike_set_presence(bike, 1);
  else if (bike->presence <= bike_presence_limit)
    bike_set_presence(bike, bike_presence_limit);
}

void bike_presence_fade(bike_record *bike) {
  // From 1, a bike stays simulated for 95 tics, is disabled on the 96th at 0.25 and reaches 0 on
  // the 128th. The clamp in bike_set_presence stops it at 0.
  if (bike->presence > 0)
    bike_set_presence(bike, bike->presence - (float)tic_seconds);
}

// ---------------------------------------------------------------- reset

// Empties an array and keeps its room.
static void empty(growable_array *a) { a->count = 0; }

void bike_reset(bike_record *bike) {
  const bike_info *info = bike_info_of(bike);
  static const int order[BIKE_BODY_COUNT] = {BIKE_FORK_UPPER,  BIKE_FORK_LOWER, BIKE_SWINGARM, BIKE_FRAME,
                                             BIKE_FRONT_WHEEL, BIKE_REAR_WHEEL, BIKE_RIDER};
  for (int i : order)
    if (bike->bodies[i]) {
      float rest[3];
      bike_body_rest_position(info, i, rest);
      bike_body_set_rest(bike->bodies[i], rest);
    }

  bike->throttle = bike->clutch = bike->front_brake = bike->rear_brake = 0;
  bike->steering = bike->dab = bike->dab_blend = bike->back_up = bike->lean = 0;
  bike->gear = 0;
  bike->last_shift = 0;
  bike->drive_angle = bike->engine_speed = 0;

  bike->checkpoints_passed = 0;
  empty(&bike->crossing_tics);
  bike->finished = 0;
  bike->stopped = 0;
  bike->last_bike_contact_tic = -1;
  bike->contact_refresh_tic = -1;

  empty(&bike->recordings[0]);
  empty(&bike->recordings[1]);
  empty(&bike->path);
  bike->spoiled_bits = 0;
  memset(&bike->autopilot, 0, sizeof bike->autopilot);
  // Set after the memset, which would otherwise zero it.
  bike->autopilot.grip_tic = -1000000;

  bike->landing_damping = 1;
  bike->fall_tic = bike->landing_tic = 0;
  // With the count at 0, the next crash takes the first knockout delay.
  bike->crash_timer = bike->crash_count = 0;
  // The zeros do not last: while the crash timer is 0, bike_limbs_step writes both feet and their
  // velocities anew.
  memset(bike->left_foot, 0, sizeof bike->left_foot);
  memset(bike->left_foot_velocity, 0, sizeof bike->left_foot_velocity);
  memset(bike->right_foot, 0, sizeof bike->right_foot);
  memset(bike->right_foot_velocity, 0, sizeof bike->right_foot_velocity);
  bike->contact_timer = 0;
  bike->steering_saturation = 0;
  // Presence is written directly here, so the loop below must enable the bodies itself to keep
  // them in step with it.
  bike->presence = 1;
  for (dBodyID b : bike->bodies)
    if (b)
      dBodyEnable(b);
  memset(bike->rider_velocity_history, 0, sizeof bike->rider_velocity_history);
  memset(bike->joint_feedback, 0, sizeof bike->joint_feedback);

  bike_attach_rider(bike);

  memset(bike->front_erode.samples, 0, sizeof bike->front_erode.samples);
  memset(bike->rear_erode.samples, 0, sizeof bike->rear_erode.samples);
  erode_batch_reset(&bike->front_erode);
  erode_batch_reset(&bike->rear_erode);

  static const float up[3] = {0, 1, 0};
  memcpy(bike->front_mark, up, sizeof up);
  memcpy(bike->rear_mark, up, sizeof up);
}

// ---------------------------------------------------------------- pose

void bike_translate(bike_record *bike, float dx, float dy, float dz) {
  for (dBodyID b : bike->bodies)
    if (b) {
      const dReal *p = dBodyGetPosition(b);
      dBodySetPosition(b, p[0] + dx, p[1] + dy, p[2] + dz);
    }
}

// Turn first, translate afterwards: the turn is about the world origin and would swing a bike
// already moved away from it. The orientation is replaced, not combined, so a second call would
// turn the positions twice but leave only the second rotation as orientation. A quarter turn about
// +y takes a body at (0, 1, -2) to (-2, 1, 0).
void bike_rotate(bike_record *bike, float ax, float ay, float az, float angle) {
  dMatrix3 r;
  dRFromAxisAndAngle(r, ax, ay, az, angle);
  for (dBodyID b : bike->bodies)
    if (b) {
      const dReal *p = dBodyGetPosition(b);
      dReal q[3];
      // dMatrix3 stores rows of four values, the last one padding, hence the stride of 4.
      for (int i = 0; i < 3; i++)
        q[i] = r[4 * i] * p[0] + r[4 * i + 1] * p[1] + r[4 * i + 2] * p[2];
      dBodySetRotation(b, r);
      dBodySetPosition(b, q[0], q[1], q[2]);
    }
}
