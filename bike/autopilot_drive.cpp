// Computer-rider driving: personalities, the per-tic step with the start
// procedure, normal driving and recovery, speed control and holding.
#include "bike/autopilot_drive.h"

#include "bike/autopilot_path.h"
#include "bike/bike.h"
#include "bike/bike_forces.h"
#include "bike/bike_setup_rules.h"
#include "bike/bike_step.h"
#include "core/mt19937.h"
#include "core/number_order.h"
#include "core/text.h"
#include "state/game_state.h"
#include "platform/velk.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstring>

const autopilot_personality autopilot_personalities[AUTOPILOT_PERSONALITIES] = {
    {0, 0, 0.0f, 0.0f, 0.0f},   // no personality
    {0, 0, 1.0f, 0.2f, 0.4f},   // orrin
    {2, 1, 10.0f, 0.2f, 0.4f},  // halden
    {1, 0, 10.0f, 0.0f, 0.1f},  // ferro
    {3, 3, 1.0f, 0.2f, 0.4f},   // tester: explores untried lines
};

namespace {

constexpr float pi = (float)M_PI;
constexpr int32_t STUCK_TICS = 3 * 128;     // no path progress: recovery
constexpr int32_t PULL_TICS = 19 * 128;     // recovery pulls the bike back to its path
constexpr int32_t RESTART_TICS = 40 * 128;  // recovery starts again at another point
constexpr int32_t START_TICS = 5 * 128;     // the start procedure runs this long past the gate drop

float clampf(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }
float dead_band(float x, float step) { return x > step ? x - step : x < -step ? x + step : 0.0f; }

int crashed(const bike_record *bike) { return bike->crash_timer >= 1; }

// Seconds since the race start.
float now_seconds() { return (float)(game_state.current_tic * tic_seconds); }

// A uniform draw in [0, scale): 31 random bits of the shared generator.
float random_scaled(float scale) { return (float)((mt_next() & 0x7fffffffu) * (1.0 / 2147483648.0)) * scale; }

// Axis k (0 x sideways, 1 up, 2 backward) of a body in world coordinates.
void body_axis(dBodyID body, int k, float out[3]) {
  const dReal *m = dBodyGetRotation(body);
  out[0] = (float)m[k];
  out[1] = (float)m[4 + k];
  out[2] = (float)m[8 + k];
}

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The frame's angular velocity about its own axis k: about z (pointing
// back) it is the roll rate, positive while leaning further left; about x
// the pitch rate, negative while the nose goes down.
float frame_rate_about(const bike_record *bike, int k) {
  float axis[3];
  body_axis(bike->bodies[BIKE_FRAME], k, axis);
  const dReal *w = dBodyGetAngularVel(bike->bodies[BIKE_FRAME]);
  return (float)(w[0] * axis[0] + w[1] * axis[1] + w[2] * axis[2]);
}

void frame_position(const bike_record *bike, float out[3]) {
  const dReal *p = dBodyGetPosition(bike->bodies[BIKE_FRAME]);
  out[0] = (float)p[0];
  out[1] = (float)p[1];
  out[2] = (float)p[2];
}

// The load a wheel carries: the ground's push along its contact normal in
// the last world step, 0 off the ground.
float wheel_load(const bike_wheel_contact &c) {
  if (!(c.depth > 0))
    return 0;
  const dReal *f = c.feedback.f1;
  float load = (float)(f[0] * c.normal[0] + f[1] * c.normal[1] + f[2] * c.normal[2]);
  return std::isfinite(load) && load > 0 ? load : 0.0f;
}

int32_t gear_for_hold(const bike_record *bike) {
  const bike_info *info = bike_info_of(bike);
  return info && info->gear_ratios[1] > 0 ? 1 : 0;
}

// The controls go into the bike record past the setters' clamps, so
// whatever this rider computes must be a number before the dynamics step
// and ODE see it: a value that is not finite becomes 0 (a brake 1). No
// throttle while crashed.
void sanitize_controls(bike_record *bike) {
  float *plain[] = {&bike->throttle, &bike->clutch, &bike->steering, &bike->dab};
  for (float *x : plain)
    if (!std::isfinite(*x))
      *x = 0;
  float *brakes[] = {&bike->front_brake, &bike->rear_brake};
  for (float *x : brakes)
    if (!std::isfinite(*x))
      *x = 1;
  if (!std::isfinite(bike->autopilot.smoothed_throttle))
    bike->autopilot.smoothed_throttle = 0;
  if (!std::isfinite(bike->autopilot.start_timer))
    bike->autopilot.start_timer = 0;
  float *setup[] = {&bike->assists.full_lock_speed, &bike->assists.restricted_lock_speed,
                    &bike->assists.restricted_lock};
  for (float *x : setup)
    if (!std::isfinite(*x))
      *x = 0;
  if (crashed(bike))
    bike->throttle = 0;
}

}  // namespace

void autopilot_set_personality(bike_record *bike, const char *rider_name) {
  static const char *const names[] = {"orrin", "halden", "ferro", "tester"};
  for (int32_t i = 0; i < 4; i++)
    if (rider_name && !strcmp(rider_name, names[i])) {
      bike->autopilot.personality = i + 1;
      return;
    }
  velk_log("auto pilot personality '%s' not found\n", rider_name ? rider_name : "");
  bike->autopilot.personality = 1;
}


void autopilot_hold(bike_record *bike) {
  bike->dab = crashed(bike) ? 0.0f : 1.0f;
  bike->clutch = 0;
  bike->front_brake = bike->rear_brake = 1;
  bike->steering = 0;
  bike->setup_bits = (uint8_t)(bike->setup_bits & ~BIKE_BIT_AUTO_SHIFT);
  bike->gear = gear_for_hold(bike);
}

void autopilot_speed_control(bike_record *bike, float v, float s) {
  if (!(bike->rear_contact.depth > 0)) {
    // In the air the throttle and the rear brake pitch the bike through
    // the spinning rear wheel: throttle lifts a falling nose, the brake
    // drops a rising one.
    bike->clutch = 1;
    bike->front_brake = bike->rear_brake = 0;
    float pitch = frame_rate_about(bike, 0);
    float front = (float)dBodyGetPosition(bike->bodies[BIKE_FRONT_WHEEL])[1];
    float rear = (float)dBodyGetPosition(bike->bodies[BIKE_REAR_WHEEL])[1];
    if ((front < rear && pitch < 0) || pitch < -pi / 4) {
      bike->throttle = 1;
      bike->clutch = 0.125f;
    } else {
      bike->throttle = 0;
      bike->clutch = 0.125f;
      if (front > rear + 1 && pitch >= -pi / 8) {
        bike->clutch = 0;
        bike->rear_brake = 1;
      }
    }
    return;
  }
  if (v < s - 1) {
    bike->throttle = 1;
    bike->front_brake = bike->rear_brake = 0;
  } else if (v < s) {
    bike->throttle = std::fmin(1.0f, s - v);
    bike->front_brake = bike->rear_brake = 0;
  } else {
    bike->throttle = 0;
    bike->front_brake = bike->rear_brake = clampf(v - s, 0, 1);
  }
  if (bike->gear > 0) {
    bike->clutch = 1;
  } else {
    // In first gear the clutch slips below the downshift speed so the
    // engine does not stall when crawling.
    const bike_info *info = bike_info_of(bike);
    float downshift = info ? info->downshift_rpm : 0;
    bike->clutch = clampf((1000 - downshift + bike_rpm(bike)) * 0.001f, 0, 1);
  }
}

namespace {

// The start: revving blips before the line-up, then a short random wait
// at the gate, then the launch at the gate drop plus the rider's reaction,
// letting the clutch out over 0.25 s. 1 while it holds the controls.
int start_procedure(bike_record *bike) {
  const game_state_record &g = game_state;
  if (g.current_tic >= g.gate_drop_tic + START_TICS)
    return 0;
  bike_autopilot_state &ap = bike->autopilot;
  const autopilot_personality &pers =
      autopilot_personalities[ap.personality > 0 && ap.personality < AUTOPILOT_PERSONALITIES ? ap.personality : 0];
  float now = now_seconds();
  float line_up = (float)(g.start_sequence_tic * tic_seconds), drop = (float)(g.gate_drop_tic * tic_seconds);
  if (ap.start_timer == 0)
    ap.start_timer = random_scaled(2);
  if (g.current_tic < g.start_sequence_tic) {
    autopilot_hold(bike);
    if (ap.start_timer < 0) {
      bike->throttle = 1;
      if (now > -ap.start_timer)
        ap.start_timer = std::fmin(now + 2 + random_scaled(0.5f), line_up);
    } else {
      bike->throttle = 0;
      if (now > ap.start_timer)
        ap.start_timer = -(now + 0.25f + random_scaled(0.5f));
    }
    return 1;
  }
  if (ap.start_timer <= line_up)
    ap.start_timer = line_up + 0.125f + random_scaled(0.375f);
  if (drop > ap.start_timer) {
    if (now < ap.start_timer) {
      autopilot_hold(bike);
      bike->throttle = 0;
      return 1;
    }
    ap.start_timer = drop + pers.reaction_min + random_scaled(pers.reaction_max - pers.reaction_min);
  }
  if (now < ap.start_timer) {
    autopilot_hold(bike);
    bike->throttle = 1;
    return 1;
  }
  if (now < ap.start_timer + 2) {
    float x = clampf((now - ap.start_timer) * 4, 0, 1);
    if (x < 0.75f) {
      bike->setup_bits = (uint8_t)(bike->setup_bits & ~BIKE_BIT_AUTO_SHIFT);
      bike->gear = gear_for_hold(bike);
    } else {
      bike->setup_bits |= BIKE_BIT_AUTO_SHIFT;
    }
    bike->throttle = 1;
    bike->dab = crashed(bike) ? 0 : 1 - x;
    bike->clutch = x;
    bike->front_brake = bike->rear_brake = 0;
    bike->steering = 0;
    return 1;
  }
  return 0;
}

// Recovery: creep toward the path point at the index, leaning gently;
// after 19 s without progress the front wheel is pulled to it, after 40 s
// the rider starts again from another point of its path.
void recovery(bike_record *bike) {
  game_state_record &g = game_state;
  bike_autopilot_state &ap = bike->autopilot;
  int32_t n = bike->path.count;
  if (g.current_tic - ap.path_tic > RESTART_TICS) {
    ap.path_tic = g.current_tic;
    ap.recovery = 3;
    ap.path_index = n > 0 ? (int32_t)(((int64_t)g.current_tic % n + n) % n) : 0;
  }
  autopilot_point target = autopilot_path_point(bike, (float)ap.path_index);
  if (g.current_tic - ap.path_tic > PULL_TICS) {
    dBodyID wheel = bike->bodies[BIKE_FRONT_WHEEL];
    const dReal *wp = dBodyGetPosition(wheel), *wv = dBodyGetLinearVel(wheel);
    double tx = target.x - wp[0], tz = target.z - wp[2], tl = std::sqrt(tx * tx + tz * tz);
    double pull_x = tl > 1e-6 ? 5 * tx / tl : 0, pull_z = tl > 1e-6 ? 5 * tz / tl : 0;
    double dx = wv[0] - pull_x, dz = wv[2] - pull_z, dl = std::sqrt(dx * dx + dz * dz);
    if (dl >= 0.25) {
      double k = -clampf((float)((dl - 0.25) * 0.8), 0, 1) * 2000 / dl;
      bike_add_force(wheel, k * dx, 0, k * dz);
    }
    bike_add_force(bike->bodies[BIKE_FRAME], 0, 16.0 * bike->total_mass, 0);
    dJointID head = bike->joints[BIKE_STEERING_HEAD];
    bike->steering =
        clampf(-0.25f * (float)(dJointGetHingeAngle(head) + dJointGetHingeAngleRate(head)), -1, 1);
    bike->dab = crashed(bike) ? 0.0f : 1.0f;
    bike->throttle = bike->clutch = bike->front_brake = bike->rear_brake = 0;
    return;
  }
  bike->dab = 0;
  float o[3];
  frame_position(bike, o);
  float d[3] = {target.x - o[0], target.y - o[1], target.z - o[2]}, side[3], along[3];
  body_axis(bike->bodies[BIKE_FRAME], 0, side);
  body_axis(bike->bodies[BIKE_FRAME], 2, along);
  float x = dot3(d, side), z = dot3(d, along);
  float v = autopilot_heading_of(bike).speed, lean = bike_lean_angle(bike);
  float u, s = 15;
  if (v < 10) {
    bike->dab = crashed(bike) ? 0.0f : 1.0f;
    u = 1.0f / 6;
    s = std::fabs(lean) > 1.0f / 6 ? 5.0f : 15.0f;
  } else if (v < 20) {
    u = ((v - 10) * 0.1f * (2.0f / 3) + 1.0f / 3) * 0.5f;
  } else {
    u = 0.5f;
  }
  float want;
  if (std::fabs(x) > -z)
    want = x >= 0 ? -u : u;
  else
    want = clampf(0.5f * x / z, -u, u);
  int32_t here = (int32_t)std::floor(autopilot_path_position(bike));
  int32_t jump = autopilot_find_jump(bike, here);
  if (-z < 4 * std::fabs(x) || (jump >= 0 && jump - here >= 0 && jump - here <= 8))
    ap.recovery = 3;
  float R = clampf(4 * (want - lean), -4, 4);
  float steer = clampf(2 * (frame_rate_about(bike, 2) - R), -1, 1);
  if (steer > 0.5f)
    steer = 1;
  else if (steer < -0.5f)
    steer = -1;
  bike->steering = steer;
  autopilot_speed_control(bike, v, s);
}

// Path advance: the next point counts as reached within 60 units (30 in
// deep recovery), unless the bike faces against the path there.
void advance_path(bike_record *bike) {
  bike_autopilot_state &ap = bike->autopilot;
  growable_array &path = bike->path;
  int32_t i = ap.path_index;
  if (i < 0 || i >= path.count)
    return;
  const autopilot_point *pt = (const autopilot_point *)path.data;
  float o[3];
  frame_position(bike, o);
  float dx = pt[i].x - o[0], dz = pt[i].z - o[2], dist = std::sqrt(dx * dx + dz * dz);
  if (!(dist < (ap.recovery == 3 ? 30.0f : 60.0f)))
    return;
  if (dist > 4 && i > 0) {
    float seg[3] = {pt[i].x - pt[i - 1].x, pt[i].y - pt[i - 1].y, pt[i].z - pt[i - 1].z}, back[3];
    body_axis(bike->bodies[BIKE_FRAME], 2, back);
    if (dot3(seg, seg) > 1 && dot3(seg, back) > 0)
      return;
  }
  ap.path_index = i + 1;
  ap.path_tic = game_state.current_tic;
  if (ap.path_index >= path.count) {
    path.count = 0;
    ap.path_index = 0;
  }
  if (ap.recovery > 0)
    ap.recovery--;
}

// 1 when the corners of a and b, projected on the normal of a's edge from
// corner i to i + 1, leave a gap between the two.
int separates(const float a[4][2], const float b[4][2], int i) {
  const float *p = a[i], *q = a[(i + 1) & 3];
  float nx = q[1] - p[1], nz = p[0] - q[0];
  float alo = 1e30f, ahi = -1e30f, blo = 1e30f, bhi = -1e30f;
  for (int k = 0; k < 4; k++) {
    float pa = a[k][0] * nx + a[k][1] * nz, pb = b[k][0] * nx + b[k][1] * nz;
    alo = smaller_number(alo, pa);
    ahi = larger_number(ahi, pa);
    blo = smaller_number(blo, pb);
    bhi = larger_number(bhi, pb);
  }
  return ahi < blo || bhi < alo;
}

// Overlap of two convex quadrilaterals (corners in order, x and z): no
// edge normal of either separates them. Footprints that only touch, lie
// side by side along a common edge or one inside the other all count.
int quads_overlap(const float a[4][2], const float b[4][2]) {
  for (int i = 0; i < 4; i++)
    if (separates(a, b, i) || separates(b, a, i))
      return 0;
  return 1;
}

// What the riders-ahead test needs of a bike: its heading and its
// footprint, 4 units wide, from 4 units behind its frame to its speed + 4
// units ahead along its horizontal velocity. Bodies move only in the
// world step, so every rider of a tic sees the same values: they are kept
// per slot and taken again only when the frame's position or velocity
// differs from the one they were taken at.
struct motion_summary {
  double x, z, vx, vy, vz;
  autopilot_heading h;
  float q[4][2];  // corners in order round the footprint
  float reach;    // the footprint lies within this of the frame
  int valid;
};
motion_summary summaries[BIKE_SLOTS];

const motion_summary &summary_of(const bike_record *bike) {
  static motion_summary spare;
  motion_summary &m = bike->slot >= 0 && bike->slot < BIKE_SLOTS ? summaries[bike->slot] : spare;
  const dReal *p = dBodyGetPosition(bike->bodies[BIKE_FRAME]), *v = dBodyGetLinearVel(bike->bodies[BIKE_FRAME]);
  if (m.valid && &m != &spare && m.x == p[0] && m.z == p[2] && m.vx == v[0] && m.vy == v[1] && m.vz == v[2])
    return m;
  m.valid = 1;
  m.x = p[0];
  m.z = p[2];
  m.vx = v[0];
  m.vy = v[1];
  m.vz = v[2];
  m.h = autopilot_heading_of(bike);
  float fx = -m.h.back[0], fz = -m.h.back[2], rx = m.h.right[0], rz = m.h.right[2];
  const float ends[2] = {-4, m.h.speed + 4};
  for (int e = 0; e < 2; e++) {
    float cx = (float)p[0] + fx * ends[e], cz = (float)p[2] + fz * ends[e];
    // left-behind, right-behind, right-ahead, left-ahead
    int left = e == 0 ? 0 : 3, right = e == 0 ? 1 : 2;
    m.q[left][0] = cx - 2 * rx;
    m.q[left][1] = cz - 2 * rz;
    m.q[right][0] = cx + 2 * rx;
    m.q[right][1] = cz + 2 * rz;
  }
  m.reach = m.h.speed + 6;
  return m;
}

// The nearest bike in the way ahead (null when none): footprints overlap
// and it lies further ahead of this rider than this rider lies ahead of it.
bike_record *rider_ahead(bike_record *bike) {
  const motion_summary &mine = summary_of(bike);
  bike_record *nearest = nullptr;
  double nearest_d2 = 0;
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++) {
    bike_record *other = game_state.bikes[slot];
    if (!other || other == bike)
      continue;
    const motion_summary &theirs = summary_of(other);
    double dx = theirs.x - mine.x, dz = theirs.z - mine.z, d2 = dx * dx + dz * dz;
    double reach = (double)mine.reach + theirs.reach;
    if (d2 > reach * reach || !quads_overlap(mine.q, theirs.q))
      continue;
    double it_ahead = -(dx * mine.h.back[0] + dz * mine.h.back[2]);
    double me_ahead = dx * theirs.h.back[0] + dz * theirs.h.back[2];
    if (!(it_ahead > me_ahead))
      continue;
    if (!nearest || d2 < nearest_d2) {
      nearest = other;
      nearest_d2 = d2;
    }
  }
  return nearest;
}

// Slows the target speed d for the nearest rider in the way: held to its
// speed when close, else eased toward it when this rider would catch it.
float avoid_riders(bike_record *bike, const autopilot_heading &h, float M, float d) {
  const game_state_record &g = game_state;
  bike_record *other = rider_ahead(bike);
  if (!other)
    return d;
  float t = std::fmin((float)((g.current_tic - g.gate_drop_tic) * tic_seconds), 100.0f);
  float R = clampf((t - 3) / 2, 0, 1) * clampf((120 - t) / 100, 0, 1);
  const dReal *p = dBodyGetPosition(bike->bodies[BIKE_FRAME]), *q = dBodyGetPosition(other->bodies[BIKE_FRAME]);
  const dReal *ov = dBodyGetLinearVel(other->bodies[BIKE_FRAME]);
  // The other's speed across the line from this rider's turn centre to it:
  // how fast it moves on round the same turn.
  double cx = p[0] + (double)M * h.right[0], cz = p[2] + (double)M * h.right[2];
  double ux = q[0] - cx, uz = q[2] - cz, ul = std::sqrt(ux * ux + uz * uz);
  double g_speed = 0;
  if (ul > 1e-9) {
    ux /= ul;
    uz /= ul;
    double along = ov[0] * ux + ov[2] * uz;
    double ax = ov[0] - along * ux, az = ov[2] - along * uz;
    if (-(ax * h.back[0] + az * h.back[2]) > 0)
      g_speed = std::sqrt(ax * ax + az * az);
  }
  float gs = (float)g_speed;
  float D = (float)std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[2] - p[2]) * (q[2] - p[2]));
  float gap = 8 * R + 12;
  if (D < gap)
    return std::fmin(d, gs * (1 - R / 4));
  if (d > gs) {
    float v = h.speed, tt = (v - gs) / 5;
    float closing = v * tt - 2.5f * tt * tt - (gs * tt + D);
    if (closing > -gap) {
      // Held up: this run says nothing about the line's own time.
      for (int32_t &id : bike->autopilot.picked_ids)
        id = 0;
      d += clampf((gap + closing) / 3, 0, 1) * (gs - d);
    }
  }
  return d;
}

// The lean the ground allows around point (x, z): the bank of the ground
// across the bike and the tile's grip angle. N is clamped into it; 1 when
// that changed N.
int grip_clamp(bike_record *bike, float x, float z, float lean, float *N) {
  const terrain_record *t = game_state.terrain;
  if (!t)
    return 0;
  float n[3], side[3], up[3];
  terrain_normal_at(t, x, z, n);
  body_axis(bike->bodies[BIKE_FRAME], 0, side);
  body_axis(bike->bodies[BIKE_FRAME], 1, up);
  float bank = std::atan2(dot3(n, side), dot3(n, up));
  int tile = terrain_tile_at(t, x, z);
  float grip = std::fmin(std::atan(t->friction_coef[tile][0]), 3 * pi / 8);
  float lo = lean - bank - grip, hi = lean - bank + grip;
  float before = *N;
  *N = clampf(*N, lo, hi);
  return *N != before;
}

}  // namespace

void autopilot_drive(bike_record *bike) {
  game_state_record &g = game_state;
  bike_autopilot_state &ap = bike->autopilot;
  if (g.current_tic - ap.path_tic > STUCK_TICS) {
    ap.recovery = 3;
    return;
  }
  const autopilot_point *pt = (const autopilot_point *)bike->path.data;
  int32_t n = bike->path.count;
  if (n <= 0) {
    autopilot_hold(bike);
    bike->throttle = 0;
    return;
  }
  bike->dab = 0;
  float o[3];
  frame_position(bike, o);
  autopilot_heading h = autopilot_heading_of(bike);
  float v = h.speed;

  float p = autopilot_path_position(bike);
  int32_t l = (int32_t)std::floor(p);
  auto at = [&](int32_t i) -> const autopilot_point & { return pt[i < 0 ? 0 : i >= n ? n - 1 : i]; };
  float f = p - (float)l;
  float d = std::fabs(at(l).speed) * (1 - f) + std::fabs(at(l + 1).speed) * f;
  int32_t j = autopilot_find_jump(bike, l);
  float to_jump = 1e6f;  // seconds
  if (j >= 0 && v >= 1e-3f) {
    const autopilot_point &q = at(l);
    float reach = l < 0 ? 1e6f : std::sqrt((q.x - o[0]) * (q.x - o[0]) + (q.y - o[1]) * (q.y - o[1]) + (q.z - o[2]) * (q.z - o[2]));
    to_jump = reach / v + (float)(j - l) * 0.25f;
  }

  // Grip from the wheels' loads: pressed into a berm or a landing the bike
  // can lean further and turn tighter.
  float G = std::fmax((wheel_load(bike->front_contact) + wheel_load(bike->rear_contact)) / (32 * bike->total_mass) - 1, 1.0f);
  if (!std::isfinite(G))
    G = 1;
  float Lstep = pi / G;
  float lean = bike_lean_angle(bike);
  // The present turn radius; an upright bike (tan 0) turns on a radius
  // of a million, to its left as for a tiny lean to the left.
  float tl = std::tan(lean);
  if (!(std::fabs(tl) >= 1e-6f))
    tl = tl < 0 ? -1e-6f : 1e-6f;
  float M = clampf(-v * v / (32 * tl * G), -1e6f, 1e6f);

  d = avoid_riders(bike, h, M, d);

  float b, k;
  if (bike->checkpoints_passed < 1) {
    b = 4;
    k = autopilot_curvature(bike, p + 4, M, h);
  } else {
    int32_t end = n < l + 7 ? n : l + 7, i = l + 1;
    for (; i < end; i++) {
      const autopilot_point &q = pt[i];
      float r[3] = {q.x - o[0], q.y - o[1], q.z - o[2]};
      float ahead = -dot3(r, h.back), side = std::fabs(dot3(r, h.right));
      if (!(ahead > 0) || side > ahead / 8)
        break;
    }
    int32_t clear = i - l - 1;
    float c = clampf((20 - (float)clear) / 17, 0, 1);
    b = 4 * c;
    Lstep *= c;
    if (to_jump >= 2) {
      k = autopilot_curvature(bike, clear > 4 && std::fabs(lean) < pi / 8 ? p + 3 : p + 2, M, h);
    } else {
      float w = clampf(4 - 2 * to_jump, 0, 1);
      const autopilot_point &a = at(l + 3), &je = at(j + 3), &js = at(j);
      float r[3] = {(1 - w) * (a.x - o[0]) + w * (je.x - js.x), (1 - w) * (a.y - o[1]) + w * (je.y - js.y),
                    (1 - w) * (a.z - o[2]) + w * (je.z - js.z)};
      k = autopilot_curvature_toward(r, M, h);
    }
  }

  float N = std::atan2(-v * v / k, 32 * G);
  int cut = 0;
  for (int32_t i = l + 4; i >= l; i--)
    cut |= grip_clamp(bike, at(i).x, at(i).z, lean, &N);
  {
    const dReal *wp = dBodyGetPosition(bike->bodies[BIKE_FRONT_WHEEL]);
    const dReal *wv = dBodyGetLinearVel(bike->bodies[BIKE_FRONT_WHEEL]);
    cut |= grip_clamp(bike, (float)(wp[0] + 0.25 * wv[0]), (float)(wp[2] + 0.25 * wv[2]), lean, &N);
  }
  if (cut) {
    ap.grip_tic = g.current_tic;
    d = std::fmin(d, std::sqrt(32 * G * std::fabs(k) * std::tan(std::fabs(N))));
  }

  float e = 1, cs = 0;
  if (bike->front_contact.depth > 0) {
    // How fast the tyre slides over the ground: the contact point's
    // velocity along the ground (its part along the normal is the wheel
    // riding over a bump, not a slide).
    const float *pv = bike->front_contact.point_velocity, *nv = bike->front_contact.normal;
    float along = dot3(pv, nv), sx = pv[0] - along * nv[0], sy = pv[1] - along * nv[1], sz = pv[2] - along * nv[2];
    cs = std::sqrt(sx * sx + sy * sy + sz * sz);
    e = clampf((16 - cs) / 16, 0, 1);
  }
  if (v < 7.5f) {
    e = 1;
    N = 0;
  } else if (v < 10) {
    float s = clampf(0.4f * (v - 7.5f), 0, 1);
    N *= s;
    e = s * (e - 1) + 1;
  }

  if (to_jump < 3) {
    // Square up for the take-off: upright, throttle on, at least the
    // line's speed there.
    float s = clampf((3 - to_jump) / 2, 0, 1);
    e += (1 - e) * s;
    float limit = pi / 2 - 1.3744469f * s;
    N = clampf(N, -limit, limit);
    d += s * (std::fmax(std::fabs(at(l).speed) + 2, v) - d);
    Lstep += clampf((3 - to_jump) / 3, 0, 1) * (pi / 8 - Lstep);
  }

  float c = b * (N - lean);
  float Lmax = (lean < 0 && c >= 0) || (lean >= 0 && c < 0) ? 2 * Lstep : Lstep;
  c = clampf(c, -Lmax, Lmax);

  bike->assists.full_lock_speed = 1;
  bike->assists.restricted_lock_speed = 50;
  bike->assists.restricted_lock = std::fmin((4 * clampf(std::fabs(c) / pi, 0, 1) + 1) * pi / 180, pi / 4);

  dJointID head = bike->joints[BIKE_STEERING_HEAD];
  float a = dead_band(clampf(bike_direct_steer_angle(bike) - (float)dJointGetHingeAngle(head), -0.25f, 0.25f), 1.0f / 32);
  float a2 = dead_band(8 * a - (float)dJointGetHingeAngleRate(head), 1.0f / 2400);
  float align = a2 < -4.0f / 3 ? -2.0f / 3 : a2 > 4.0f / 3 ? 2.0f / 3 : a2 / 2;
  if (!(bike->front_contact.depth > 0)) {
    bike->steering = align;
  } else {
    float w = frame_rate_about(bike, 2);
    float s = clampf((4 - cs) / 4, 0, 1);
    bike->steering = clampf(((w - c + clampf(c - w, -0.125f, 0.125f)) * 4 - align) * s + align, -1, 1);
  }

  autopilot_speed_control(bike, v, d);

  float want = e * bike->throttle, prev = ap.smoothed_throttle, next;
  if (g.current_tic - ap.grip_tic < 16)
    next = want < 0 ? 0 : std::fmin(prev + 1.0f / 32, want);
  else
    next = std::fmin(want, 1.0f) >= prev - 1.0f / 32 ? std::fmin(want, 1.0f) : prev - 1.0f / 32;
  ap.smoothed_throttle = next;
  bike->throttle = crashed(bike) || !(next > 0) ? 0 : std::fmin(next, 1.0f);
}

void autopilot_tick(bike_record *bike) {
  if (!bike || bike->autopilot.personality == 0)
    return;
  bike_autopilot_state &ap = bike->autopilot;
  bike->setup_bits |= BIKE_BIT_STOP_WHEELIES | BIKE_BIT_STOP_STOPPIES | BIKE_BIT_FRONT_ANTILOCK |
                      BIKE_BIT_REAR_ANTILOCK | BIKE_BIT_AUTO_SHIFT;
  advance_path(bike);
  // A lap without sections has nothing to plan or pick: the rider holds.
  const game_state_record &g = game_state;
  if (g.line_sections && g.first_lap_sections > 0 && g.normal_lap_sections > 0 &&
      bike->path.count - ap.path_index <= 10)
    autopilot_path_extend(bike);
  if (ap.path_index >= bike->path.count) {
    bike->throttle = 0;
    bike->clutch = 0;
    bike->front_brake = bike->rear_brake = 1;
    bike->steering = 0;
    bike->dab = crashed(bike) ? 0.0f : 1.0f;
  } else if (!start_procedure(bike)) {
    if (ap.recovery == 0)
      autopilot_drive(bike);
    else
      recovery(bike);
  }
  sanitize_controls(bike);
}
