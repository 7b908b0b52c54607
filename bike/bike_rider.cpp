// Rider springs, crash and recovery, feet.
#include "bike/bike_rider.h"

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_step.h"
#include "bike/bike_setup_rules.h"
#include "state/game_state.h"
#include "terrain/contact_joint.h"
#include "terrain/sphere_set.h"
#include "terrain/terrain.h"

#include <cmath>

// Holds the rider to the bike with soft contact joints made anew each tic, and moves the feet as
// plain points outside the physics engine. The crash timer selects the mode: bike_crash sets it,
// bike_crashed_tic counts it down and reattaches the rider at 0, and the feet functions read it to
// choose between pegs, dabbing and free flight. The foot positions and velocities in the bike
// record are shared: bike_start_feet seeds them, bike_crashed_tic steers one foot home, and
// bike_limbs_step integrates and bounds them.
static const float dt = (float)tic_seconds;

static float clampf(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

static void world_point(dBodyID body, const float p[3], float out[3]) {
  dVector3 w;
  dBodyGetRelPointPos(body, p[0], p[1], p[2], w);
  for (int k = 0; k < 3; k++)
    out[k] = (float)w[k];
}

// p is a world point, and the result includes the body's spin about its centre.
static void point_velocity(dBodyID body, const float p[3], float out[3]) {
  dVector3 v;
  dBodyGetPointVel(body, p[0], p[1], p[2], v);
  for (int k = 0; k < 3; k++)
    out[k] = (float)v[k];
}

void bike_soft_tether(dBodyID body_a, const float a[3], dBodyID body_b, const float b[3], float length) {
  float wa[3], wb[3], n[3];
  world_point(body_a, a, wa);
  world_point(body_b, b, wb);
  for (int k = 0; k < 3; k++)
    n[k] = wb[k] - wa[k];
  // Points exactly length apart make no joint. With length 0 this also covers coinciding points,
  // which would have no direction for the normal.
  float d = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(d > length))
    return;
  // Spring 5000, damper 500; the normal is the raw separation.
  contact_surface s = {0.0f, 5000.0f, 500.0f, nullptr, -1.0f};
  // The excess serves as contact depth: points 9 apart on a tether of 8 give depth 1.
  contact_joint_soft(body_a, body_b, wa, n, d - length, s, nullptr);
}

// The frame point where the rider body rests.
static void rider_rest_offset(const bike_info *info, float r[3]) {
  // The difference of the two rest positions is used as a point in the frame's coordinates, so
  // world_point on the frame tells where the rider belongs however the bike is turned.
  for (int k = 0; k < 3; k++)
    r[k] = info->rider_position[k] - info->frame_position[k];
}

void bike_start_feet(bike_record *bike) {
  float lw, rw;
  int32_t timer = bike->crash_timer;
  // A running timer would shift the pegs: at 128 or more they lie 0.5 outward, 1.75 up and 1 back.
  bike->crash_timer = 0;  // the targets of a rider still on the bike
  bike_feet_targets(bike, bike->left_foot, &lw, bike->right_foot, &rw);
  bike->crash_timer = timer;
  // The feet must be written first, since they are the world points at which the rider's velocity
  // is sampled.
  point_velocity(bike->bodies[BIKE_RIDER], bike->left_foot, bike->left_foot_velocity);
  point_velocity(bike->bodies[BIKE_RIDER], bike->right_foot, bike->right_foot_velocity);
}

void bike_crash(bike_record *bike) {
  // Attaching to no bodies leaves the joint without effect but keeps it, so it can be attached
  // again later.
  dJointAttach(bike->joints[BIKE_RIDER_JOINT], 0, 0);
  bike_start_feet(bike);
  // The count itself goes on past 15; the clamp only keeps the table index in range.
  int32_t n = bike->crash_count < 0 ? 0 : bike->crash_count > 15 ? 15 : bike->crash_count;
  bike->crash_timer = knockout_delays[n] + BIKE_CRASH_BASE;
  bike->crash_count++;
}

void bike_crashed_tic(bike_record *bike) {
  const bike_info *info = bike_info_of(bike);
  dBodyID rider = bike->bodies[BIKE_RIDER];
  dBodyID frame = bike->bodies[BIKE_FRAME];
  dBodyID fork = bike->bodies[BIKE_FORK_UPPER];
  const dReal *v = dBodyGetLinearVel(rider);
  // Below a speed of 2 the timer runs; a rider still sliding at 3 stops the count and is tethered
  // instead. The timer must be at least 1 on entry, because the reattachment tests for exactly 0.
  if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] < 4.0) {
    bike->crash_timer--;
  } else {
    // The arms hold the bars.
    float arm = (info->upper_arm_length + info->forearm_length) * 0.875f;
    bike_soft_tether(rider, info->shoulders[0], fork, info->grips[0], arm);
    bike_soft_tether(rider, info->shoulders[1], fork, info->grips[1], arm);
    if (bike->crash_timer > BIKE_KNOCKED_OUT) {
      // x = 0 puts both ends in the middle plane. The hips are held within 8 of a point 10 above
      // the grips.
      const float hip[3] = {0, info->hips[1][1], info->hips[1][2]};
      const float bar[3] = {0, info->grips[1][1], info->grips[1][2] + 10};
      bike_soft_tether(rider, hip, fork, bar, 8);
    }
    if (bike->rider_shape) {
      float rp[3], rr[9];
      contact_body_pose(rider, rp, rr);
      if (bike->frame_shape)
        bike_part_collide_set(bike->frame_shape, frame, bike->rider_shape, rider, rp, rr, SPHERE_JOINT);
      if (bike->fork_upper_shape)
        bike_part_collide_set(bike->fork_upper_shape, fork, bike->rider_shape, rider, rp, rr, SPHERE_JOINT);
    }
  }
  if (bike->crash_timer <= BIKE_KNOCKED_OUT) {
    // Getting up: three tethers shortening from 5 at 512 to 0 from 128 on.
    float len = clampf((bike->crash_timer - 128) / 384.0f, 0, 1) * 5;
    float r[3];
    rider_rest_offset(info, r);
    const float zero[3] = {0, 0, 0};
    // The same three offsets are used on the rider and around its rest point on the frame. Because
    // they do not lie on one line, drawing them together restores the rider's orientation as well
    // as its position. At timer 320 the tethers are 2.5 long.
    const float left[3] = {-5, 10, 0}, right[3] = {5, 10, 0};
    const float rl[3] = {r[0] - 5, r[1] + 10, r[2]}, rr[3] = {r[0] + 5, r[1] + 10, r[2]};
    bike_soft_tether(frame, r, rider, zero, len);
    bike_soft_tether(frame, rl, rider, left, len);
    bike_soft_tether(frame, rr, rider, right, len);
  }
  if (bike->crash_timer < 320) {
    // The foot on the lower side walks back to its peg.
    int side = bike_lean_angle(bike) < 0 ? 0 : 1;
    float *foot = side ? bike->right_foot : bike->left_foot;
    float *vel = side ? bike->right_foot_velocity : bike->left_foot_velocity;
    const float *peg = info->pegs[side];
    // The goal lies 3 above the peg and 1 behind it, in frame coordinates.
    const float goal_local[3] = {peg[0], peg[1] + 3, peg[2] + 1};
    float goal[3], e[3];
    world_point(frame, goal_local, goal);
    for (int k = 0; k < 3; k++)
      e[k] = 32 * (goal[k] - foot[k]);
    float l = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    // Farther than 1/32 from the goal the foot moves at speed 4, which is 1/32 per tic. Nearer,
    // the velocity is 128 times the offset, so the step in bike_limbs_step lands on the goal
    // without overshoot: an offset of 1/64 gives speed 2, and 2/128 is 1/64.
    if (l > 0)
      for (int k = 0; k < 3; k++)
        vel[k] = l > 1 ? 4 * e[k] / l : 4 * e[k];
  }
  // By now the tethers have had zero length since timer 128, so the rider is drawn close to its
  // rest place before the mount takes hold.
  if (bike->crash_timer == 0)
    bike_attach_rider(bike);
}

void bike_rider_springs(bike_record *bike) {
  const bike_info *info = bike_info_of(bike);
  dBodyID rider = bike->bodies[BIKE_RIDER];
  dBodyID frame = bike->bodies[BIKE_FRAME];
  // Spring and damper values scale with the rider's mass, so riders of different mass respond
  // alike.
  const float s = info->rider_mass * 0.21333334f;
  dJointID mount = bike->joints[BIKE_RIDER_JOINT];
  dJointSetHinge2Param(mount, dParamSuspensionERP, 0);
  // In ODE an ERP of 0 with a CFM of 1/c makes a pure damper of strength c. The added 5 keeps c
  // above 0 when rider_zdamping is 0.
  dJointSetHinge2Param(mount, dParamSuspensionCFM, 1.0 / (s * (30.0f * bike->rider_zdamping + 5.0f)));

  float r[3], t[3], d[3];
  rider_rest_offset(info, r);
  world_point(frame, r, t);
  const dReal *p = dBodyGetPosition(rider);
  for (int k = 0; k < 3; k++)
    d[k] = t[k] - (float)p[k];
  // Within 1/32 of the rest point no spring contact is made.
  if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 1.0f / 1024)
    return;
  const dReal *m = dBodyGetRotation(frame);
  // The columns of the rotation matrix are the frame's axes in the world.
  const float y[3] = {(float)m[1], (float)m[5], (float)m[9]};
  const float z[3] = {(float)m[2], (float)m[6], (float)m[10]};
  // d runs from the rider to its rest point, so ly is positive when the rider sits too low.
  float ly = y[0] * d[0] + y[1] * d[1] + y[2] * d[2];
  float lz = z[0] * d[0] + z[1] * d[1] + z[2] * d[2];
  float position[3] = {(float)p[0], (float)p[1], (float)p[2]};

  // Fore and aft.
  float tz = clampf((bike->dab + 1) * 0.5f * ly - bike->lean, -0.75f, 0.75f);
  // The target itself shifts: with dab 0, ly 0 and lean 0.25, tz is -0.25, and a rider at rest has
  // an error of 0.25 along +z.
  float e = lz - tz, kp, kd;
  // More than 0.75 from rest, a stiff, damped stop replaces the soft spring, whose stiffness grows
  // with the error.
  if (std::fabs(lz) > 0.75f) {
    kp = kd = 2500;
  } else {
    kp = std::fabs(e) * 100 + bike->rider_zspring * 600;
    kd = 0;
  }
  float n[3];
  // Contact depth carries no sign, so the normal is flipped to point toward the target.
  for (int k = 0; k < 3; k++)
    n[k] = e < 0 ? -z[k] : z[k];
  if (kp * s > 0) {
    contact_surface c = {0.0f, kp * s, kd * s, nullptr, -1.0f};
    contact_joint_soft(rider, frame, position, n, std::fabs(e), c, nullptr);
  }
  // Up and down.
  float e2 = ly + (0.125f - 0.5f * bike->dab);
  // The error is zero at ly = 0.5 dab - 0.125: 0.125 above rest with dab 0, 0.375 below it with
  // dab 1. The stops take over 0.5 below and 0.75 above rest.
  if (ly > 0.5f || ly < -0.75f) {
    kp = kd = 2500;
  } else {
    kp = bike->rider_yspring * 400;
    kd = bike->rider_ydamping * 100;
  }
  for (int k = 0; k < 3; k++)
    n[k] = e2 < 0 ? -y[k] : y[k];
  if ((kp + kd) * s > 0) {
    contact_surface c = {0.0f, kp * s, kd * s, nullptr, -1.0f};
    contact_joint_soft(rider, frame, position, n, std::fabs(e2), c, nullptr);
  }
}

void bike_feet_targets(const bike_record *bike, float left[3], float *left_weight, float right[3],
                       float *right_weight) {
  const bike_info *info = bike_info_of(bike);
  float lh[3], rh[3];
  world_point(bike->bodies[BIKE_RIDER], info->hips[0], lh);
  world_point(bike->bodies[BIKE_RIDER], info->hips[1], rh);
  bike_feet_targets_from_hips(bike, lh, rh, left, left_weight, right, right_weight);
}

void bike_feet_targets_from_hips(const bike_record *bike, const float lh[3], const float rh[3], float left[3],
                                 float *left_weight, float right[3], float *right_weight) {
  const bike_info *info = bike_info_of(bike);
  dBodyID frame = bike->bodies[BIKE_FRAME];
  float lp[3], rp[3];
  for (int k = 0; k < 3; k++) {
    lp[k] = info->pegs[0][k];
    rp[k] = info->pegs[1][k];
  }
  if (bike->crash_timer > 0) {
    float t = (bike->crash_timer < 128 ? bike->crash_timer : 128) / 128.0f;
    // As the timer falls from 128 the spread closes by 64, while the height starts to sink only
    // from 64. At 64 the pegs are still 1.75 up and about 0.67 back; at 0 all offsets are gone.
    float spread = clampf(2 * t - 1, 0, 1) / 2, up = 1.75f * clampf(2 * t, 0, 1), back = clampf(4 * t / 3, 0, 1);
    lp[0] -= spread;
    rp[0] += spread;
    lp[1] += up;
    rp[1] += up;
    lp[2] += back;
    rp[2] += back;
  }
  world_point(frame, lp, left);
  world_point(frame, rp, right);
  *left_weight = *right_weight = 0;
  if (bike->dab_blend != 0 && bike->crash_timer < 128) {
    float dx = rh[0] - lh[0], dz = rh[2] - lh[2];
    const dReal *m = dBodyGetRotation(frame);
    const dReal *fv = dBodyGetLinearVel(frame);
    float hx = (float)m[2], hz = (float)m[10];
    float lean = bike_lean_angle(bike);
    // q is the speed along the frame's -z, full at 15; g is the lean, full at 45 degrees. Their
    // product shifts the foot along -z: at full speed and lean by 2.5, at a standstill by 0.625
    // the other way.
    float q = clampf(-(float)(fv[0] * m[2] + fv[1] * m[6] + fv[2] * m[10]) / 15, 0, 1);
    float g = clampf(std::fabs(lean) * 4 / (float)M_PI, 0, 1);
    float back = (1.25f * q - 0.25f) * g * 2.5f;
    // With a lean between -0.1 and 0.1 both this block and the next apply, so both feet go down.
    if (lean > -0.1f) {
      // For a lean above -0.1 the clamp gives 1, so w equals dab_blend.
      float w = 1 - (1 - bike->dab_blend) * clampf((lean + 0.5f) * 2.5f, 0, 1);
      // Upright (g = 0) the foot lands half a hip width outside its hip; at 45 degrees it lands in
      // line with it.
      float goal[3] = {lh[0] + dx * (g - 1) / 2 - hx * back, 0, lh[2] + dz * (g - 1) / 2 - hz * back};
      goal[1] = (game_state.terrain ? terrain_height_at(game_state.terrain, goal[0], goal[2]) : 0) + 0.125f;
      for (int k = 0; k < 3; k++)
        left[k] += (goal[k] - left[k]) * w;
      *left_weight = w;
    }
    if (lean < 0.1f) {
      float w = 1 - (1 - bike->dab_blend) * clampf((0.5f - lean) * 2.5f, 0, 1);
      float goal[3] = {rh[0] + dx * (1 - g) / 2 - hx * back, 0, rh[2] + dz * (1 - g) / 2 - hz * back};
      goal[1] = (game_state.terrain ? terrain_height_at(game_state.terrain, goal[0], goal[2]) : 0) + 0.125f;
      for (int k = 0; k < 3; k++)
        right[k] += (goal[k] - right[k]) * w;
      *right_weight = w;
    }
  }
  if (bike->crash_timer > 0) {
    // From 128 up the foot is the flying one. At 96 it is halfway to the target, and from 64 down
    // only 1/128 of the difference remains.
    float f = clampf(2.0f * bike->crash_timer - 128, 1, 128) / 128;
    // The stored feet are read after left and right were written, so with a running timer the
    // caller must not pass the bike's own feet as outputs.
    for (int k = 0; k < 3; k++) {
      left[k] += (bike->left_foot[k] - left[k]) * f;
      right[k] += (bike->right_foot[k] - right[k]) * f;
    }
    *left_weight = *right_weight = 1;
  }
}

// Keeps the foot within reach of the hip; the velocity along the leg
// follows the hip's.
static void limb_reach_limit(dBodyID rider, const float hip_local[3], float reach, float foot[3], float vel[3]) {
  float hip[3], d[3], hv[3];
  world_point(rider, hip_local, hip);
  for (int k = 0; k < 3; k++)
    d[k] = foot[k] - hip[k];
  float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(l > reach))
    return;
  // A foot 4 away with reach 3 is drawn 1 back along the leg. Here l exceeds reach, so the
  // division is by a positive length.
  for (int k = 0; k < 3; k++) {
    d[k] /= l;
    foot[k] = hip[k] + d[k] * reach;
  }
  point_velocity(rider, hip_local, hv);
  float a = vel[0] * d[0] + vel[1] * d[1] + vel[2] * d[2];
  float b = hv[0] * d[0] + hv[1] * d[1] + hv[2] * d[2];
  for (int k = 0; k < 3; k++)
    vel[k] += (b - a) * d[k];
}

// Keeps the foot on or beyond the plane one unit down the rider's down
// axis from the left hip.
static void limb_floor_limit(dBodyID rider, const float left_hip_local[3], float foot[3], float vel[3]) {
  const dReal *m = dBodyGetRotation(rider);
  const float n[3] = {-(float)m[1], -(float)m[5], -(float)m[9]};
  float hip[3];
  world_point(rider, left_hip_local, hip);
  // s is the distance past the plane, measured downward along the rider's axis; negative means the
  // foot is too high.
  float s = 0;
  for (int k = 0; k < 3; k++)
    s += (foot[k] - (hip[k] + n[k])) * n[k];
  if (s >= 0)
    return;
  // With s = -0.25 the foot moves 0.25 down the rider's axis.
  for (int k = 0; k < 3; k++)
    foot[k] -= s * n[k];
  dVector3 pv;
  // Taken after the move, at the foot's new place. The velocity across the plane then becomes the
  // body's own, while motion along the plane is kept.
  dBodyGetPointVel(rider, foot[0], foot[1], foot[2], pv);
  float a = vel[0] * n[0] + vel[1] * n[1] + vel[2] * n[2];
  float b = (float)(pv[0] * n[0] + pv[1] * n[1] + pv[2] * n[2]);
  for (int k = 0; k < 3; k++)
    vel[k] += (b - a) * n[k];
}

void bike_limbs_step(bike_record *bike) {
  const bike_info *info = bike_info_of(bike);
  dBodyID rider = bike->bodies[BIKE_RIDER];
  // A blend of 1 fades out in a quarter of a second, 32 tics.
  bike->dab_blend = bike->dab_blend - 4 * dt > 0 ? bike->dab_blend - 4 * dt : 0;
  if (bike->crash_timer == 0) {
    float lw, rw;
    bike_feet_targets(bike, bike->left_foot, &lw, bike->right_foot, &rw);
    float v[3];
    dVector3 pv;
    dBodyGetPointVel(rider, bike->left_foot[0], bike->left_foot[1], bike->left_foot[2], pv);
    for (int k = 0; k < 3; k++)
      v[k] = (float)pv[k];
    for (int k = 0; k < 3; k++)
      bike->left_foot_velocity[k] = v[k];
    dBodyGetPointVel(rider, bike->right_foot[0], bike->right_foot[1], bike->right_foot[2], pv);
    for (int k = 0; k < 3; k++)
      bike->right_foot_velocity[k] = (float)pv[k];
    return;
  }
  float *feet[2] = {bike->left_foot, bike->right_foot};
  float *vels[2] = {bike->left_foot_velocity, bike->right_foot_velocity};
  for (int i = 0; i < 2; i++)
    for (int k = 0; k < 3; k++)
      feet[i][k] += vels[i][k] * dt;
  float reach = info->thigh_length + info->shin_length;
  for (int i = 0; i < 2; i++) {
    float *foot = feet[i], *vel = vels[i];
    vel[1] -= 32 * dt;
    float ground = (game_state.terrain ? terrain_height_at(game_state.terrain, foot[0], foot[2]) : 0) + 0.25f;
    // A foot that reaches 0.25 above the ground stops dead there; in the air it loses 1/16 of its
    // velocity each tic.
    if (foot[1] < ground) {
      foot[1] = ground;
      vel[0] = vel[1] = vel[2] = 0;
    } else {
      for (int k = 0; k < 3; k++)
        vel[k] *= 0.9375f;
    }
    // The floor limit comes last, so its plane holds at the end of the tic even where it pushes
    // the foot past the reach again.
    limb_reach_limit(rider, info->hips[i], reach, foot, vel);
    limb_floor_limit(rider, info->hips[0], foot, vel);
  }
}
