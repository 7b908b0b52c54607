// Bike state frames: packing, unpacking and following.
#include "bike/bike_frame.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_presence.h"
#include "bike/bike_rider.h"
#include "bike/bike_setup_rules.h"
#include "state/game_state.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstring>

namespace {

// Turns a bike's pose and controls into quantised bytes and back, and steers a remotely driven
// bike along such frames. Each field has a put and a get that must keep matching ranges and
// scales. Unpacking places bodies from the frame outward, each from the pose of the one it hangs
// on, so its steps depend on their order. Following either unpacks three frames to place the bike
// with velocities, or pulls the frame body with a capped spring, chosen by presence. Snapshots use
// the same rotation-to-velocity helper but keep plain floats.
const double dt = tic_seconds;
const double rpm_to_rad = 0.10471975511965977;
const double pi = 3.14159265358979323846;

double clampd(double v, double lo, double hi) {
  if (!(v >= lo))  // NaN lands on lo
    return lo;
  return v > hi ? hi : v;
}

// Rounds to the nearest code and pins it to 0..top. Callers clamp v first, because a NaN would
// fail both comparisons and reach the integer cast, where the result is undefined.
uint32_t code_of(double v, double scale, uint32_t top) {
  double c = std::floor(v * scale + 0.5);
  return c <= 0 ? 0u : c >= top ? top : (uint32_t)c;
}

void put16(uint8_t *b, uint32_t v) {
  b[0] = (uint8_t)(v & 255);
  b[1] = (uint8_t)(v >> 8);
}
uint32_t get16(const uint8_t *b) { return b[0] | (uint32_t)b[1] << 8; }

// ---- field encodings

void put_position(uint8_t *b, double p, double extent) {
  double f = extent > 0 ? clampd(p, 0, extent) / extent : 0;
  uint32_t c = code_of(f, 16777215.0, 16777215u);
  b[0] = (uint8_t)(c & 255);
  b[1] = (uint8_t)(c >> 8 & 255);
  b[2] = (uint8_t)(c >> 16);
}
// Fraction of the extent, 0..1.
double get_fraction(const uint8_t *b) {
  // The three bytes give code / 2^24, so the top code 16777215 falls just short of 1. The factor
  // lifts it slightly past 1 and the clamp makes it exactly 1, so the far edge of the terrain can
  // be reached. The other decoders use the same trick with factors for 8 and 16 bits.
  return clampd(((b[0] / 256.0 + b[1]) / 256.0 + b[2]) / 256.0 * 1.0000001, 0, 1);
}

// Maps -1..1 onto 0..65535. Zero has no exact code: it packs to 32768 and decodes to about
// 0.000015, which get_quat's normalising absorbs.
void put_quat_part(uint8_t *b, double q) { put16(b, code_of(clampd(q, -1, 1) + 1, 32767.5, 65535u)); }
double get_quat_part(const uint8_t *b) {
  return clampd((b[0] / 256.0 + b[1]) / 256.0 * 1.0000153 * 2 - 1, -1, 1);
}

void put_quat(uint8_t *b, const dReal *q) {
  for (int k = 0; k < 4; k++)
    put_quat_part(b + 2 * k, q[k]);
}
// A unit quaternion; one too short to normalise (no real orientation packs
// to it) is the identity.
void get_quat(const uint8_t *b, dQuaternion q) {
  double n = 0;
  for (int k = 0; k < 4; k++) {
    q[k] = get_quat_part(b + 2 * k);
    n += q[k] * q[k];
  }
  // Four codes near the middle of the range decode to almost nothing, and dividing by that length
  // would blow up rounding noise into an arbitrary orientation.
  if (n < 1e-6) {
    q[0] = 1;
    q[1] = q[2] = q[3] = 0;
    return;
  }
  n = 1 / std::sqrt(n);
  for (int k = 0; k < 4; k++)
    q[k] *= n;
}

double angle_fraction(uint8_t b) { return clampd(b / 256.0 * 1.0039216, 0, 1); }

// Travel runs from -travel (code 0) to 0 (code 255). With travel 0.5, a position of -0.25 gives
// 127.5, rounds to code 128 and decodes to about -0.249. A part without travel packs as 255, the
// code for its rest position, which also avoids dividing by zero.
uint8_t put_travel(double a, double travel) {
  if (!(travel > 0))
    return 255;
  return (uint8_t)code_of((clampd(a, -travel, 0) + travel) / travel, 255.0, 255u);
}
double get_travel(uint8_t b, double travel) { return travel > 0 ? (angle_fraction(b) - 1) * travel : 0; }

double get_offset(const uint8_t *b) {
  return clampd((b[0] / 256.0 + b[1]) / 256.0 * 1.0000153 * 32 - 16, -16, 16);
}

// A quarter turn is spread over 256 codes with none exactly straight: 127 and 128 decode to about
// 0.003 rad on either side of zero.
double get_steering(uint8_t b) { return angle_fraction(b) * (pi / 2) - pi / 4; }
double get_axle(uint8_t b) { return angle_fraction(b) * 2 * pi - pi; }
// One code is half an rpm: 6000 rpm packs to 12000 and decodes to about 6000.1.
double get_rpm(const uint8_t *b) { return clampd(get16(b) / 65536.0 * 1.0000153 * 32768.0, 0, 32768); }

// ---- frame layout by version

struct frame_layout {
  int axles, state, rpm;  // byte offsets
};
// Both versions share bytes 0 to 19: position, orientation, steering, swingarm and fork. Version 4
// then has one byte of rider offset, where version 5 has six bytes of offset and eight of
// orientation, which moves the later fields up by 13.
const frame_layout v4_layout = {21, 23, 24};
const frame_layout v5_layout = {34, 36, 37};

const frame_layout *layout_of(int32_t version) {
  return version == 5 ? &v5_layout : version == 4 ? &v4_layout : nullptr;
}

// ---- small vector helpers on ODE matrices (rows of four)

void col(const dReal *m, int j, double out[3]) {
  out[0] = m[j];
  out[1] = m[4 + j];
  out[2] = m[8 + j];
}
double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross3(const double *a, const double *b, double *out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

void sub3(const float *a, const float *b, double *out) {
  for (int k = 0; k < 3; k++)
    out[k] = (double)a[k] - b[k];
}

// The body's point at the body-relative offset, in world space.
void rel_point(dBodyID body, const double d[3], dVector3 out) { dBodyGetRelPointPos(body, d[0], d[1], d[2], out); }

void set_pose(dBodyID body, const dReal *p, const dMatrix3 r) {
  dBodySetPosition(body, p[0], p[1], p[2]);
  dBodySetRotation(body, r);
}

// Orientation base x R(axis, angle), the axis in base's own frame.
void turned(const dReal *base, const double axis[3], double angle, dMatrix3 out) {
  dMatrix3 local;
  dRFromAxisAndAngle(local, axis[0], axis[1], axis[2], angle);
  dMultiply0_333(out, base, local);
}

// Joints are required as well as bodies, since packing reads their angles and the state byte
// detaches or rejoins the rider joint.
int frame_ok(const bike_record *bike) {
  if (!game_state.terrain)
    return 0;
  for (dBodyID b : bike->bodies)
    if (!b)
      return 0;
  for (dJointID j : bike->joints)
    if (!j)
      return 0;
  return 1;
}

// Step 7 of unpacking: the crash state, gear and throttle from the state
// byte. 1 when the byte starts a crash (the timer was 0).
int apply_state_byte(bike_record *bike, uint8_t s) {
  int32_t before = bike->crash_timer;
  // Low three bits of 7 mean crashed, and the top four bits then hold the timer instead of the
  // throttle. Level 0 gives 1 and level 15 gives 128; the added 1 keeps a crashed bike's timer
  // from decoding to 0, which would mean not crashed.
  if ((s & 7) == 7) {
    // Attaching to no bodies disables the joint, leaving the rider free of the bike.
    dJointAttach(bike->joints[BIKE_RIDER_JOINT], nullptr, nullptr);
    bike->crash_timer = (s >> 4) * 127 / 15 + 1;
    bike->throttle = 0;
    return before == 0;
  }
  if (bike->crash_timer != 0) {
    // Joined where it is: the attach puts the rider at its rest offset.
    dBodyID rider = bike->bodies[BIKE_RIDER];
    dVector3 p;
    dMatrix3 r;
    // ODE returns pointers into the body itself, so the pose must be copied out before the attach
    // moves the rider.
    memcpy(p, dBodyGetPosition(rider), sizeof p);
    memcpy(r, dBodyGetRotation(rider), sizeof r);
    bike_attach_rider(bike);
    set_pose(rider, p, r);
  }
  bike->crash_timer = 0;
  int32_t gear = s & 7;
  // Packing can write gear 6, but anything above 5 is brought down to 5 before the search through
  // this bike's ratios.
  bike->gear = bike_gear_search(bike_info_of(bike)->gear_ratios, gear < 5 ? gear : 5);
  bike->throttle = (float)((s >> 4) / 15.0);
  return 0;
}

void frame_target_position(const uint8_t *f, const terrain_record *t, double out[3]) {
  out[0] = get_fraction(f) * t->extent;
  out[1] = get_fraction(f + 3) * t->extent + t->height_min_loaded;
  out[2] = get_fraction(f + 6) * t->extent;
}

void limit_length(double v[3], double most) {
  double n = std::sqrt(dot3(v, v));
  // Written as a negated test so that a NaN length also enters. A vector with a NaN or infinite
  // length becomes zero; otherwise the direction is kept, so (3000, 4000, 0) limited to 2500
  // becomes (1500, 2000, 0).
  if (!(n <= most)) {
    double s = n > 0 && std::isfinite(n) ? most / n : 0;
    for (int k = 0; k < 3; k++)
      v[k] = std::isfinite(v[k]) ? v[k] * s : 0;
  }
}

}  // namespace

int32_t state_frame_size(int32_t version) {
  return version == 4 ? BIKE_FRAME_V4_BYTES : version == 5 ? BIKE_FRAME_V5_BYTES : 0;
}

// Finds the axis from how far the three body axes move between the orientations. Each displacement
// is perpendicular to the rotation axis, so the cross product of two of them lies along it.
// Working on matrices rather than quaternions makes q and -q, which are the same orientation, give
// no turn.
void quat_rotation_vector(const dReal a[4], const dReal b[4], double out[3]) {
  out[0] = out[1] = out[2] = 0;
  dMatrix3 ra, rb;
  dRfromQ(ra, a);
  dRfromQ(rb, b);
  double ca[3][3], d[3][3];
  for (int j = 0; j < 3; j++) {
    double cb[3];
    col(ra, j, ca[j]);
    col(rb, j, cb);
    for (int k = 0; k < 3; k++)
      d[j][k] = cb[k] - ca[j][k];
  }
  // dx x dy pairs with column x, dy x dz with y, dz x dx with z.
  double axis[3] = {0, 0, 0}, best = 0;
  int pick = -1;
  for (int j = 0; j < 3; j++) {
    double c[3];
    cross3(d[j], d[(j + 1) % 3], c);
    double n = dot3(c, c);
    // The longest product is the best conditioned. For a small turn about y the y column does not
    // move, so both products using it vanish and only dz x dx gives the axis.
    if (n > best) {
      best = n;
      pick = j;
      memcpy(axis, c, sizeof axis);
    }
  }
  // Equal orientations leave no product above zero, and the result stays the zero vector.
  if (pick < 0 || !std::isfinite(best))
    return;
  double n = std::sqrt(best);
  for (double &v : axis)
    v /= n;
  double pa[3], pb[3];
  double along = dot3(ca[pick], axis);
  // The chosen column before and after the turn is flattened onto the plane across the axis, where
  // the angle between the two is the full turn angle.
  for (int k = 0; k < 3; k++)
    pa[k] = ca[pick][k] - along * axis[k];
  double diff_along = dot3(d[pick], axis);
  for (int k = 0; k < 3; k++)
    pb[k] = pa[k] + d[pick][k] - diff_along * axis[k];
  double la = std::sqrt(dot3(pa, pa)), lb = std::sqrt(dot3(pb, pb));
  if (!(la > 0 && lb > 0))
    return;
  double angle = std::acos(clampd(dot3(pa, pb) / (la * lb), -1, 1));
  double c[3];
  cross3(axis, pa, c);
  // acos gives no sign; the column's displacement is compared with the direction a positive turn
  // would move it.
  if (dot3(c, d[pick]) < 0)
    angle = -angle;
  for (int k = 0; k < 3; k++)
    out[k] = axis[k] * angle / dt;
}

void bike_pack_frame(const bike_record *bike, bike_state_frame *out) {
  // Cleared first, so a bike that cannot be packed leaves zero bytes rather than stale ones.
  memset(out->bytes, 0, sizeof out->bytes);
  if (!frame_ok(bike))
    return;
  const terrain_record *t = game_state.terrain;
  const bike_info *info = bike_info_of(bike);
  uint8_t *f = out->bytes;
  dBodyID frame = bike->bodies[BIKE_FRAME], rider = bike->bodies[BIKE_RIDER];
  const dReal *p = dBodyGetPosition(frame);
  put_position(f, p[0], t->extent);
  put_position(f + 3, p[1] - t->height_min_loaded, t->extent);
  put_position(f + 6, p[2], t->extent);
  put_quat(f + 9, dBodyGetQuaternion(frame));
  double steer = dJointGetHingeAngle(bike->joints[BIKE_STEERING_HEAD]);
  f[17] = (uint8_t)code_of(clampd(steer, -pi / 4, pi / 4) + pi / 4, 162.33803, 255u);
  f[18] = put_travel(dJointGetHingeAngle(bike->joints[BIKE_SWINGARM_PIVOT]), info->swingarm_travel);
  f[19] = put_travel(dJointGetSliderPosition(bike->joints[BIKE_FORK_SLIDER]), info->fork_travel);
  const dReal *rp = dBodyGetPosition(rider);
  // The rider's offset is taken along world axes, not the frame's; unpacking adds it back the same
  // way and following has to rotate it.
  for (int k = 0; k < 3; k++)
    put16(f + 20 + 2 * k, code_of(clampd(rp[k] - p[k], -16, 16) + 16, 2047.9688, 65535u));
  put_quat(f + 26, dBodyGetQuaternion(rider));
  const int axles[2] = {BIKE_FRONT_AXLE, BIKE_REAR_AXLE};
  for (int k = 0; k < 2; k++)
    f[34 + k] = (uint8_t)code_of(clampd(dJointGetHingeAngle(bike->joints[axles[k]]), -pi, pi) + pi, 40.584507, 255u);
  uint8_t s;
  if (bike->crash_timer != 0) {
    // The inverse of the unpacked timer, but coarse: a timer of 60 gives level 6, which comes back
    // as 51.
    int32_t level = (bike->crash_timer - 1) * 15 / 127;
    s = (uint8_t)(7 | (level < 0 ? 0 : level > 15 ? 15 : level) << 4);
  } else {
    // Stops at 6 because 7 in these bits marks a crash.
    int32_t gear = bike->gear < 0 ? 0 : bike->gear > 6 ? 6 : bike->gear;
    // Rounds down, so level 15 means full throttle; half throttle becomes 7 and returns as about
    // 0.47.
    int32_t th = (int32_t)std::floor(clampd(bike->throttle, 0, 1) * 15);
    s = (uint8_t)(gear | (bike->dab_blend > 0 ? 8 : 0) | th << 4);
  }
  f[36] = s;
  put16(f + 37, code_of(clampd(bike->engine_speed / rpm_to_rad, 0, 32768), 1.9999695, 65535u));
}

int bike_unpack_frame(bike_record *bike, const uint8_t *f, size_t length, int32_t version) {
  const frame_layout *lay = layout_of(version);
  if (!lay || !f || length != (size_t)state_frame_size(version) || !frame_ok(bike))
    return 0;
  const terrain_record *t = game_state.terrain;
  const bike_info *info = bike_info_of(bike);
  dBodyID *b = bike->bodies;
  float rest[BIKE_BODY_COUNT][3];
  for (int i = 0; i < BIKE_BODY_COUNT; i++)
    bike_body_rest_position(info, i, rest[i]);

  // 1. Frame.
  double pos[3];
  frame_target_position(f, t, pos);
  dQuaternion q;
  get_quat(f + 9, q);
  dBodySetPosition(b[BIKE_FRAME], pos[0], pos[1], pos[2]);
  dBodySetQuaternion(b[BIKE_FRAME], q);
  // Points at the body's live rotation, so it is read after the orientation is set and serves the
  // later steps.
  const dReal *frame_r = dBodyGetRotation(b[BIKE_FRAME]);
  dMatrix3 r;
  dVector3 at;
  double d[3];

  // 2. Fork upper, turned about the steering axis.
  sub3(rest[BIKE_FORK_UPPER], rest[BIKE_FRAME], d);
  rel_point(b[BIKE_FRAME], d, at);
  double steer_axis[3];
  // The axis points from fork lower to fork upper in the rest pose. It need not be unit length, as
  // ODE normalises it when building the rotation.
  sub3(rest[BIKE_FORK_UPPER], rest[BIKE_FORK_LOWER], steer_axis);
  turned(frame_r, steer_axis, get_steering(f[17]), r);
  set_pose(b[BIKE_FORK_UPPER], at, r);

  // 3. Swingarm about its pivot.
  double sa = get_travel(f[18], info->swingarm_travel);
  const double x_axis[3] = {1, 0, 0};
  dMatrix3 s;
  dRFromAxisAndAngle(s, 1, 0, 0, sa);
  double arm[3], pivot[3];
  sub3(rest[BIKE_SWINGARM], info->swingarm_pivot, arm);
  sub3(info->swingarm_pivot, rest[BIKE_FRAME], pivot);
  d[0] = (double)rest[BIKE_SWINGARM][0] - rest[BIKE_FRAME][0];
  // The pivot-to-swingarm arm is turned about x and added to the pivot, all in the frame's axes; x
  // is unaffected. An arm of (0, 0, 2) at -0.1 rad becomes about (0, 0.2, 1.99).
  d[1] = s[4] * arm[0] + s[5] * arm[1] + s[6] * arm[2] + pivot[1];
  d[2] = s[8] * arm[0] + s[9] * arm[1] + s[10] * arm[2] + pivot[2];
  rel_point(b[BIKE_FRAME], d, at);
  turned(frame_r, x_axis, sa, r);
  set_pose(b[BIKE_SWINGARM], at, r);

  // 4. Fork lower slides along the steering axis.
  sub3(rest[BIKE_FORK_LOWER], rest[BIKE_FORK_UPPER], d);
  double len = std::sqrt(dot3(d, d)), slide = get_travel(f[19], info->fork_travel);
  // The slide is zero or negative, so it shortens the rest offset between the fork halves: length
  // 1.5 with slide -0.5 becomes 1.0. The zero check avoids a division by zero when the halves
  // share a rest position.
  if (len > 0)
    for (double &v : d)
      v += v / len * slide;
  rel_point(b[BIKE_FORK_UPPER], d, at);
  set_pose(b[BIKE_FORK_LOWER], at, dBodyGetRotation(b[BIKE_FORK_UPPER]));

  // 5. Rider.
  if (version == 5) {
    for (int k = 0; k < 3; k++)
      at[k] = pos[k] + get_offset(f + 20 + 2 * k);
    dBodySetPosition(b[BIKE_RIDER], at[0], at[1], at[2]);
    dQuaternion rq;
    get_quat(f + 26, rq);
    dBodySetQuaternion(b[BIKE_RIDER], rq);
  } else {
    sub3(rest[BIKE_RIDER], rest[BIKE_FRAME], d);
    const float *ax = info->rider_offset_axis;
    double n = std::sqrt((double)ax[0] * ax[0] + (double)ax[1] * ax[1] + (double)ax[2] * ax[2]);
    // Version 4 holds only how far the rider has moved along one axis fixed in the frame, as a
    // fraction between the setup's minimum and maximum, and the rider takes the frame's
    // orientation.
    double off = info->rider_offset_min + (info->rider_offset_max - info->rider_offset_min) * angle_fraction(f[20]);
    rel_point(b[BIKE_FRAME], d, at);
    if (n > 0) {
      dVector3 w;
      dBodyVectorToWorld(b[BIKE_FRAME], ax[0] / n, ax[1] / n, ax[2] / n, w);
      for (int k = 0; k < 3; k++)
        at[k] += w[k] * off;
    }
    set_pose(b[BIKE_RIDER], at, frame_r);
  }

  // 6. Wheels turn about their axles.
  const double back_axis[3] = {-1, 0, 0};
  // The wheels come after the fork lower and swingarm because their centres and rotations are
  // built from those bodies' new poses.
  sub3(rest[BIKE_FRONT_WHEEL], rest[BIKE_FORK_LOWER], d);
  rel_point(b[BIKE_FORK_LOWER], d, at);
  turned(dBodyGetRotation(b[BIKE_FORK_LOWER]), back_axis, get_axle(f[lay->axles]), r);
  set_pose(b[BIKE_FRONT_WHEEL], at, r);
  sub3(rest[BIKE_REAR_WHEEL], rest[BIKE_SWINGARM], d);
  rel_point(b[BIKE_SWINGARM], d, at);
  turned(dBodyGetRotation(b[BIKE_SWINGARM]), back_axis, get_axle(f[lay->axles + 1]), r);
  set_pose(b[BIKE_REAR_WHEEL], at, r);

  // 7, 8. State byte and engine speed.
  apply_state_byte(bike, f[lay->state]);
  bike->engine_speed = (float)(get_rpm(f + lay->rpm) * rpm_to_rad);
  return 1;
}

int bike_apply_frames(bike_record *bike, const uint8_t *current, const uint8_t *previous, const uint8_t *next,
                      int32_t tics, int32_t version) {
  const frame_layout *lay = layout_of(version);
  if (!lay || !current || !previous || !next || !frame_ok(bike))
    return 0;
  size_t size = (size_t)state_frame_size(version);
  const terrain_record *t = game_state.terrain;
  const bike_info *info = bike_info_of(bike);
  double span = (tics < 1 ? 1 : tics) * dt;
  dBodyID frame = bike->bodies[BIKE_FRAME];
  float p = bike->presence;

  if (p <= bike_presence_limit) {
    // Read before the three unpacks below, since each of them may change the timer and hide that a
    // crash has just begun.
    int32_t timer_before = bike->crash_timer;
    dVector3 was[BIKE_BODY_COUNT];
    dQuaternion was_q[BIKE_BODY_COUNT];
    // The bike is posed at the previous and next frames only to measure the motion between them.
    // Setting poses leaves velocities alone, so those set from the pair survive the final unpack
    // of the current frame.
    bike_unpack_frame(bike, previous, size, version);
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
      memcpy(was[i], dBodyGetPosition(bike->bodies[i]), sizeof(dReal) * 3);
      memcpy(was_q[i], dBodyGetQuaternion(bike->bodies[i]), sizeof(dQuaternion));
    }
    bike_unpack_frame(bike, next, size, version);
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
      dBodyID body = bike->bodies[i];
      const dReal *now = dBodyGetPosition(body);
      double w[3];
      quat_rotation_vector(was_q[i], dBodyGetQuaternion(body), w);
      // Equals one over the number of tics: a turn spread over four tics gets a quarter of the
      // one-tic rate.
      double scale = dt / span;  // the rotation vector is per tic already
      dBodySetLinearVel(body, (now[0] - was[i][0]) / span, (now[1] - was[i][1]) / span, (now[2] - was[i][2]) / span);
      dBodySetAngularVel(body, w[0] * scale, w[1] * scale, w[2] * scale);
    }
    bike_unpack_frame(bike, current, size, version);

    // A placed bike never sinks: the rear wheel's radius (centre to the
    // middle of the tyre section) below its centre stays on the ground, so
    // a tyre pressed into the ground as it was ridden is not lifted.
    const dReal *wheel = dBodyGetPosition(bike->bodies[BIKE_REAR_WHEEL]);
    const dReal *fr = dBodyGetRotation(frame);
    double radius = info->rear_wheel.radius;
    // Column 1 of the frame's rotation is its up axis, so this point lies one radius below the
    // wheel centre as the bike leans, not straight down.
    double low[3] = {wheel[0] - fr[1] * radius, wheel[1] - fr[5] * radius, wheel[2] - fr[9] * radius};
    double ground = terrain_height_at(t, (float)low[0], (float)low[2]);
    if (std::isfinite(ground) && low[1] < ground)
      bike_translate(bike, 0, (float)(ground - low[1]), 0);

    if (timer_before == 0 && bike->crash_timer != 0)
      bike_start_feet(bike);
    uint8_t s = current[lay->state];
    // A crash or the dab bit raises the blend at 8 per second, so it is full after an eighth of a
    // second.
    if ((s & 7) == 7 || (s & 8))
      bike->dab_blend = bike->dab_blend + 8 * dt < 1 ? (float)(bike->dab_blend + 8 * dt) : 1.0f;
  }

  // Pull gains: none while fully present, rising as the bike fades.
  double K = 0, D = 0;
  if (p > 0.75f) {
  } else if (p > 0.5f) {
    double s = clampd((0.75 - p) * 4, 0, 1);
    K = 5000 * s;
    D = -500 * s;
  } else {
    double s = clampd((0.5 - p) * 2, 0, 1);
    K = 5000 + 45000 * s;
    D = -500;
  }
  double target[3], force[3];
  frame_target_position(current, t, target);
  // The loaded minimum height is absent from y because it cancels in the difference.
  double tv[3] = {(get_fraction(next) - get_fraction(previous)) * t->extent / span,
                  (get_fraction(next + 3) - get_fraction(previous + 3)) * t->extent / span,
                  (get_fraction(next + 6) - get_fraction(previous + 6)) * t->extent / span};
  const dReal *fp = dBodyGetPosition(frame), *fv = dBodyGetLinearVel(frame);
  for (int k = 0; k < 3; k++)
    force[k] = K * (target[k] - fp[k]) + D * (fv[k] - tv[k]);
  limit_length(force, 2500);
  dBodyAddForce(frame, force[0], force[1], force[2]);

  dQuaternion want;
  get_quat(current + 9, want);
  double turn[3], torque[3];
  quat_rotation_vector(dBodyGetQuaternion(frame), want, turn);
  const dReal *fw = dBodyGetAngularVel(frame);
  for (int k = 0; k < 3; k++)
    torque[k] = K * dt * turn[k] + D * fw[k];
  limit_length(torque, 2500);
  dBodyAddTorque(frame, torque[0], torque[1], torque[2]);

  dJointID head = bike->joints[BIKE_STEERING_HEAD];
  // Adding the hinge rate to the angle makes a moving head ease off before it arrives: target 0.4,
  // angle 0.2 and rate 0.1 leave 0.1, a steering input of 0.025.
  double steer = get_steering(current[17]) - (dJointGetHingeAngle(head) + dJointGetHingeAngleRate(head));
  bike_set_steering(bike, (float)clampd(steer * 0.25, -1, 1));

  // A version 4 frame has the state byte and engine speed but no rider
  // offset to lean toward: the lean takes its rest value, 0.
  int32_t timer_before = bike->crash_timer;
  uint8_t s = current[lay->state];
  apply_state_byte(bike, s);
  if (timer_before == 0 && bike->crash_timer != 0)
    bike_start_feet(bike);
  int crashed = bike->crash_timer != 0;
  float dab = crashed ? 0.0f : (s & 8 ? 1.0f : 0.0f);
  bike_set_dab(bike, dab);
  double lean = 0;
  if (version == 5 && !crashed) {
    float rest_f[3], rest_r[3];
    bike_body_rest_position(info, BIKE_FRAME, rest_f);
    bike_body_rest_position(info, BIKE_RIDER, rest_r);
    dMatrix3 r;
    dRfromQ(r, want);
    double off[3] = {get_offset(current + 20), get_offset(current + 22), get_offset(current + 24)};
    // The offset in the frame's own axes: R transposed times it.
    double local_y = r[1] * off[0] + r[5] * off[1] + r[9] * off[2];
    double local_z = r[2] * off[0] + r[6] * off[1] + r[10] * off[2];
    double v = ((double)rest_r[1] - rest_f[1]) - local_y;
    double l = ((double)rest_r[2] - rest_f[2]) - local_z;
    // Reverses the rider's shift from rest into one lean control. The height drop counts half
    // without a dab and fully with one: v 0.4 and l -0.2 give 0.4 without and 0.6 with it.
    lean = clampd((1 + dab) / 2 * v - l, -1, 1);
  }
  bike_set_lean(bike, (float)lean);
  bike->engine_speed = (float)(get_rpm(current + lay->rpm) * rpm_to_rad);
  return 1;
}

// The snapshot arrays use one count and the loops the other; a mismatch would overrun the arrays.
static_assert((int)BIKE_FRAME_BODIES == (int)BIKE_BODY_COUNT, "a snapshot holds every body");

int bike_snapshot(const bike_record *bike, bike_snapshot_state *out) {
  memset(out, 0, sizeof *out);
  for (dBodyID b : bike->bodies)
    if (!b)
      return 0;
  for (int i = 0; i < BIKE_BODY_COUNT; i++) {
    const dReal *p = dBodyGetPosition(bike->bodies[i]), *q = dBodyGetQuaternion(bike->bodies[i]);
    for (int k = 0; k < 3; k++)
      out->positions[i][k] = (float)p[k];
    for (int k = 0; k < 4; k++)
      out->orientations[i][k] = (float)q[k];
  }
  out->throttle = bike->throttle;
  out->rpm = (float)(bike->engine_speed / rpm_to_rad);
  return 1;
}

int bike_restore_snapshot(bike_record *bike, const bike_snapshot_state *snapshot) {
  for (dBodyID b : bike->bodies)
    if (!b)
      return 0;
  int moving = game_state.current_tic > 0;
  for (int i = 0; i < BIKE_BODY_COUNT; i++) {
    dBodyID body = bike->bodies[i];
    const float *p = snapshot->positions[i], *o = snapshot->orientations[i];
    dQuaternion q = {o[0], o[1], o[2], o[3]};
    // Must precede the pose change below, as the velocities are measured from where the body is
    // now.
    if (moving) {
      // The velocities that carry the present pose to the snapshot's in one tic.
      const dReal *now = dBodyGetPosition(body);
      double w[3];
      quat_rotation_vector(dBodyGetQuaternion(body), q, w);
      dBodySetLinearVel(body, (p[0] - now[0]) / dt, (p[1] - now[1]) / dt, (p[2] - now[2]) / dt);
      dBodySetAngularVel(body, w[0], w[1], w[2]);
    }
    dBodySetPosition(body, p[0], p[1], p[2]);
    dBodySetQuaternion(body, q);
  }
  // Crash state is not part of a snapshot, so the bike's present timer decides whether the saved
  // throttle applies.
  bike->throttle = bike->crash_timer != 0 ? 0.0f : snapshot->throttle;
  bike->engine_speed = (float)(snapshot->rpm * rpm_to_rad);
  return 1;
}
