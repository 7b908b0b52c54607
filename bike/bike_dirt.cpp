#include "bike/bike_dirt.h"

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "core/mt19937.h"
#include "state/game_state.h"
#include "bike/roost_pool.h"
#include "state/run_options.h"
#include "terrain/terrain.h"
#include "terrain/terrain_tiles.h"

#include <cmath>

namespace {

// [0, 1], both ends reachable: the jitter and the spray angle.
double u24() { return (double)(mt_next() & 0xFFFFFFu) / 16777215.0; }
// [0, 1): the fractional particle and the splash strength.
double u31() { return (double)(mt_next() & 0x7FFFFFFFu) * (1.0 / 2147483648.0); }

double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

void to_double(const dReal *v, double out[3]) {
  for (int k = 0; k < 3; k++)
    out[k] = (double)v[k];
}

// Particles of one type this tic: the whole part of its count, one more
// with the chance of the fraction (the u31 draw is always made), at most
// cap. A count that is not a positive number gives none.
int32_t particles_this_tic(float count, int32_t cap) {
  double r = u31();
  if (!(count > 0.0f))
    return 0;
  double whole = std::floor((double)count);
  if (whole >= cap)
    return cap;
  int32_t n = (int32_t)whole + ((double)count - whole > r ? 1 : 0);
  return n < cap ? n : cap;
}

// base plus a jitter of (u24 - 0.5) x randomize on each axis, x first.
void jittered(const double base[3], float randomize, double out[3]) {
  for (int k = 0; k < 3; k++)
    out[k] = base[k] + (u24() - 0.5) * randomize;
}

// A particle that would fly off to infinity (scales from a tile file far
// beyond any sensible value) is not made.
void spawn(const double position[3], const double velocity[3], const roost_type *type) {
  float p[3], v[3];
  for (int k = 0; k < 3; k++) {
    p[k] = (float)position[k];
    v[k] = (float)velocity[k];
    if (!std::isfinite(p[k]) || !std::isfinite(v[k]))
      return;
  }
  roost_spawn(p, v, type);
}

// Mud thrown up to both sides of a wheel moving through it, alternating
// sides by particle and tic.
void splash(const bike_wheel_contact *w, const roost_type *type, int32_t n) {
  double u[3], nrm[3], t[3];
  to_double(dBodyGetLinearVel(w->body), u);
  for (int k = 0; k < 3; k++)
    nrm[k] = w->normal[k];
  double un = dot3(u, nrm);
  for (int k = 0; k < 3; k++)
    t[k] = u[k] - nrm[k] * un;
  double tl = std::sqrt(dot3(t, t));
  // A wheel not moving along the ground gives no side to splash to.
  if (!(tl > 0.0) || !std::isfinite(tl))
    return;
  double th[3] = {t[0] / tl, t[1] / tl, t[2] / tl}, side[3], d0[3], d1[3];
  cross3(nrm, th, side);
  double l = tl * 0.7071067811865476;
  for (int k = 0; k < 3; k++) {
    d0[k] = (nrm[k] + side[k]) * l;
    d1[k] = (nrm[k] - side[k]) * l;
  }
  for (int32_t i = 0; i < n; i++) {
    const double *d = ((i ^ game_state.current_tic) & 1) ? d1 : d0;
    double along = (double)i / (128.0 * n), position[3], v[3];
    for (int k = 0; k < 3; k++)
      position[k] = w->point[k] + d[k] * along;
    jittered(d, type->randomize, v);
    double strength = (double)type->vscale * u31();
    for (double &c : v)
      c *= strength;
    spawn(position, v, type);
  }
}

// Dirt thrown off the tyre: from points of the tread up to the spray angle
// back from the contact, with the tread's own velocity there.
void thrown(const bike_wheel_contact *w, const roost_type *type, int32_t n, float max_angle) {
  const float *pv = w->point_velocity;
  double slip2 = (double)pv[0] * pv[0] + (double)pv[1] * pv[1] + (double)pv[2] * pv[2];
  double threshold = type->slip_threshold;
  if (!(slip2 >= threshold * threshold))
    return;
  double u[3], omega[3], h[3];
  to_double(dBodyGetLinearVel(w->body), u);
  to_double(dBodyGetAngularVel(w->body), omega);
  to_double(dBodyGetPosition(w->body), h);
  double angle = M_PI / 64;
  if (u[0] * pv[0] + u[1] * pv[1] + u[2] * pv[2] < 0) {
    // The tread runs backwards against the motion: a spinning tyre, which
    // sprays wider the faster it spins.
    double w2 = dot3(omega, omega), slow2 = (double)type->slow_speed * type->slow_speed;
    double span = (double)type->fast_speed * type->fast_speed - slow2;
    double s = span != 0.0 ? (w2 - slow2) / span : (w2 >= slow2 ? 1.0 : 0.0);
    s = s > 0.0 ? (s < 1.0 ? s : 1.0) : 0.0;
    angle = type->slow_angle + s * ((double)type->fast_angle - type->slow_angle);
    if (!(angle <= max_angle))
      angle = max_angle;
  }
  const dReal *r = dBodyGetRotation(w->body);
  const double axis[3] = {r[0], r[4], r[8]};  // the axle: the body's x axis
  double rel[3];
  for (int k = 0; k < 3; k++)
    rel[k] = w->point[k] - h[k];
  double ka[3];
  cross3(axis, rel, ka);
  double kr = dot3(axis, rel);
  for (int32_t i = 0; i < n; i++) {
    // The contact point turned by -theta about the axle through the hub.
    double theta = u24() * angle, c = std::cos(-theta), sn = std::sin(-theta), e[3];
    for (int k = 0; k < 3; k++)
      e[k] = h[k] + rel[k] * c + ka[k] * sn + axis[k] * kr * (1.0 - c);
    dVector3 base_v;
    dBodyGetPointVel(w->body, e[0], e[1], e[2], base_v);
    double base[3], along = (double)i / (128.0 * n), position[3], v[3];
    to_double(base_v, base);
    for (int k = 0; k < 3; k++)
      position[k] = e[k] + base[k] * along;
    jittered(base, type->randomize, v);
    for (double &x : v)
      x *= type->vscale;
    spawn(position, v, type);
  }
}

}  // namespace

void bike_emit_dirt(bike_record *bike) {
  int32_t f = run_options.roost_frequency;
  if (f <= 0)
    return;
  if (f > 1000)
    f = 1000;
  // One draw a tic and bike whatever the fraction (the computer riders
  // share the stream, so its count must not depend on the setting's last
  // two digits); only a setting of 0 leaves the stream alone.
  int32_t cap = f / 100;
  if ((int32_t)(mt_next() % 100) < f % 100)
    cap++;
  if (!cap)
    return;
  if (!bike->simulated)
    bike_refresh_contacts(bike);
  bike_emit_dirt_wheel(&bike->front_contact, cap, (float)(M_PI / 8));
  bike_emit_dirt_wheel(&bike->rear_contact, cap, (float)(2 * M_PI));
}

void bike_emit_dirt_wheel(const bike_wheel_contact *contact, int32_t cap, float max_angle) {
  const terrain_record *terrain = game_state.terrain;
  if (!(contact->depth > 0) || !terrain || !contact->body)
    return;
  const roost_type *types = terrain->roost_types[terrain_tile_at(terrain, contact->point[0], contact->point[2])];
  for (int i = 0; i < TILE_ROOST_TYPES && types[i].roost_kind != ROOST_NONE; i++) {
    const roost_type *type = &types[i];
    int32_t n = particles_this_tic(type->count, cap);
    if (n <= 0)
      continue;
    if (type->roost_kind == ROOST_SPLASH)
      splash(contact, type, n);
    else
      thrown(contact, type, n, max_angle);
  }
}
