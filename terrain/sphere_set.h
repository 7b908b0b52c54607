// Sphere-set shapes: everything that collides besides the tyres (frame,
// forks, swingarm, rider, statues) is a list of spheres read from a small
// text file (".shp": a count, then per sphere centre x y z, radius,
// friction, stiffness, damping, free-form), cached by file name and copied
// into one instance per owner. Before a test the owner moves its
// instance's centres into the world with sphere_set_transform. Main
// thread only.
#pragma once

#include "terrain/contact_record.h"

#include <ode/ode.h>

#include <cstdint>

// One sphere (28 bytes, the file's order).
struct sphere_entry {
  float centre[3];  // own frame in a cached set; world after a transform in an instance
  float radius;
  float friction;
  float stiffness;  // lbf per foot
  float damping;    // lbf per foot per second
};

// Header, entries and name live in one allocation (header, count entries,
// the name with its terminator).
struct sphere_set {
  char *name;
  int32_t count;
  sphere_entry *spheres;
  sphere_set *source;  // the cached set an instance copies; null in a cached set
  float bound;         // largest |centre| + radius; 0 for an empty set
  // The pose of the last transform (position, rotation), so the many tests
  // of one tic against an unmoved body transform it once; posed 0 before.
  float posed_at[12];
  int32_t posed;
};

// Files with more spheres than this are refused (no shape needs so many,
// and the block size must not overflow).
enum { SPHERE_SET_MAX_COUNT = 4096 };

// ---------------------------------------------------------------- sets

// The cached set of that file name (exact, case-sensitive match), read and
// cached on first use; null when the file cannot be opened or is short or
// malformed (a count outside 0..4096, a value that is not a finite
// number, a sphere reaching past the float range). Nothing is reported: the owner simply has no shape. The cache
// owns the set.
sphere_set *sphere_set_load(const char *name);
// A new instance of the named shape (one copy of the cached allocation) or
// null as sphere_set_load; the caller frees it with mem_free.
sphere_set *sphere_set_instance(const char *name);
// Instance centre i = rotation (3 x 3, rows) x source centre i + position.
// Only centres change; a cached set (no source) is left alone. The pose of
// the last call, bit for bit, is not worked again.
void sphere_set_transform(sphere_set *instance, const float position[3], const float rotation[9]);
const char *sphere_set_name(const sphere_set *set);
float sphere_set_radius(const sphere_set *set);
// 1 with sphere index's centre (world for an instance, as last transformed)
// and radius, or 0 when index is outside 0..count-1.
int sphere_set_sphere(const sphere_set *set, int32_t index, float centre[3], float *radius);
// Frees every cached set and the cache itself (shutdown).
void sphere_set_free_all();
// Sets in the cache now.
int32_t sphere_set_cached_count();

// ---------------------------------------------------------------- contacts

// Modes of the pair tests.
enum {
  SPHERE_JOINT = 0,    // make a soft contact joint
  SPHERE_REPORT = -1,  // only answer whether they touch
  SPHERE_FORCE = 1,    // any other value: spring-damper forces (at most 1000 lbf) instead of a joint
};

// 1 when the spheres overlap. Bodies may be 0 (static). Coinciding centres
// touch but do nothing else. With a record the contact is written into it
// (point mid-overlap, body a's velocity there, normal a toward b, depth,
// feedback cleared). Stiffness is the smaller one, cut so depth x kp stays
// within 2500; friction and damping the smaller ones.
int sphere_pair_contact(const sphere_entry *a, dBodyID body_a, const sphere_entry *b, dBodyID body_b, int mode,
                        shape_contact *record);
// The bound test of sphere_set_collide_set alone: 0 when the two sets'
// bounding spheres about the positions are apart (then it answers 0).
int sphere_sets_in_reach(const sphere_set *a, const float position_a[3], const sphere_set *b,
                         const float position_b[3]);
// 1 when any pair of the two instances overlaps (all pairs, after a bound
// test on the positions; both instances are transformed).
int sphere_set_collide_set(sphere_set *a, dBodyID body_a, const float position_a[3], const float rotation_a[9],
                           sphere_set *b, dBodyID body_b, const float position_b[3], const float rotation_b[9],
                           int mode);
// 1 when any sphere of the instance touches the tyre (a tube of spheres of
// radius r on the wheel's centre circle; friction 1, stiffness 25000,
// damping 2500). A wheel without a ground contact this tic (depth 0) takes
// the deepest touch as its contact.
int sphere_set_collide_wheel(sphere_set *set, dBodyID body, const float position[3], const float rotation[9],
                             bike_wheel_contact *wheel, int mode);
