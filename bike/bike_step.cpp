// The bike dynamics step and its read-outs.
#include "bike/bike_step.h"

#include "bike/autopilot_lines.h"
#include "bike/bike.h"
#include "bike/bike_forces.h"
#include "bike/bike_laps.h"
#include "bike/bike_rider.h"
#include "bike/bike_setup_rules.h"
#include "state/game_state.h"
#include "terrain/ground_contact.h"
#include "terrain/terrain.h"
#include "core/text.h"

#include <cmath>

namespace {

const float dt = (float)tic_seconds;
const float pi = (float)M_PI;
const float slow_speed = 5.0f;
const float dab_speed = 15.0f;
const float rad_to_rpm = 9.549296585513721f;

// Unlike bike_clamp, this lets a value that is not a number through unchanged.
float clampf(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }
float sq(float x) { return x * x; }

// Values toward 0 by step; those within it become 0.
float dead_band(float x, float step) { return x > step ? x - step : x < -step ? x + step : 0.0f; }

// Takes off one turn per pass, so it suits angles only a little out of range; an infinite angle
// would never leave the loop.
float wrap_pi(float a) {
  while (a > pi)
    a -= 2 * pi;
  while (a < -pi)
    a += 2 * pi;
  return a;
}

// A body axis (column of the rotation) in world coordinates.
void body_axis(dBodyID body, int axis, float out[3]) {
  // The rotation is stored by rows of four values, so the column for an axis is every fourth
  // element.
  const dReal *m = dBodyGetRotation(body);
  for (int k = 0; k < 3; k++)
    out[k] = (float)m[4 * k + axis];
}

float length3(const dReal *v) { return (float)std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// A world vector in the body's frame.
void to_body(dBodyID body, const dReal *v, float out[3]) {
  dVector3 r;
  // Rotates only and ignores the body's position, which is what velocities and turn rates need.
  dBodyVectorFromWorld(body, v[0], v[1], v[2], r);
  for (int k = 0; k < 3; k++)
    out[k] = (float)r[k];
}

// Damping of a spring moving at rate v (negative compressing).
float damping(float v, float compression, float slow_compression, float rebound, float slow_rebound) {
  // The result opposes the motion: positive while compressing, negative while extending. The slow
  // term is added to the linear part c, but the sum stays between c / 8 and 8 * c, so damping
  // fades to 0 at rest instead of jumping by the slow term. With v = -2, compression 10 and a slow
  // term of 200, c is 20 and the sum of 220 is cut to 160.
  if (v < 0) {
    float c = -v * compression;
    return clampf(c + slow_compression, c / 8, 8 * c);
  }
  float c = v * rebound;
  return -clampf(c + slow_rebound, c / 8, 8 * c);
}

// What one tic reads once.
struct step_state {
  bike_record *bike;
  const bike_info *info;
  dBodyID frame;
  // Length of the frame's velocity, so it is never negative, even when the bike rolls backward.
  float speed;
  int front_on, rear_on;
  // From bike_lean_angle: negative when leaning to the right, 0 when upright.
  float lean;
  int32_t tic;
};

void crash_tests(step_state &s) {
  bike_record *bike = s.bike;
  // These are 1.5 times 31 and 1376, the strictest limits, which apply just after a long fall.
  float r_limit = 46.5f, a_limit = 2064.0f;
  if (bike->landing_tic >= bike->fall_tic) {
    // The limits tighten after a hard landing. a goes from 0 for a fall of 0.559 s to 1 at about
    // 0.685 s; c stays 1 for the first 0.125 s after touching down and reaches 0 at 0.25 s. With
    // both at 1, k is 1 and the limits are 31 and 1376; with either at 0, k is 1.5.
    float a = clampf(((bike->landing_tic - bike->fall_tic) * dt - 0.559f) * 7.9365087f, 0, 1);
    float c = clampf(((s.tic - bike->landing_tic) * dt - 0.25f) * -8.0f, 0, 1);
    float k = 1.5f - 0.5f * a * c;
    r_limit = 31 * k;
    a_limit = 1376 * k;
  }
  dBodyID rider = bike->bodies[BIKE_RIDER];
  const dReal *rv = dBodyGetLinearVel(rider);
  const dReal *rp = dBodyGetPosition(rider);
  dVector3 fv;
  // Compares the rider with the frame's velocity at the rider's own position, so turning together
  // with the frame does not count as separation.
  dBodyGetPointVel(s.frame, rp[0], rp[1], rp[2], fv);
  float sep = 0;
  for (int k = 0; k < 3; k++)
    sep += sq((float)(rv[k] - fv[k]));
  if (std::sqrt(sep) > r_limit && bike->crash_timer < 1 && bike->contact_timer >= 0)
    bike_crash(bike);
  // bike_step writes this slot at the end of each full step, so before that it still holds the
  // velocity from four tics ago. That is why the difference is divided by four tics, as 0.25 / dt.
  const float *old = bike->rider_velocity_history[s.tic & 3];
  float acc = 0;
  // Adding 32 to the vertical part makes a free fall at 32 per second squared read as 0 and a
  // rider at rest as 32, so the test measures what the rider feels.
  for (int k = 0; k < 3; k++)
    acc += sq(((float)rv[k] - old[k]) * (0.25f / dt) + (k == 1 ? 32.0f : 0.0f));
  if (std::sqrt(acc) > a_limit && bike->crash_timer == 0 && bike->contact_timer >= 0)
    bike_crash(bike);
}

void back_up_and_dab(step_state &s) {
  bike_record *bike = s.bike;
  const int crashed = bike->crash_timer > 0;
  if (bike->back_up > 0 && s.speed < slow_speed) {
    // A smooth push that starts and ends at 0 within each 128 tics; dividing by 127 makes the last
    // tic come out at exactly 0. The gate test below rounds up to a whole push: a drop at tic 300
    // gives (300 + 128) & ~127 = 384, so the rhythm never changes in the middle of a push.
    float f = (1 - std::cos((s.tic % 128) * 2 * pi / 127)) / 2;
    // Before the gate opens the rider pushes only one second in four.
    if (s.tic < ((game_state.gate_drop_tic + 128) & ~127) && (s.tic & 384) != 0)
      f = 0;
    bike->dab = crashed ? 0.0f : 1.0f;
    float z[3];
    // The frame's forward direction is its -z axis, so a target along +z moves the bike backward,
    // at 4 at the height of the push.
    body_axis(s.frame, 2, z);
    const float target[3] = {4 * f * z[0], 4 * f * z[1], 4 * f * z[2]};
    bike_pull_horizontal(bike, 2000, target);
    const double up[3] = {0, 1, 0};
    bike_angular_motor(s.frame, 0, up, f * -bike->steering * pi / 2, 2000);
    return;
  }
  if (!(bike->setup_bits & BIKE_BIT_AUTO_DAB))
    return;
  float u = bike->assists.max_dab_speed;
  // contact_timer moves toward 0 by one each tic, so -512 or less means that at least 511 more
  // tics of contact effect remain. dab_step raises its limit in the same way; keep the two alike.
  if (bike->contact_timer <= -512 && u < 75)
    u = 75;
  if (s.speed > u)
    return;
  // Above dab_speed the foot comes out only for a large enough lean: at speed 20 the threshold is
  // a third of pi / 4, and from 30 up it is the full pi / 4.
  if (s.speed > dab_speed && std::fabs(s.lean) < clampf((s.speed - dab_speed) / dab_speed, 0, 1) * pi / 4)
    return;
  if (bike->throttle == 0 || bike->clutch == 0 || s.speed < slow_speed || std::fabs(s.lean) > pi / 16) {
    // The slower the bike, the fuller the dab: with u = 30, a speed of 15 gives 0.5. It only ever
    // raises the rider's own dab, apart from the crash case, which gives 0.
    float d = (u - s.speed) / u;
    bike->dab = crashed ? 0.0f : clampf(d > bike->dab ? d : bike->dab, 0, 1);
    // Nearly stopped on both wheels without drive: brake fully and pull the frame's horizontal
    // speed to 0, so the bike stands still. bike_step puts the rider's own brake values back at
    // the end of the tic.
    if (s.speed < slow_speed && (bike->throttle == 0 || bike->clutch == 0) && s.front_on && s.rear_on) {
      bike->front_brake = 1;
      bike->rear_brake = 1;
      const float still[3] = {0, 0, 0};
      bike_pull_horizontal(bike, 1000, still);
    }
  }
}

void fork_step(step_state &s) {
  bike_record *bike = s.bike;
  dJointID slider = bike->joints[BIKE_FORK_SLIDER];
  // x is 0 with the fork extended and goes negative as it compresses, so preload - x grows with
  // compression.
  float x = (float)dJointGetSliderPosition(slider), v = (float)dJointGetSliderPositionRate(slider);
  float travel = s.info->fork_travel;
  float d = damping(v, bike->fork_compression, bike->fork_slow_compression, bike->fork_rebound,
                    bike->fork_slow_rebound);
  float f = (bike->fork_preload - x) * bike->fork_spring_rate + d;
  if (x <= 0) {
    // The air column shortens as the fork compresses. Capping squeeze at the travel keeps the
    // divisor from falling below oil_level. With an oil level of 0.5, a travel of 1 and x = -0.5,
    // the ratio is 1.5 / 1, its power about 1.764, and the added force about 63.
    float air = bike->fork_oil_level + travel;
    float squeeze = -x < travel ? -x : travel;
    f += ((float)std::pow(air / (air - squeeze), 1.4) - 1) * 82.4616928100586f;
  }
  // Fades the whole force in over the first 1/32 of the travel, so it is 0 at full extension and
  // does not jump there.
  f *= clampf(-32 * x / travel, 0, 1);
  // A positive force is asked for as a motor running outward at 100, a rate high enough to use the
  // full force. A negative one becomes a motor holding rate 0, which resists movement but does not
  // pull the fork in.
  bike_slider_motor(slider, f >= 0 ? 100 : 0, std::fabs(f));
}

void shock_step(step_state &s) {
  bike_record *bike = s.bike;
  dJointID pivot = bike->joints[BIKE_SWINGARM_PIVOT];
  float a = (float)dJointGetHingeAngle(pivot), w = (float)dJointGetHingeAngleRate(pivot);
  float travel = s.info->swingarm_travel;
  // The hinge angle is negative under compression; x is the used share of the travel, and only
  // that range is passed to the linkage curve.
  float x = clampf(-a / travel, 0, 1), value, rate;
  bike_shock_linkage(bike, x, &value, &rate);
  float d = damping(w * rate, bike->shock_compression, bike->shock_slow_compression, bike->shock_rebound,
                    bike->shock_slow_rebound);
  // rate is the linkage's leverage and enters twice: above it turns the hinge rate into shock
  // speed for the damping, here it turns the shock's force back into hinge torque. The first
  // factor fades the torque in over 1/32 of the travel, as in fork_step.
  float f = clampf(-32 * a / travel, 0, 1) * rate * ((bike->shock_preload + value) * bike->shock_spring_rate + d);
  bike_hinge_motor(pivot, f >= 0 ? 100 : 0, std::fabs(f));
}

// Clearance of a wheel above the ground under it.
float wheel_clearance(const bike_wheel_info &w, dBodyID body) {
  const dReal *p = dBodyGetPosition(body);
  float ground = game_state.terrain ? terrain_height_at(game_state.terrain, (float)p[0], (float)p[2]) : 0;
  // Measured straight down from the wheel's centre, so it goes negative when the tyre is sunk into
  // the ground. Without terrain the ground is at height 0.
  return (float)p[1] - ground - (w.radius + w.tyre_radius);
}

void arcade_steering(step_state &s) {
  bike_record *bike = s.bike;
  const bike_assists &a = bike->assists;
  float steer = bike->steering;
  float delta = (float)dJointGetHingeAngle(bike->joints[BIKE_STEERING_HEAD]);
  const dReal *p = dBodyGetPosition(s.frame);
  const dReal *v = dBodyGetLinearVel(s.frame);
  // Ground height under the place where the frame will be in one second at its present velocity.
  float ground = game_state.terrain ? terrain_height_at(game_state.terrain, (float)(p[0] + v[0]), (float)(p[2] + v[2]))
                                    : 0;
  // The 16 is the drop of one second at 32 per second squared. The air branch is taken when the
  // front wheel is off the ground and the frame will still be at least its model height above the
  // ground a second from now.
  if (!s.front_on && s.info->frame_position[1] <= (float)(p[1] + v[1] - 16) - ground) {
    float u = (bike->setup_bits & BIKE_BIT_AIR_STEERING) ? a.direct_steering * steer * a.steering_strength : 0;
    bike_steer_torque(bike, 1.5f * (-50 * delta + u));
    return;
  }
  float m = s.lean;
  // Roll damping of 40 or less gives 0, 80 or more gives 1; higher damping lowers the top roll
  // rate below from 1.5 to 1.
  float q = clampf((a.roll_damping - 40) * 0.025f, 0, 1);
  // The lean aimed for is -pi / 4 * steer. The roll rate is proportional to the distance from it
  // within 1/16 radian and constant beyond, which keeps the bike from swinging past the target.
  float off = std::fabs(pi / 4 * steer + m);
  float r = (off < 0.0625f ? off : 0.0625f) * (1.5f - 0.5f * q) * 16;
  if (m >= -pi / 4 * steer)
    r = -r;
  float z[3];
  body_axis(s.frame, 2, z);
  const double axis[3] = {z[0], z[1], z[2]};
  bike_angular_motor(s.frame, 0, axis, r, 1000);
  // Angle error, limited to a quarter radian, with errors under 1/32 ignored so that the bars rest
  // quietly.
  float e = dead_band(clampf(bike_direct_steer_angle(bike) - 0.5f * steer - delta, -0.25f, 0.25f), 0.03125f);
  // The error times 8 is the wanted hinge rate; the difference from the real rate becomes a torque
  // of at most two thirds of the steering strength.
  float e2 = dead_band(8 * e - (float)dJointGetHingeAngleRate(bike->joints[BIKE_STEERING_HEAD]), 0.0004166667f);
  float t = a.steering_strength * (e2 < -1.3333334f ? -0.6666667f : e2 > 1.3333334f ? 0.6666667f : 0.5f * e2);
  // Damps the frame's swing about its middle.
  dVector3 pv;
  // A point 20 units back on the z axis moves quickly even for a small yaw or pitch, so a weak
  // force against its velocity damps both. Roll about that axis does not move it and stays with
  // the motor above.
  dBodyGetRelPointVel(s.frame, 0, 0, 20, pv);
  const double f[3] = {-0.25 * pv[0], -0.25 * pv[1], -0.25 * pv[2]}, at[3] = {0, 0, 20};
  bike_add_force_at_rel_pos(s.frame, f, at);
  bike_steer_torque(bike, t);
}

void full_steering(step_state &s) {
  bike_record *bike = s.bike;
  bike_assists &a = bike->assists;
  const bike_info *info = s.info;
  float steer = bike->steering, ks = a.steering_strength, fmax = a.max_steering_force;
  float omega = (float)dJointGetHingeAngleRate(bike->joints[BIKE_FRONT_AXLE]);
  float m = s.lean;
  float delta = (float)dJointGetHingeAngle(bike->joints[BIKE_STEERING_HEAD]);
  float dd = bike_direct_steer_angle(bike);
  // Lock: full up to the full lock speed, then falling toward the
  // friction-scaled restricted lock.
  float v = (info->front_wheel.radius + info->front_wheel.tyre_radius) * omega;
  float mu = 1.0f;
  if (game_state.terrain) {
    const dReal *fp = dBodyGetPosition(bike->bodies[BIKE_FRONT_WHEEL]);
    mu = game_state.terrain->friction_coef[terrain_tile_at(game_state.terrain, (float)fp[0], (float)fp[2])][0];
  }
  // Less grip gives a wider lock: a restricted lock of 0.087 becomes about 0.17 at friction 0.5.
  // The floor of 0.125 keeps the division finite, and pi / 4 is the widest lock.
  float lock = a.restricted_lock / (mu > 0.125f ? mu : 0.125f);
  if (lock > pi / 4)
    lock = pi / 4;
  // At least 1 above the full lock speed, so the divisor in the blend below cannot be 0.
  float lock_speed = 1 + a.full_lock_speed > a.restricted_lock_speed ? 1 + a.full_lock_speed : a.restricted_lock_speed;
  float o = 1 / lock_speed;
  // Blends over 1 / v: 1 up to the full lock speed, 0 from lock_speed on. With speeds of 10 and
  // 50, v = 20 gives (0.05 - 0.02) / (0.1 - 0.02) = 0.375.
  float blend = clampf((1 / (v > 1 ? v : 1) - o) / (1 / a.full_lock_speed - o), 0, 1);
  lock = (pi / 4 - lock) * blend + lock;
  // Torque bounds keep the steering from running past the rolling angle
  // near the ground.
  float low = -fmax, high = fmax;
  if (v > 1) {
    float c = wheel_clearance(info->front_wheel, bike->bodies[BIKE_FRONT_WHEEL]);
    if (c < 0.5f) {
      // The permitted angle p is the lock with the tyre on the ground and widens to pi / 4 at a
      // clearance of 0.5, so the bounds close in gradually before a landing.
      float p = clampf(2 * c, 0, 1) * (pi / 4 - lock) + lock;
      float sp = 1.125f * p + 0.015f;
      // Once the rolling angle dd passes p, the lower bound climbs from -fmax, reaching 0.25 *
      // fmax at sp. From there on the torque must push the steering back. The other side mirrors
      // this with the upper bound.
      if (dd > p)
        low = (0.25f - 1.25f * clampf((dd - sp) / (p - sp), 0, 1)) * fmax;
      else if (dd < -p)
        high = fmax * (1.25f * clampf((dd + sp) / (sp - p), 0, 1) - 0.25f);
    }
  }
  float u = steer * ks * a.direct_steering;
  float b;
  if (!s.front_on || omega <= pi / 4) {
    // With the front wheel off the ground or hardly turning, the landing damping builds up from 1
    // to its factor over land_damping_rampup seconds, ready for the touchdown. A ramp time of 0
    // means at once and has to skip the division.
    if (a.land_damping_rampup != 0) {
      float next = bike->landing_damping + (a.land_damping_factor - 1) * dt / a.land_damping_rampup;
      bike->landing_damping = next < a.land_damping_factor ? next : a.land_damping_factor;
    } else {
      bike->landing_damping = a.land_damping_factor;
    }
    // In the air the only automatic torque is a spring that centres the bars.
    b = -50 * delta;
    if (!(bike->setup_bits & BIKE_BIT_AIR_STEERING))
      u = 0;
  } else {
    float w[3];
    to_body(s.frame, dBodyGetAngularVel(s.frame), w);
    // Turn rate about the frame's z axis, the roll rate; with the same sign as the lean m, the
    // bike is falling further over.
    float rho = w[2];
    // Taken before the falloff below, so the first tic on the ground still gets the full built-up
    // damping.
    float multiplier = bike->landing_damping;
    if (bike->landing_damping > 1) {
      if (a.land_damping_falloff != 0) {
        float next = bike->landing_damping - (a.land_damping_factor - 1) * dt / a.land_damping_falloff;
        bike->landing_damping = next > 1 ? next : 1;
      } else {
        bike->landing_damping = 1;
      }
    }
    b = a.roll_damping * multiplier * rho;
    float l = a.leveling * m;
    // Below this speed, damping and leveling are scaled from slow_damping_factor at standstill to
    // 1 at the limit. A limit of 0 turns this off, because speed is never below 0, and so also
    // avoids the division by it.
    if (s.speed < a.slow_damping_speed) {
      float g = clampf(s.speed / a.slow_damping_speed, 0, 1) * (1 - a.slow_damping_factor) + a.slow_damping_factor;
      b *= g;
      l *= g;
    }
    // Extra damping only past the roll limit and only while rolling further out: with a factor of
    // 10, a lean 0.1 beyond the limit doubles it. Rolling back toward upright is not held up.
    if (((m >= 0 && rho >= 0) || (m < 0 && rho < 0)) && std::fabs(m) > a.roll_limit_angle)
      b *= a.roll_limit_factor * (std::fabs(m) - a.roll_limit_angle) + 1;
    b += l;
    if (a.direct_steering < 1) {
      // With direct steering below 1, part of the torque comes from a roll rate controller. It
      // aims at a lean of -steer * roll_limit_angle, asks for 2.5 times the remaining angle as a
      // rate, and permits a higher rate toward upright than away from it.
      float z = -(steer * a.roll_limit_angle + m) * 2.5f;
      float zl = ((m < 0 && z >= 0) || (m >= 0 && z < 0)) ? 9.817477f : 3.926991f;
      z = clampf(z, -zl, zl);
      float e = dead_band(rho - z, 0.125f);
      float c0 = e < -0.25f ? -ks : e > 0.25f ? ks : 4 * ks * e;
      // c0 is the controller's torque, full beyond an error of 0.25. A direct steering of 0 uses
      // c0 alone; values closer to 1 shift the weight to the rider's torque u.
      u = (u - c0) * a.direct_steering + c0;
    }
  }
  float t = bike->contact_timer;
  if (t > 0) {
    // After a bike contact the automatic torque b is off while 64 or more tics remain, then
    // regains its range: 32 tics left permit up to 100. The rider's own u is not limited here.
    float lim = 200 * clampf((64 - t) / 64, 0, 1);
    b = clampf(b, -lim, lim);
  }
  // Steering saturation: how far the steering already runs into the lock.
  float q = clampf((v - 5) / (15 - 5), 0, 1);
  // r runs from 0 at c2 to 1 at c2 + span. At a tyre speed of 15 or more that is from 0.25 to 0.75
  // of the lock; at 5 or less, from 0 to 0.125 of it.
  float c2 = 0.25f * q * lock;
  float span = (0.625f * q + 0.125f) * lock - c2;
  float r, w;
  if (m < 0) {
    r = (dd - c2) / span;
    // w does the same for the hinge angle itself: 0 at 15 degrees and 1 at 30 degrees to the side
    // of the lean.
    w = (delta + pi / 12) * (-12 / pi);
  } else {
    r = -(dd + c2) / span;
    w = (delta - pi / 12) * 12 / pi;
  }
  if (r > 1)
    r = 1;
  w = clampf(w, 0, 1);
  // r has no lower limit of its own, but w is at least 0, so the larger of them lies in 0..1.
  // dab_step uses it to scale the support force above slow_speed.
  bike->steering_saturation = r > w ? r : w;
  float torque = 1.5f * (b + u);
  if (torque > high)
    torque = high;
  if (torque < low)
    torque = low;
  bike_steer_torque(bike, torque);
}

float gear_reduction(const bike_record *bike, const bike_info *info) {
  // Turns of the engine for one turn of the rear wheel. engine_step divides by it, so the current
  // gear must have a ratio other than 0.
  return info->gear_ratios[bike->gear] * info->primary_reduction * bike->final_drive;
}

void auto_shift(step_state &s) {
  bike_record *bike = s.bike;
  // Shifts are considered only on every 32nd tic, which leaves time between two gear changes.
  if (!(bike->setup_bits & BIKE_BIT_AUTO_SHIFT) || (s.tic & 31) != 0)
    return;
  // The swingarm must be slightly compressed, meaning that the rear wheel carries load.
  if (!(dJointGetHingeAngle(bike->joints[BIKE_SWINGARM_PIVOT]) < -0.01))
    return;
  const float *pv = bike->rear_contact.point_velocity;
  // A contact point moving faster than 2 means a sliding wheel, whose spin says little about the
  // bike's speed.
  if (s.rear_on && sq(pv[0]) + sq(pv[1]) + sq(pv[2]) > 4)
    return;
  // Taken from the rear wheel through the gearing, not from the engine, so a slipping clutch does
  // not cause a shift.
  float rpm = (float)dJointGetHingeAngleRate(bike->joints[BIKE_REAR_AXLE]) * gear_reduction(bike, s.info) * rad_to_rpm;
  // In first gear the search for -1 answers 0. When the next gear up is absent, the search for
  // gear + 1 comes back down to the present gear.
  if (rpm < s.info->downshift_rpm)
    bike->gear = bike_gear_search(s.info->gear_ratios, bike->gear - 1);
  else if (rpm > s.info->upshift_rpm)
    bike->gear = bike_gear_search(s.info->gear_ratios, bike->gear + 1);
}

void engine_step(step_state &s) {
  bike_record *bike = s.bike;
  const bike_info *info = s.info;
  dBodyID rear = bike->bodies[BIKE_REAR_WHEEL];
  dJointID axle = bike->joints[BIKE_REAR_AXLE];
  float e = bike_engine_torque(bike);
  if (bike->setup_bits & BIKE_BIT_STOP_WHEELIES) {
    float w[3];
    to_body(s.frame, dBodyGetAngularVel(s.frame), w);
    // Cuts drive while the front wheel is up and not coming down at a clear rate. Only positive
    // torque is removed, so engine braking stays.
    if (!s.front_on && s.rear_on && w[0] > -0.03125f && e > 0)
      e = 0;
  }
  float axle_angle = (float)dJointGetHingeAngle(axle);
  float axle_rate = (float)dJointGetHingeAngleRate(axle);
  float twist = bike->drive_angle - axle_angle;
  // Both angles lie within one turn about 0, so a single correction gives the short way round.
  if (twist > pi)
    twist -= 2 * pi;
  else if (twist < -pi)
    twist += 2 * pi;
  float rpm = bike_rpm(bike);
  float c = bike->clutch;
  float acr = bike->assists.auto_clutch_rpms;
  if (rpm <= acr + 2000) {
    // The automatic clutch is open at or below acr and closed 2000 rpm above it: with acr at 5000,
    // 6000 rpm gives 0.5. It can only reduce what the rider's lever passes on.
    float k = clampf((rpm - acr) * 0.0005f, 0, 1);
    c = c < k ? c : k;
  }
  float g = gear_reduction(bike, info);
  // The drivetrain acts as a spring and damper between engine and axle; the damping part is
  // limited to 500 either way so that a large speed difference cannot produce a shock.
  float t = clampf((bike->engine_speed - axle_rate * g) * info->drivetrain_damping, -500, 500) +
            info->drivetrain_stiffness * twist;
  if (t < 0)
    c = bike->clutch;  // engine braking goes through the clutch lever alone
  t = clampf(t, -1000000, 1000000);
  // The twist the drivetrain may keep shrinks with the clutch. With the clutch open, drive_angle
  // follows the axle, so no stored twist is released when it closes again. t was computed from the
  // twist before this limit.
  float k = pi / 4 * c;
  if (twist > k)
    bike->drive_angle = axle_angle + k;
  else if (twist < -k)
    bike->drive_angle = axle_angle - k;
  float tc = t * c * c;
  const double check[2] = {tc, (-tc / g + e) / info->engine_inertia};
  // Leaves before any torque is applied or the engine speed changes, so a bad value does not
  // spread into the bodies or the engine state.
  if (!bike_finite(check, 2, "drivetrain"))
    return;
  // The frame takes the opposite torque, so the drivetrain adds no turning to the bike as a whole.
  bike_add_rel_torque(rear, -tc, 0, 0);
  bike_add_rel_torque(s.frame, tc, 0, 0);
  bike->engine_speed += (-tc / g + e) / info->engine_inertia * dt;
  // Uses the speed just updated above, and divides by g because drive_angle is measured at the
  // axle.
  bike->drive_angle = wrap_pi(bike->drive_angle + bike->engine_speed * dt / g);
}

void brakes_step(step_state &s) {
  bike_record *bike = s.bike;
  const bike_assists &a = bike->assists;
  float front = bike->front_brake * a.brake_torque;
  const float *fv = bike->front_contact.point_velocity;
  // Antilock lets the brake go for this tic when the contact point slides faster than 2; the
  // squares are compared with 4 to save a root.
  if ((bike->setup_bits & BIKE_BIT_FRONT_ANTILOCK) && s.front_on && sq(fv[0]) + sq(fv[1]) + sq(fv[2]) > 4)
    front = 0;
  // Front wheel down and rear wheel up is the start of a stoppie, so the front brake is released.
  if ((bike->setup_bits & BIKE_BIT_STOP_STOPPIES) && s.front_on && !s.rear_on)
    front = 0;
  // A brake is a motor aiming at rate 0 with the brake torque as its limit, so it can stop the
  // wheel but not turn it backward.
  bike_hinge_motor(bike->joints[BIKE_FRONT_AXLE], 0, front);
  float rear = bike->rear_brake * a.rear_brake_torque;
  const float *rv = bike->rear_contact.point_velocity;
  if ((bike->setup_bits & BIKE_BIT_REAR_ANTILOCK) && s.rear_on && sq(rv[0]) + sq(rv[1]) + sq(rv[2]) > 4)
    rear = 0;
  bike_hinge_motor(bike->joints[BIKE_REAR_AXLE], 0, rear);
}

void wobble_damping(step_state &s) {
  bike_record *bike = s.bike;
  dBodyID wheel = bike->bodies[BIKE_FRONT_WHEEL];
  const dReal *w = dBodyGetAngularVel(wheel);
  float a[3];
  body_axis(wheel, 0, a);
  double spin = a[0] * w[0] + a[1] * w[1] + a[2] * w[2];
  double k = bike->assists.steering_damping, t[3];
  // a * spin is the part of the wheel's rotation along its axle. Subtracting w leaves just the
  // sideways part, reversed, so the wobble is damped and the rolling is not slowed. The frame
  // takes the opposite torque.
  for (int i = 0; i < 3; i++)
    t[i] = k * (a[i] * spin - w[i]);
  bike_add_torque(wheel, t[0], t[1], t[2]);
  bike_add_torque(s.frame, -t[0], -t[1], -t[2]);
}

// Takes out of the frame the net force and moment the permanent joints
// put on the bike in the last world step.
void joint_balance(step_state &s) {
  bike_record *bike = s.bike;
  // The feedback comes from an earlier world step, so the first tics have nothing usable yet.
  if (game_state.current_tic < 2 || bike->crash_timer > 0)
    return;
  double f[3] = {0, 0, 0}, t[3] = {0, 0, 0};
  const dReal *pf = dBodyGetPosition(s.frame);
  for (int j = 0; j < BIKE_JOINT_COUNT; j++) {
    dJointID joint = bike->joints[j];
    dBodyID b1 = dJointGetBody(joint, 0), b2 = dJointGetBody(joint, 1);
    // A joint without two bodies ends the whole correction. Nothing has been applied at this
    // point, so no partial sum reaches the frame.
    if (!b1 || !b2)
      return;
    const dJointFeedback &fb = bike->joint_feedback[j];
    const dReal *p1 = dBodyGetPosition(b1), *p2 = dBodyGetPosition(b2);
    double r1[3] = {p1[0] - pf[0], p1[1] - pf[1], p1[2] - pf[2]};
    double r2[3] = {p2[0] - pf[0], p2[1] - pf[1], p2[2] - pf[2]};
    for (int k = 0; k < 3; k++) {
      // k, k1 and k2 run cyclically through the axes, which gives the cross product of lever arm
      // and force. The arms are measured from the frame's position because the correction is
      // applied there.
      int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
      f[k] += fb.f1[k] + fb.f2[k];
      t[k] += fb.t1[k] + fb.t2[k] + (r1[k1] * fb.f1[k2] - r1[k2] * fb.f1[k1]) + (r2[k1] * fb.f2[k2] - r2[k2] * fb.f2[k1]);
    }
  }
  bike_add_force(s.frame, -f[0], -f[1], -f[2]);
  bike_add_torque(s.frame, -t[0], -t[1], -t[2]);
}

// The checkpoint of the bike's current timing index (the normal lap
// wrapped); 0 when the track has none.
int checkpoint_target(const bike_record *bike, float *tx, float *tz) {
  const game_state_record &g = game_state;
  if (g.checkpoint_count <= 0)
    return 0;
  int32_t passed = bike->checkpoints_passed, index = 0;
  // Also keeps the modulo below from dividing by 0.
  if (g.normal_lap_length <= 0)
    passed = -1;  // index 0
  else if (passed >= g.first_lap_length)
    passed = (passed - g.first_lap_length) % g.normal_lap_length + g.first_lap_length;
  if (passed >= 0 && passed < g.first_lap_length + g.normal_lap_length && passed < MAX_LAP_ENTRIES) {
    index = g.lap_gates[passed];
    // The stored entry carries the timed-gate mark as an added value, which has to come off before
    // it can serve as an index.
    if (index >= TIMED_GATE_FLAG)
      index -= TIMED_GATE_FLAG;
  }
  if (index < 0 || index >= g.checkpoint_count)
    index = 0;
  *tx = g.checkpoints[index].centre[0];
  *tz = g.checkpoints[index].centre[2];
  return 1;
}

// The section's line with points and the lowest recorded time (the first
// of equals); null when none has points.
const autopilot_line *best_line(int32_t section) {
  const autopilot_line *lines = autopilot_section_lines(section), *best = nullptr;
  if (!lines)
    return nullptr;
  for (int i = 0; i < AUTOPILOT_LINES_PER_SECTION; i++)
    if (lines[i].count > 0 && lines[i].points && (!best || lines[i].time_a < best->time_a))
      best = &lines[i];
  return best;
}

// Where a bike lying on its side turns to: a computer rider toward the
// point of its path it is at; a human rider four samples on along the
// best racing line of its section from the point nearest to it; else the
// checkpoint it rides toward. 0 when there is nothing to turn to.
int realign_target(bike_record *bike, float *tx, float *tz) {
  if (bike->autopilot.personality != 0) {
    int32_t i = bike->autopilot.path_index;
    // The index is checked against the path's present length; outside it, the rider heads for the
    // checkpoint instead.
    if (i >= 0 && i < bike->path.count) {
      const autopilot_point *p = (const autopilot_point *)arr_at(&bike->path, i);
      *tx = p->x;
      *tz = p->z;
      return 1;
    }
    return checkpoint_target(bike, tx, tz);
  }
  const dReal *f = dBodyGetPosition(bike->bodies[BIKE_FRAME]);
  int32_t section = autopilot_section_index(bike->checkpoints_passed);
  // The second attempt serves a bike at the very end of its section's line. If it is at the end of
  // the next line as well, the checkpoint is used.
  for (int attempt = 0; attempt < 2; attempt++, section++) {
    const autopilot_line *line = best_line(section);
    if (!line || line->count < 2)
      break;
    int32_t nearest = 0;
    double best = 1e300;
    for (int32_t i = 0; i < line->count; i++) {
      const autopilot_point &p = line->points[i];
      double d = (p.x - f[0]) * (p.x - f[0]) + (p.y - f[1]) * (p.y - f[1]) + (p.z - f[2]) * (p.z - f[2]);
      if (d < best) {
        best = d;
        nearest = i;
      }
    }
    if (nearest == line->count - 1)
      continue;  // at its end: the next section's line
    int32_t ahead = nearest + 4;
    const autopilot_point *p = &line->points[nearest];
    // The look-ahead may run into the next section: with 100 points and the nearest at 98, ahead
    // is 102 and k is 2, the third point of the next line, or its last if it is shorter. Without a
    // next line, the nearest point itself stays the target.
    if (ahead < line->count) {
      p = &line->points[ahead];
    } else if (const autopilot_line *next = best_line(section + 1)) {
      int32_t k = ahead - line->count;
      p = &next->points[k < next->count ? k : next->count - 1];
    }
    *tx = p->x;
    *tz = p->z;
    return 1;
  }
  return checkpoint_target(bike, tx, tz);
}

// Dab, realign and support torque (step 18). Answers 0 when the step goes
// straight on to the restore.
void dab_step(step_state &s) {
  bike_record *bike = s.bike;
  const bike_assists &a = bike->assists;
  if (bike->crash_timer > 0) {
    // Rises by 8 per second, so a full blend takes an eighth of a second.
    bike->dab_blend = bike->dab_blend + 8 * dt < 1 ? bike->dab_blend + 8 * dt : 1;
    return;
  }
  float m = s.lean;
  if (bike->dab == 0)
    return;
  if (!s.front_on) {
    // The rider must be near the ground to put a foot down.
    float c[3], pt[3], n[3], depth;
    const dReal *rp = dBodyGetPosition(bike->bodies[BIKE_RIDER]);
    for (int k = 0; k < 3; k++)
      c[k] = (float)rp[k];
    // The test sphere sits at the rider and reaches 1 unit further than the rider's model height.
    // Without terrain there is no ground to step on, so no dab.
    if (!game_state.terrain ||
        !sphere_terrain_contact(game_state.terrain, c, 1 + s.info->rider_position[1], pt, n, &depth))
      return;
  }
  float u = a.max_dab_speed;
  if (bike->contact_timer <= -512 && u < 75)
    u = 75;
  if (s.speed > u)
    return;
  // Above dab_speed the foot helps only with both wheels down and a lean of at least 3 * pi / 16.
  if (s.speed > dab_speed && (!s.front_on || !s.rear_on || std::fabs(m) < 0.5890486f))
    return;
  bike->dab_blend = bike->dab_blend + 8 * dt < 1 ? bike->dab_blend + 8 * dt : 1;
  if (bike->arcade)
    return;
  // Between 22.5 and 63 degrees of lean. Outside that range, the code goes straight to the support
  // force.
  if (s.speed < slow_speed && std::fabs(m) > pi / 8 && std::fabs(m) < 1.0995574f) {
    // Lying on its side.
    float rate = bike->contact_timer < 0 ? pi : pi / 2;
    int realign = 0;
    const game_state_record &g = game_state;
    if (g.checkpoint_count > 0 && bike->checkpoints_passed >= 1 && !bike->finished && race_bike_finished(bike))
      realign = 0;
    else
      realign = (bike->setup_bits & BIKE_BIT_AUTO_ALIGN) && bike->back_up <= 0.125f;
    float tx, tz, h[3];
    body_axis(s.frame, 2, h);
    // Squared horizontal length of the frame's z axis. When the bike points almost straight up or
    // down, this is too small to give a heading, and the turn is skipped.
    float hl = sq(h[0]) + sq(h[2]);
    if (realign && hl > 1.0f / 1024 && realign_target(bike, &tx, &tz)) {
      hl = std::sqrt(hl);
      float hx = h[0] / hl, hz = h[2] / hl;
      const dReal *p = dBodyGetPosition(s.frame);
      // h points to the rear of the bike, so ahead is negative when the target lies in front. side
      // is positive when the target is to the right.
      float ahead = (tx - (float)p[0]) * hx + (tz - (float)p[2]) * hz;
      float side = ((float)p[2] - tz) * hx + (tx - (float)p[0]) * hz;
      const double up[3] = {0, 1, 0};
      double target = side < 0 ? rate : -rate;
      // With the target in front and within a quarter of its distance to the side, the turning
      // torque shrinks with the remaining offset: ahead -20 and side 2 give a factor of 0.4. It
      // reaches 1 at the edge of that range, so it joins the other case without a jump. This case
      // goes on to the support force.
      if (ahead < 0 && -0.25f * ahead > std::fabs(side)) {
        bike_angular_motor(s.frame, 0, up, target, 320.0 * bike->total_mass * std::fabs(4 * side / ahead));
      } else {
        // Far off the heading, the bike is turned first: full torque, an upward force on each
        // wheel that touches the ground, and no support force in this tic.
        bike_angular_motor(s.frame, 0, up, target, 320.0 * bike->total_mass);
        if (s.front_on)
          bike_add_force(bike->bodies[BIKE_FRONT_WHEEL], 0, 32.0 * bike->total_mass, 0);
        if (s.rear_on)
          bike_add_force(bike->bodies[BIKE_REAR_WHEEL], 0, 32.0 * bike->total_mass, 0);
        return;
      }
    }
  }
  // Support torque toward upright.
  if (s.speed >= slow_speed && bike->contact_timer > 0)
    return;
  float w[3];
  to_body(s.frame, dBodyGetAngularVel(s.frame), w);
  float rho = w[2];
  // o is the wanted roll rate back toward upright, opposite in sign to the lean, and it tapers off
  // below pi / 16 so the bike does not swing over to the other side.
  float o = (bike->setup_bits & BIKE_BIT_AUTO_DAB) && bike->contact_timer < 0 ? 3 * pi / 8 : pi / 8;
  if (m >= 0)
    o = -o;
  if (std::fabs(m) < pi / 16)
    o *= std::fabs(m) * 16 / pi;
  // Pushes only while the bike rolls upright more slowly than o; once it is fast enough, d is 0.
  float d = (o > 0 && rho < o) ? -400.0f : (o < 0 && rho > o) ? 400.0f : 0.0f;
  if (std::fabs(m) < pi / 32)
    d *= std::fabs(m) * 32 / pi;
  if (bike->back_up < 0.125f || s.speed > slow_speed) {
    float ud = a.max_dab_speed;
    // c is the lean beyond what the speed permits without help. The allowance grows from 0 at rest
    // to 1.25 times the roll limit by dab_speed, then to 2.5 * pi at the max dab speed. No lean
    // exceeds that, so c is negative there.
    float c = std::fabs(m);
    if (s.speed > 0) {
      if (s.speed >= ud)
        c -= 2.5f * pi;
      else if (s.speed >= dab_speed)
        c -= (clampf((sq(s.speed) - 225) / (sq(ud) - 225), 0, 1) * (2 * pi - a.roll_limit_angle) +
              a.roll_limit_angle) * 1.25f;
      else
        c -= a.roll_limit_angle * 1.25f * (1 - (float)std::pow(1 - clampf(sq(s.speed) / sq(ud), 0, 1), 32));
    }
    // Full support from a quarter radian over the allowance. Below that, the rider can still ask
    // for it by steering against the lean: half steering gives nothing extra, full steering all of
    // it.
    float wc = clampf(4 * c, 0, 1);
    float sp = o >= 0 ? -bike->steering : bike->steering;
    d *= clampf((sp - 0.5f) * 2, 0, 1) * (1 - wc) + wc;
    // At speed the foot helps only as far as the steering has run out of room to right the bike.
    if (s.speed > slow_speed)
      d *= bike->steering_saturation;
  }
  if (d == 0)
    return;
  float up[3];
  body_axis(s.frame, 1, up);
  const double at[3] = {0, 4, 0};
  // Tipped more than about 45 degrees, the bike is lifted straight up in world coordinates at a
  // point 4 units above its origin. Less tipped, it gets an eighth of that lift and a sideways
  // push in the frame's own axes.
  if (up[1] < 0.707f) {
    const double f[3] = {0, std::fabs(d), 0};
    bike_add_force_at_rel_pos(s.frame, f, at);
  } else {
    const double f[3] = {0, std::fabs(d) / 8, 0}, side[3] = {d, 0, 0};
    bike_add_force_at_rel_pos(s.frame, f, at);
    bike_add_rel_force_at_rel_pos(s.frame, side, at);
  }
}

}  // namespace

float bike_rpm(const bike_record *bike) { return bike->engine_speed * rad_to_rpm; }

float bike_engine_torque(const bike_record *bike) {
  const bike_info *info = bike_info_of(bike);
  float rpm = bike_rpm(bike);
  float eb = bike_info_engine_braking(info, rpm), tq = bike_info_torque(info, rpm);
  // Throttle blends between the engine braking at 0 and the full torque curve at 1, both at the
  // current rpm.
  return eb + (tq - eb) * bike->throttle;
}

static float readout(float speed, float compression, float slow_compression, float rebound, float slow_rebound,
                     float *trace) {
  // Answers the sum of the speed part and the slow part without the limits that damping applies.
  // *trace is the slow part's share of the sum, set to 0 when the sum is 0.
  float k, g;
  if (speed < 0) {
    k = -speed * compression;
    g = slow_compression;
  } else {
    k = speed * rebound;
    g = slow_rebound;
  }
  *trace = k + g != 0 ? g / (k + g) : 0;
  return k + g;
}

float bike_fork_readout(const bike_record *bike, float *position, float *speed, float *trace) {
  const bike_info *info = bike_info_of(bike);
  dJointID slider = bike->joints[BIKE_FORK_SLIDER];
  *position = -(float)dJointGetSliderPosition(slider) / info->fork_travel;
  *speed = (float)dJointGetSliderPositionRate(slider);
  // Uses the model's base damping, not the bike's own values that fork_step uses, so a changed
  // setup does not alter this read-out.
  return readout(*speed, info->fork_compression, info->fork_slow_compression, info->fork_rebound,
                 info->fork_slow_rebound, trace);
}

float bike_shock_readout(const bike_record *bike, float *position, float *speed, float *trace) {
  const bike_info *info = bike_info_of(bike);
  dJointID pivot = bike->joints[BIKE_SWINGARM_PIVOT];
  float x = clampf(-(float)dJointGetHingeAngle(pivot) / info->swingarm_travel, 0, 1), value, rate;
  bike_shock_linkage(bike, x, &value, &rate);
  *position = x;
  *speed = (float)dJointGetHingeAngleRate(pivot) * rate;
  return readout(*speed, info->shock_compression, info->shock_slow_compression, info->shock_rebound,
                 info->shock_slow_rebound, trace);
}

void bike_shock_linkage(const bike_record *bike, float x, float *value, float *rate) {
  const bike_info *info = bike_info_of(bike);
  // The break must lie strictly between 0 and 1, because each piece divides by its width h.
  float b = info->linkage_break;
  float x0, h, p0, p1, m0, m1;
  if (x <= b) {
    x0 = 0;
    h = b;
    p0 = 0;
    p1 = info->linkage_break_value;
    m0 = info->linkage_slope_start;
    m1 = info->linkage_slope_break;
  } else {
    x0 = b;
    h = 1 - b;
    p0 = info->linkage_break_value;
    p1 = info->linkage_end_value;
    m0 = info->linkage_slope_break;
    m1 = info->linkage_slope_end;
  }
  // Slopes are given per unit of x, but the cubic runs over t from 0 to 1, so they are scaled by
  // the piece's width; *rate divides by h again to undo this.
  m0 *= h;
  m1 *= h;
  float t = (x - x0) / h;
  // Coefficients of a cubic with given values and slopes at both ends. At t = 1 the terms add up
  // to p1, and both pieces share value and slope at the break, so neither spring force nor
  // leverage jumps there.
  float l = 3 * (p1 - p0) - m1 - 2 * m0, m = m1 + m0 - 2 * (p1 - p0);
  *value = ((m * t + l) * t + m0) * t + p0;
  *rate = ((2 * l + 3 * m * t) * t + m0) / h;
}

float bike_lean_angle(const bike_record *bike) {
  dBodyID frame = bike->bodies[BIKE_FRAME];
  const dReal *p = dBodyGetPosition(frame);
  dVector3 u, ahead;
  dBodyGetRelPointPos(frame, 0, 1, 0, u);
  dBodyGetRelPointPos(frame, 0, 0, -1, ahead);
  double fx = ahead[0] - p[0], fz = ahead[2] - p[2], fl = std::sqrt(fx * fx + fz * fz);
  // A bike pointing straight up or down has no horizontal heading; fx and fz stay 0 and the answer
  // is a lean of 0.
  if (fl > 0) {
    fx /= fl;
    fz /= fl;
  }
  // How far the frame's up axis points to the right of the heading. The clamp keeps rounding from
  // taking acos out of its range. Only this sideways part counts, so an upside-down bike also
  // reads as 0.
  float s = clampf((float)((u[2] - p[2]) * fx - (u[0] - p[0]) * fz), -1, 1);
  return std::acos(s) - pi / 2;
}

float bike_direct_steer_angle(const bike_record *bike) {
  const bike_info *info = bike_info_of(bike);
  float v[3];
  to_body(bike->bodies[BIKE_FORK_UPPER], dBodyGetLinearVel(bike->bodies[BIKE_FRONT_WHEEL]), v);
  float d[3];
  for (int k = 0; k < 3; k++)
    d[k] = info->fork_upper_position[k] - info->fork_lower_position[k];
  float dl = std::sqrt(sq(d[0]) + sq(d[1]) + sq(d[2]));
  // Speed along the direction at right angles to both the fork line and the x axis. It is positive
  // to the rear, hence the -fwd below.
  float fwd = (v[2] * d[1] - v[1] * d[2]) / dl;
  // At a speed of 1 or less the direction of travel is too uncertain, so the angle is 0.
  if (sq(fwd) + sq(v[0]) > 1)
    return -std::atan2(v[0], -fwd);
  return 0;
}

void bike_steer_torque(bike_record *bike, float t) {
  const bike_info *info = bike_info_of(bike);
  float d[3];
  for (int k = 0; k < 3; k++)
    d[k] = info->fork_upper_position[k] - info->fork_lower_position[k];
  float dl = std::sqrt(sq(d[0]) + sq(d[1]) + sq(d[2]));
  // The axis runs from the fork's lower to its upper position in the model and turns with the
  // frame. The frame gets the opposite torque, so steering adds no net turning to the bike.
  dVector3 w;
  dBodyVectorToWorld(bike->bodies[BIKE_FRAME], d[0] / dl, d[1] / dl, d[2] / dl, w);
  bike_add_torque(bike->bodies[BIKE_FRONT_WHEEL], t * w[0], t * w[1], t * w[2]);
  bike_add_torque(bike->bodies[BIKE_FRAME], -t * w[0], -t * w[1], -t * w[2]);
}

void bike_pull_horizontal(bike_record *bike, float k, const float target[3]) {
  const dReal *v = dBodyGetLinearVel(bike->bodies[BIKE_FRAME]);
  float e[3] = {(float)v[0] - target[0], (float)v[1] - target[1], (float)v[2] - target[2]};
  float l2 = sq(e[0]) + sq(e[1]) + sq(e[2]);
  // Errors below 0.25 are left alone. Above that the force grows until the error is 1.5, where it
  // reaches k. The vertical error counts toward the length, but no vertical force is applied.
  if (l2 < 0.0625f)
    return;
  float l = std::sqrt(l2);
  float b = clampf((l - 0.25f) * 0.8f, 0, 1) * k / l;
  bike_add_force(bike->bodies[BIKE_FRAME], -e[0] * b, 0, -e[2] * b);
}

void bike_step(bike_record *bike) {
  // Collects what the sub-steps share. The contact flags and the lean are filled in at step 4,
  // after the faded bike has left, so nothing before that may read them.
  step_state s;
  s.bike = bike;
  s.info = bike_info_of(bike);
  s.frame = bike->bodies[BIKE_FRAME];
  s.tic = game_state.current_tic;
  s.speed = length3(dBodyGetLinearVel(s.frame));
  // 1. Rider down once the bike has nearly stopped after the start.
  if (bike->stopped == 0 && s.tic * tic_seconds > game_state.gate_drop_tic * tic_seconds + 2 && s.speed < slow_speed)
    bike->stopped = 1;
  // 2. A faded bike only moves its feet.
  if (bike->presence <= 0.25f) {
    bike_limbs_step(bike);
    return;
  }
  // 3. The after-effect of a bike-to-bike contact wears off.
  if (bike->contact_timer < -1)
    bike->contact_timer += 1;
  else if (bike->contact_timer > 1)
    bike->contact_timer -= 1;
  else
    bike->contact_timer = 0;
  // 4. Air time.
  s.front_on = bike->front_contact.depth > 0;
  s.rear_on = bike->rear_contact.depth > 0;
  if (!s.front_on && !s.rear_on) {
    // landing_tic >= fall_tic means that no fall is open. The first descending tic in the air
    // opens one, and the first contact after it closes it; crash_tests takes the fall's length
    // from the two.
    if (dBodyGetLinearVel(s.frame)[1] < 0 && bike->landing_tic >= bike->fall_tic)
      bike->fall_tic = s.tic;
  } else if (bike->landing_tic < bike->fall_tic) {
    bike->landing_tic = s.tic;
  }
  s.lean = bike_lean_angle(bike);
  // 5. Crash tests.
  if (bike->crash_timer == 0 && !bike->arcade)
    crash_tests(s);
  // 6. A crashed rider.
  if (bike->crash_timer >= 1)
    bike_crashed_tic(bike);
  // 7. The assists change dab and brakes for this tic only.
  const float saved_dab = bike->dab, saved_front = bike->front_brake, saved_rear = bike->rear_brake;
  // 8 to 11.
  back_up_and_dab(s);
  // Runs after the automatic dab and before the restore, so it sees this tic's temporary dab and
  // brake values.
  bike_rider_springs(bike);
  fork_step(s);
  shock_step(s);
  // 12. Steering; without the arcade flag the saturation starts from 0
  // whether or not the rider is on.
  if (!bike->arcade)
    bike->steering_saturation = 0;
  if (bike->crash_timer < 1) {
    if (bike->arcade)
      arcade_steering(s);
    else
      full_steering(s);
  }
  // 13 to 17.
  auto_shift(s);
  // After auto_shift, so a new gear's ratio already applies in this tic.
  engine_step(s);
  brakes_step(s);
  wobble_damping(s);
  joint_balance(s);
  // 18. Dab, realign, support.
  dab_step(s);
  // 19. Restore, feet, rider velocity history.
  bike->dab = bike->crash_timer > 0 ? 0.0f : clampf(saved_dab, 0, 1);
  // The brakes and the dab step have used the temporary values by now. Without the restore, an
  // automatic dab or brake would last into the next tic as if the rider had asked for it.
  bike->front_brake = clampf(saved_front, 0, 1);
  bike->rear_brake = clampf(saved_rear, 0, 1);
  bike_limbs_step(bike);
  const dReal *rv = dBodyGetLinearVel(bike->bodies[BIKE_RIDER]);
  // Written last, because crash_tests needs the four-tic-old value from this same slot earlier in
  // the step.
  for (int k = 0; k < 3; k++)
    bike->rider_velocity_history[s.tic & 3][k] = (float)rv[k];
}
