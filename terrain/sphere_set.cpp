// Sphere-set shapes: loading, the cache, instances and the pair tests.
#include "terrain/sphere_set.h"

#include "core/mem.h"
#include "core/stream.h"
#include "core/text.h"
#include "terrain/contact_geometry.h"
#include "terrain/contact_joint.h"

#include <cmath>
#include <cstring>

// Turns text lists of spheres into collision shapes and tests them against each other and against
// tyres. A file is read once into a cached block holding body-frame centres; each owner works on a
// copy whose centres are rewritten in world space from that block, so rounding never builds up
// from pose to pose. The set tests reject by bounding sphere first, then pose the instances, then
// send the pairs through one sphere-against-sphere routine. That routine decides by mode whether a
// touch becomes a joint, a pair of opposite forces or just an answer.
static_assert(sizeof(sphere_entry) == 28, "sphere entries are seven floats");
// With 8-byte pointers: three pointers 24, count with its padding 8, bound 4, pose 48, posed 4,
// together 88.
static_assert(sizeof(sphere_set) == 88, "the block size below counts an 88-byte header");

// Cached sets in load order; never shrinks until shutdown.
static growable_array cache;

// The spring force of a shape contact never exceeds this (lbf).
static const float spring_force_cap = 2500.0f;
// Direct spring-damper forces between shapes are clamped to this (lbf).
static const float direct_force_cap = 1000.0f;

// Two spheres and a five-letter name take 88 + 56 + 5 + 1 = 150 bytes.
static size_t block_size(size_t name_length, int32_t count) {
  return sizeof(sphere_set) + sizeof(sphere_entry) * (size_t)count + name_length + 1;
}

static int read_float(stream *s, const char *pattern, float *out) {
  return stream_scanf(s, pattern, out) == 1 && std::isfinite(*out);
}

// Reads one file into a new block; null on any short or bad field.
static sphere_set *read_set(const char *name) {
  stream *s = stream_open(name, "rb");
  if (!s)
    return nullptr;
  int32_t count = 0;
  // Checked before the allocation: a negative count cast to size_t would become an enormous size.
  if (stream_scanf(s, "%d", &count) != 1 || count < 0 || count > SPHERE_SET_MAX_COUNT) {
    stream_close(s);
    return nullptr;
  }
  size_t name_length = strlen(name);
  sphere_set *set = (sphere_set *)mem_alloc_or_die(block_size(name_length, count));
  set->count = count;
  // Both pointers aim into the same block, so a single mem_free releases header, entries and name.
  set->spheres = (sphere_entry *)(set + 1);
  set->name = (char *)(set->spheres + count);
  memcpy(set->name, name, name_length + 1);
  set->source = nullptr;
  set->bound = 0.0f;
  set->posed = 0;
  for (int32_t i = 0; i < count; i++) {
    sphere_entry *e = &set->spheres[i];
    float rest[4];
    int ok = read_float(s, "%f", &e->centre[0]) && read_float(s, "%f", &e->centre[1]) &&
             read_float(s, "%f", &e->centre[2]) &&
             stream_scanf(s, "%f %f %f %f", &rest[0], &rest[1], &rest[2], &rest[3]) == 4;
    for (int k = 0; ok && k < 4; k++)
      ok = std::isfinite(rest[k]);
    if (!ok) {
      mem_free(set);
      stream_close(s);
      return nullptr;
    }
    e->radius = rest[0];
    e->friction = rest[1];
    e->stiffness = rest[2];
    e->damping = rest[3];
    // In double: the squares of finite floats past 1.8e19 overflow a float.
    // A set whose reach is no finite float could never be rejected by its
    // bounding sphere, so it is refused like a bad field.
    double c0 = e->centre[0], c1 = e->centre[1], c2 = e->centre[2];
    // Distance from the origin does not change under rotation, so this bound holds for any pose.
    // Centre (3, 4, 0) with radius 0.5 gives 5.5.
    float reach = (float)(std::sqrt(c0 * c0 + c1 * c1 + c2 * c2) + e->radius);
    if (!std::isfinite(reach)) {
      mem_free(set);
      stream_close(s);
      return nullptr;
    }
    if (reach > set->bound)
      set->bound = reach;
  }
  stream_close(s);
  return set;
}

// Failures are not remembered: a name that could not be read is tried again from the file on the
// next call.
sphere_set *sphere_set_load(const char *name) {
  if (!name)
    return nullptr;
  for (int32_t i = 0; i < cache.count; i++) {
    sphere_set *set = *(sphere_set **)arr_at(&cache, i);
    if (strcmp(set->name, name) == 0)
      return set;
  }
  sphere_set *set = read_set(name);
  if (!set)
    return nullptr;
  if (!cache.data && cache.capacity == 0 && !arr_init(&cache, sizeof(sphere_set *)))
    return set;  // answered uncached: the cache cannot grow
  arr_append(&cache, &set);
  return set;
}

sphere_set *sphere_set_instance(const char *name) {
  sphere_set *source = sphere_set_load(name);
  if (!source)
    return nullptr;
  size_t name_length = strlen(source->name);
  size_t size = block_size(name_length, source->count);
  sphere_set *copy = (sphere_set *)mem_alloc_or_die(size);
  memcpy(copy, source, size);
  // The copied pointers still aim into the cached block; left so, a transform would overwrite the
  // centres shared by all owners. The copied posed flag is 0, since a set without a source is
  // never transformed.
  copy->spheres = (sphere_entry *)(copy + 1);
  copy->name = (char *)(copy->spheres + copy->count);
  copy->source = source;
  return copy;
}

void sphere_set_transform(sphere_set *instance, const float position[3], const float rotation[9]) {
  if (!instance || !instance->source)
    return;
  float pose[12];
  memcpy(pose, position, 3 * sizeof(float));
  memcpy(pose + 3, rotation, 9 * sizeof(float));
  // The stored pose alone decides whether the centres are current, so code that writes instance
  // centres by other means must also clear posed.
  if (instance->posed && !memcmp(pose, instance->posed_at, sizeof pose))
    return;
  memcpy(instance->posed_at, pose, sizeof pose);
  instance->posed = 1;
  const sphere_entry *from = instance->source->spheres;
  for (int32_t i = 0; i < instance->count; i++) {
    const float *c = from[i].centre;
    float *out = instance->spheres[i].centre;
    // With rows (0,-1,0), (1,0,0), (0,0,1) and position (10,0,0), centre (1,0,0) lands at
    // (10,1,0).
    for (int k = 0; k < 3; k++)
      out[k] = rotation[3 * k] * c[0] + rotation[3 * k + 1] * c[1] + rotation[3 * k + 2] * c[2] + position[k];
  }
}

const char *sphere_set_name(const sphere_set *set) { return set->name; }

float sphere_set_radius(const sphere_set *set) { return set->bound; }

int sphere_set_sphere(const sphere_set *set, int32_t index, float centre[3], float *radius) {
  if (index < 0 || index >= set->count)
    return 0;
  memcpy(centre, set->spheres[index].centre, sizeof(float) * 3);
  *radius = set->spheres[index].radius;
  return 1;
}

// Instances are not freed here, and their source pointers dangle afterwards, so none may be
// transformed after this call.
void sphere_set_free_all() {
  for (int32_t i = 0; i < cache.count; i++)
    mem_free(*(sphere_set **)arr_at(&cache, i));
  arr_free(&cache);
}

int32_t sphere_set_cached_count() { return cache.count; }

// ---------------------------------------------------------------- contacts

static float point_velocity_along(dBodyID body, const float p[3], const float n[3], float v_out[3]) {
  if (!body) {
    if (v_out)
      v_out[0] = v_out[1] = v_out[2] = 0.0f;
    return 0.0f;
  }
  dVector3 v;
  dBodyGetPointVel(body, p[0], p[1], p[2], v);
  if (v_out)
    for (int k = 0; k < 3; k++)
      v_out[k] = (float)v[k];
  return (float)(v[0] * n[0] + v[1] * n[1] + v[2] * n[2]);
}

int sphere_pair_contact(const sphere_entry *a, dBodyID body_a, const sphere_entry *b, dBodyID body_b, int mode,
                        shape_contact *record) {
  float d[3] = {b->centre[0] - a->centre[0], b->centre[1] - a->centre[1], b->centre[2] - a->centre[2]};
  float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  float reach = a->radius + b->radius;
  // Written negated so that a NaN distance counts as no contact; spheres that exactly touch do not
  // count either.
  if (!(d2 < reach * reach))
    return 0;
  // Two static shapes have nothing to push, so the answer comes without filling the record.
  if (!body_a && !body_b)
    return 1;
  // Centres coincide when closer than both 1/16 and a sixteenth of the smaller radius: for radii
  // 0.5 and 1, below 0.03125.
  float rmin = a->radius < b->radius ? a->radius : b->radius;
  // Coinciding centres give no direction to push along.
  if (d2 < 1.0f / 256.0f && d2 < rmin * rmin / 256.0f)
    return 1;
  float l = (float)std::sqrt((double)d2);
  // Radii 1 and 0.5 with centres 1.2 apart give depth 0.3 and a point 0.85 from a, midway between
  // the surfaces at 0.7 and 1.
  float depth = reach - l;
  float n[3], p[3];
  for (int k = 0; k < 3; k++) {
    n[k] = d[k] / l;
    p[k] = a->centre[k] + d[k] * (a->radius - depth * 0.5f) / l;
  }
  // Filled before the mode is looked at, so a report-only call still delivers the contact.
  if (record) {
    memcpy(record->point, p, sizeof p);
    point_velocity_along(body_a, p, n, record->velocity);
    memcpy(record->normal, n, sizeof n);
    record->depth = depth;
    memset(&record->feedback, 0, sizeof record->feedback);
  }
  if (mode == SPHERE_REPORT)
    return 1;
  float kp = a->stiffness < b->stiffness ? a->stiffness : b->stiffness;
  // At depth 0.25 a stiffness of 25000 would give 6250, so it is cut to 10000 and the spring force
  // to 2500.
  if (depth * kp > spring_force_cap)
    kp = spring_force_cap / depth;
  float mu = a->friction < b->friction ? a->friction : b->friction;
  float kd = a->damping < b->damping ? a->damping : b->damping;
  if (mode == SPHERE_JOINT) {
    contact_surface s = {mu, kp, kd, nullptr, -1.0f};
    // The normal runs from a toward b and b is passed first; swapping the bodies would require
    // flipping the normal.
    contact_joint_soft(body_b, body_a, p, n, depth, s, nullptr);
    return 1;
  }
  float u = point_velocity_along(body_a, p, n, nullptr);
  // The damping term uses the closing speed along the normal: approach raises the force,
  // separation lowers it and can turn it negative. Depth 0.1, stiffness 2500, damping 100 and
  // closing speed 2 give 250 + 200 = 450.
  float f = body_b ? kp * depth + kd * (u - point_velocity_along(body_b, p, n, nullptr)) : kp * depth + kd * u;
  // A NaN would slip through the clamp below, as both its comparisons are false.
  if (!std::isfinite(f))
    return 1;
  f = f < -direct_force_cap ? -direct_force_cap : f > direct_force_cap ? direct_force_cap : f;
  if (body_b && dBodyIsEnabled(body_b))
    dBodyAddForceAtPos(body_b, f * n[0], f * n[1], f * n[2], p[0], p[1], p[2]);
  if (body_a && dBodyIsEnabled(body_a))
    dBodyAddForceAtPos(body_a, -f * n[0], -f * n[1], -f * n[2], p[0], p[1], p[2]);
  return 1;
}

int sphere_sets_in_reach(const sphere_set *a, const float position_a[3], const sphere_set *b,
                         const float position_b[3]) {
  float d[3] = {position_b[0] - position_a[0], position_b[1] - position_a[1], position_b[2] - position_a[2]};
  float reach = a->bound + b->bound;
  return !(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] >= reach * reach);  // a NaN passes
}

int sphere_set_collide_set(sphere_set *a, dBodyID body_a, const float position_a[3], const float rotation_a[9],
                           sphere_set *b, dBodyID body_b, const float position_b[3], const float rotation_b[9],
                           int mode) {
  if (!sphere_sets_in_reach(a, position_a, b, position_b))
    return 0;
  sphere_set_transform(a, position_a, rotation_a);
  sphere_set_transform(b, position_b, rotation_b);
  if (a->count == 0)
    return 0;
  // No early exit on a touch: each overlapping pair must add its own joint or force.
  int touched = 0;
  for (int32_t i = 0; i < a->count; i++)
    for (int32_t j = 0; j < b->count; j++)
      touched |= sphere_pair_contact(&a->spheres[i], body_a, &b->spheres[j], body_b, mode, nullptr);
  return touched;
}

// The ground test for this tic must run first, because the wheel's depth it leaves decides whether
// a shape touch may be stored.
int sphere_set_collide_wheel(sphere_set *set, dBodyID body, const float position[3], const float rotation[9],
                             bike_wheel_contact *wheel, int mode) {
  if (!set || !wheel->body)
    return 0;
  const dReal *hub = dBodyGetPosition(wheel->body);
  float H[3], axle[3];
  for (int k = 0; k < 3; k++)
    H[k] = (float)hub[k];
  float R = wheel->major_radius, r = wheel->minor_radius;
  float d[3] = {H[0] - position[0], H[1] - position[1], H[2] - position[2]};
  float reach = R + r + set->bound;
  if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] >= reach * reach)
    return 0;
  // The axle only for a wheel in reach: most are not.
  dVector3 tip;
  // The axle is given in the wheel's frame; subtracting the hub from the transformed point leaves
  // its world direction.
  dBodyGetRelPointPos(wheel->body, wheel->axle[0], wheel->axle[1], wheel->axle[2], tip);
  for (int k = 0; k < 3; k++)
    axle[k] = (float)(tip[k] - hub[k]);
  sphere_set_transform(set, position, rotation);
  sphere_entry tube = {{0, 0, 0}, r, 1.0f, 25000.0f, 2500.0f};
  // The final copy starts at the wheel's point, so the wheel's fields from there on must match
  // shape_contact in order and size.
  shape_contact best, scratch;
  best.depth = 0.0f;
  int touched = 0;
  for (int32_t i = 0; i < set->count; i++) {
    // Only the tube sphere nearest to this shape sphere is tested, which stands for the whole
    // tyre.
    circle_closest_point(H, axle, R, set->spheres[i].centre, tube.centre);
    // The pair test leaves the record untouched on a miss or coinciding centres, so a stale depth
    // from the previous sphere would otherwise be compared again.
    scratch.depth = 0.0f;
    // The tube goes in as a, so the recorded velocity is the wheel's and the normal points from
    // tyre to shape.
    touched |= sphere_pair_contact(&tube, wheel->body, &set->spheres[i], body, mode, &scratch);
    if (scratch.depth > best.depth)
      best = scratch;
  }
  // A ground contact of this tic wins: the tyre rests on the ground.
  if (best.depth > 0.0f && wheel->depth == 0.0f)
    memcpy(wheel->point, &best, sizeof best);
  return touched;
}
