// Sphere-set shapes: reading ".shp" files, the cache and instances, the
// transform, and the sphere-pair, set-set and set-wheel contacts.
#include "terrain/contact_joint.h"
#include "terrain/sphere_set.h"

#include "core/mem.h"
#include "physics_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using fixture::scratch_dir;

// ---------------------------------------------------------------- loading

struct load_case {
  const char *what;
  const char *text;
  // Nonzero when sphere_set_load must return a set; it is compared with a bool, so rows use
  // exactly 0 or 1.
  int loads;
  int count;
  // Reach of the whole set from its origin: the largest value of centre length plus radius. Like
  // count, it is checked only for rows that load.
  float bound;
};

// Row one shows that line breaks inside a sphere do not matter. Its bound is |(3, 4, 0)| + 1 = 6,
// against 0.5 for the second sphere. In the later rows 1e20 squared is past the float range (about
// 3.4e38), yet the length 1e20 still fits, so that set loads. Two coordinates of 3e38 give a
// length of about 4.2e38, and 3e38 + 1e38 gives 4e38, so neither reach fits and both loads fail.
const load_case load_cases[] = {
    {"two spheres, free-form", "2\n3 4 0 1  0.8 10000 200\n0 0\n0 0.5 0.7\n9000\n100\n", 1, 2, 6.0f},
    {"no spheres", "0\n", 1, 0, 0.0f},
    {"fewer spheres than the count", "2\n0 0 0 1 0.8 10000 200\n", 0, 0, 0},
    {"a short sphere", "1\n0 0 0 1 0.8 10000\n", 0, 0, 0},
    {"no count", "x\n", 0, 0, 0},
    {"empty file", "", 0, 0, 0},
    {"negative count", "-1\n", 0, 0, 0},
    {"count past the limit", "4097\n", 0, 0, 0},
    {"count that overflows the block size", "2147483647\n0 0 0 1 1 1 1\n", 0, 0, 0},
    {"a value too large for a float", "1\n0 0 1e39 1 0.8 10000 200\n", 0, 0, 0},
    {"an infinite value", "1\n0 0 0 inf 0.8 10000 200\n", 0, 0, 0},
    {"a value that is no number", "1\n0 0 0 nan 0.8 10000 200\n", 0, 0, 0},
    {"a centre whose squares overflow a float", "1\n1e20 0 0 1 0.8 10000 200\n", 1, 1, 1e20f},
    {"a reach past the float range", "1\n3e38 3e38 0 1 0.8 10000 200\n", 0, 0, 0},
    {"a radius that takes the reach past it", "1\n3e38 0 0 1e38 0.8 10000 200\n", 0, 0, 0},
};

// Each row gets its own file name because the cache is keyed by name; a reused name would be
// answered by an earlier row's set.
TEST(SphereSetLoad, Cases) {
  scratch_dir dir;
  int n = 0;
  for (const load_case &c : load_cases) {
    std::string path = dir.write("case" + std::to_string(n++) + ".shp", c.text);
    // Sets from earlier rows stay cached until the end of the test, so the check is on growth by
    // one or by nothing, not on a total.
    int32_t before = sphere_set_cached_count();
    sphere_set *set = sphere_set_load(path.c_str());
    EXPECT_EQ(set != nullptr, c.loads) << c.what;
    EXPECT_EQ(sphere_set_cached_count(), before + (c.loads ? 1 : 0)) << c.what;
    if (!set)
      continue;
    EXPECT_EQ(set->count, c.count) << c.what;
    // The tolerance is absolute. In the 1e20 row neighbouring floats are far more than 1e-6 apart,
    // so there the match has to be exact; adding the radius of 1 is lost in rounding.
    EXPECT_NEAR(sphere_set_radius(set), c.bound, 1e-6) << c.what;
    EXPECT_STREQ(sphere_set_name(set), path.c_str());
    // A cached set has no source; an instance points back at the cached set it was copied from.
    EXPECT_EQ(set->source, nullptr);
  }
  // Tests share one process-wide cache. Emptying it here matters to the later tests that expect
  // exact counts of 1 or 2.
  sphere_set_free_all();
  EXPECT_EQ(sphere_set_cached_count(), 0);
}

TEST(SphereSetLoad, ValuesInFileOrder) {
  scratch_dir dir;
  std::string path = dir.write("a.shp", "2\n3 4 0 1 0.8 10000 200\n-1 2 -3 0.5 0.25 7000 90\n");
  sphere_set *set = sphere_set_load(path.c_str());
  ASSERT_NE(set, nullptr);
  const float expect[2][7] = {{3, 4, 0, 1, 0.8f, 10000, 200}, {-1, 2, -3, 0.5f, 0.25f, 7000, 90}};
  for (int i = 0; i < 2; i++) {
    const sphere_entry &e = set->spheres[i];
    // The order of values in the file is centre x, y, z, radius, friction, stiffness, damping.
    const float got[7] = {e.centre[0], e.centre[1], e.centre[2], e.radius, e.friction, e.stiffness, e.damping};
    for (int k = 0; k < 7; k++)
      EXPECT_EQ(got[k], expect[i][k]) << i << " " << k;
  }
  float centre[3], radius;
  EXPECT_EQ(sphere_set_sphere(set, 1, centre, &radius), 1);
  EXPECT_EQ(centre[2], -3.0f);
  EXPECT_EQ(radius, 0.5f);
  // Valid indices run from 0 to count - 1, so with two spheres both 2 and -1 are refused.
  EXPECT_EQ(sphere_set_sphere(set, 2, centre, &radius), 0);
  EXPECT_EQ(sphere_set_sphere(set, -1, centre, &radius), 0);
  sphere_set_free_all();
}

TEST(SphereSetLoad, ANameIsReadOnceAndMatchedExactly) {
  scratch_dir dir;
  std::string lower = dir.write("shape.shp", "1\n0 0 0 1 0.8 10000 200\n");
  // The two names differ only in the case of one letter, so this needs a file system that keeps
  // such names apart.
  std::string upper = dir.write("Shape.shp", "1\n0 0 0 2 0.8 10000 200\n");
  sphere_set *first = sphere_set_load(lower.c_str());
  ASSERT_NE(first, nullptr);
  // Rewritten on disk: the cached set answers, so the file was not read again.
  dir.write("shape.shp", "1\n0 0 0 5 0.8 10000 200\n");
  sphere_set *again = sphere_set_load(lower.c_str());
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->spheres[0].radius, 1.0f);
  EXPECT_EQ(sphere_set_cached_count(), 1);
  sphere_set *other = sphere_set_load(upper.c_str());
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first);
  EXPECT_EQ(other->spheres[0].radius, 2.0f);
  EXPECT_EQ(sphere_set_cached_count(), 2);
  // A failed load returns null and leaves no entry behind, so the count stays at 2.
  EXPECT_EQ(sphere_set_load((dir.path + "/missing.shp").c_str()), nullptr);
  EXPECT_EQ(sphere_set_cached_count(), 2);
  sphere_set_free_all();
}

TEST(SphereSetInstance, OwnCopyTransformedFromTheSource) {
  scratch_dir dir;
  std::string path = dir.write("i.shp", "2\n1 0 0 0.5 1 100 10\n0 2 3 0.25 1 100 10\n");
  sphere_set *a = sphere_set_instance(path.c_str());
  sphere_set *b = sphere_set_instance(path.c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(sphere_set_cached_count(), 1);
  // Loading the same path again returns the cached set itself, which makes the pointer comparison
  // meaningful.
  EXPECT_EQ(a->source, sphere_set_load(path.c_str()));
  EXPECT_EQ(b->source, a->source);
  // The copy's pointers are its own.
  EXPECT_EQ((void *)a->spheres, (void *)(a + 1));
  // An instance is one block: the header, then its spheres (two here), then the name. That is why
  // a single mem_free releases all of it.
  EXPECT_EQ((void *)a->name, (void *)(a->spheres + 2));
  EXPECT_STREQ(a->name, path.c_str());
  // A quarter turn about y (x -> -z, z -> x), then a move.
  const float rot[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0}, pos[3] = {10, 20, 30};
  // The matrix is stored by rows. Sphere 0 at (1, 0, 0) turns to (0, 0, -1) and moves to (10, 20,
  // 29); sphere 1 at (0, 2, 3) turns to (3, 2, 0) and moves to (13, 22, 30).
  sphere_set_transform(a, pos, rot);
  const float expect[2][3] = {{10, 20, 29}, {13, 22, 30}};
  for (int i = 0; i < 2; i++)
    for (int k = 0; k < 3; k++)
      EXPECT_FLOAT_EQ(a->spheres[i].centre[k], expect[i][k]) << i << " " << k;
  // The source and the other instance keep their centres.
  EXPECT_EQ(a->source->spheres[0].centre[0], 1.0f);
  EXPECT_EQ(b->spheres[0].centre[0], 1.0f);
  // Transforming twice starts from the source, not from the last result.
  sphere_set_transform(a, pos, rot);
  // Had the second call started from the moved centre (10, 20, 29), z would come out as 30 - 10 =
  // 20 instead of 29.
  EXPECT_FLOAT_EQ(a->spheres[0].centre[2], 29.0f);
  float centre[3], radius;
  // On an instance the query gives the transformed centre, not the one read from the file.
  ASSERT_EQ(sphere_set_sphere(a, 1, centre, &radius), 1);
  EXPECT_FLOAT_EQ(centre[0], 13.0f);
  mem_free(a);
  mem_free(b);
  sphere_set_free_all();
}

// ---------------------------------------------------------------- pairs

class SpherePair : public fixture::physics {};

// The parameters end in kp, kd, mu, but the entry stores friction before stiffness and damping, so
// the initialiser reorders them.
sphere_entry sphere(float x, float y, float z, float radius, float kp = 10000, float kd = 200, float mu = 0.8f) {
  return {{x, y, z}, radius, mu, kp, kd};
}

// Contact is judged from the sphere entries alone: both bodies sit at the origin while the spheres
// are placed elsewhere. Overlap is still reported as 1 when neither side has a body or the centres
// nearly coincide, but then no record, joint or force results.
TEST_F(SpherePair, ApartOrStaticOrCoincidentDoNothing) {
  dBodyID a = body_at(0, 0, 0), b = body_at(0, 0, 0);
  sphere_entry s1 = sphere(0, 0, 0, 1), far = sphere(2.0f, 0, 0, 1), near = sphere(1.5f, 0, 0, 1);
  shape_contact rec;
  // A marker no real contact would give; it must survive all four calls below.
  rec.depth = -7;
  EXPECT_EQ(sphere_pair_contact(&s1, a, &far, b, SPHERE_JOINT, &rec), 0);  // exactly touching is apart
  EXPECT_EQ(sphere_pair_contact(&s1, nullptr, &near, nullptr, SPHERE_JOINT, &rec), 1);
  sphere_entry same = sphere(0.01f, 0, 0, 1);
  EXPECT_EQ(sphere_pair_contact(&s1, a, &same, b, SPHERE_JOINT, &rec), 1);
  EXPECT_EQ(sphere_pair_contact(&s1, a, &same, b, SPHERE_FORCE, &rec), 1);
  EXPECT_EQ(rec.depth, -7.0f);  // no record written
  EXPECT_EQ(contact_joints(a), 0);
  const dReal *f = dBodyGetForce(b);
  EXPECT_EQ(f[0] * f[0] + f[1] * f[1] + f[2] * f[2], 0.0);
}

TEST_F(SpherePair, RecordJointAndStiffnessCap) {
  dBodyID a = body_at(0, 0, 0), b = body_at(1.5, 0, 0);
  // This velocity lies across the contact normal (x). Body b is at rest, so the record's velocity
  // must show the full 3 along y.
  dBodySetLinearVel(a, 0, 3, 0);
  sphere_entry s1 = sphere(0, 0, 0, 1, 10000, 300, 0.9f), s2 = sphere(1.5f, 0, 0, 1, 12000, 200, 0.8f);
  shape_contact rec;
  // Filled with junk so that the zero check below proves the call clears the feedback.
  memset(&rec.feedback, 0x55, sizeof rec.feedback);
  ASSERT_EQ(sphere_pair_contact(&s1, a, &s2, b, SPHERE_REPORT, &rec), 1);
  // The centres are 1.5 apart and the radii add up to 2, so the overlap is 0.5. It spans x from
  // 0.5 to 1, with its middle at 0.75.
  EXPECT_FLOAT_EQ(rec.depth, 0.5f);
  EXPECT_FLOAT_EQ(rec.point[0], 0.75f);  // the middle of the overlap
  EXPECT_FLOAT_EQ(rec.normal[0], 1.0f);
  EXPECT_FLOAT_EQ(rec.velocity[1], 3.0f);
  EXPECT_EQ(rec.feedback.f1[0], 0.0);
  EXPECT_EQ(contact_joints(a), 0);  // report only
  int64_t made = contact_joints_made;
  ASSERT_EQ(sphere_pair_contact(&s1, a, &s2, b, SPHERE_JOINT, nullptr), 1);
  EXPECT_EQ(contact_joints_made, made + 1);
  EXPECT_EQ(contact_joints(a), 1);
  EXPECT_EQ(contact_joints(b), 1);
  // Stiffness 10000 at depth 0.5 would push 5000: cut to 2500 / 0.5 = 5000.
  const dContact &c = contact_joint_last;
  // Damping and friction come out as the smaller of the two spheres' values: 200 of 300 and 200,
  // 0.8 of 0.9 and 0.8. With h kp = 5000 / 128 = 39.06, the cfm is 1 / 239.06 and the erp 39.06 /
  // 239.06, about 0.163.
  double kp = 5000, kd = 200, h = 1.0 / 128;
  EXPECT_NEAR(c.surface.soft_cfm, 1 / (kd + h * kp), 1e-12);
  EXPECT_NEAR(c.surface.soft_erp, h * kp / (kd + h * kp), 1e-12);
  EXPECT_FLOAT_EQ((float)c.surface.mu, 0.8f);
  EXPECT_EQ(c.surface.mode, 0x3018);
  EXPECT_DOUBLE_EQ(c.geom.depth, 0.5);
  // The first attached body is b, pushed along the normal from a to b.
  dJointID j = dBodyGetJoint(a, 0);
  EXPECT_EQ(dJointGetBody(j, 0), b);
  EXPECT_EQ(dJointGetBody(j, 1), a);
}

// One overlap along x between two spheres of equal stiffness and damping. The push is kp depth +
// kd va, with kp first cut so that kp depth stays within 2500, and the sum then clamped to 1000
// either way.
struct force_case {
  const char *what;
  float kp, kd;
  float va;     // body a's velocity along the normal (toward b)
  float depth;  // overlap
  int b_static;
  float force;  // expected push on b along the normal
};

// Worked rows: 5000 x 0.5 = 2500 is clamped to 1000; 1000 x 0.2 + 10 x 2 = 220; 1000 x 0.1 - 100 x
// 50 = -4900 is clamped to -1000, a pull.
const force_case force_cases[] = {
    // kp depth = 10000 x 0.5 > 2500: kp = 5000; 5000 x 0.5 - 100 x 20 = 500.
    {"stiffness cut, separating", 10000, 100, -20, 0.5f, 0, 500},
    {"clamped to 1000", 10000, 100, 0, 0.5f, 0, 1000},
    {"soft and slow", 1000, 10, 2, 0.2f, 0, 220},
    {"pulling apart is clamped too", 1000, 100, -50, 0.1f, 0, -1000},
    {"static second sphere", 1000, 10, 2, 0.2f, 1, 220},
};

TEST_F(SpherePair, DirectForces) {
  for (const force_case &c : force_cases) {
    // A null body stands for a static sphere. Unit radii at distance 2 - depth overlap by exactly
    // depth.
    dBodyID a = body_at(0, 0, 0), b = c.b_static ? nullptr : body_at(2 - c.depth, 0, 0);
    dBodySetLinearVel(a, c.va, 0, 0);
    sphere_entry s1 = sphere(0, 0, 0, 1, c.kp, c.kd), s2 = sphere(2 - c.depth, 0, 0, 1, c.kp, c.kd);
    ASSERT_EQ(sphere_pair_contact(&s1, a, &s2, b, SPHERE_FORCE, nullptr), 1) << c.what;
    const dReal *fa = dBodyGetForce(a);
    // Body a takes the opposite of the push on b, also when b is static. No step runs in between,
    // since a step would clear the accumulated forces.
    EXPECT_NEAR(fa[0], -c.force, 1e-3) << c.what;
    EXPECT_LE(std::fabs(fa[0]), 1000.0) << c.what;
    if (b) {
      EXPECT_NEAR(dBodyGetForce(b)[0], c.force, 1e-3) << c.what;
      dBodyDestroy(b);
    }
    EXPECT_EQ(contact_joints(a), 0) << c.what;
    dBodyDestroy(a);
  }
}

TEST_F(SpherePair, DisabledBodiesTakeNoForce) {
  dBodyID a = body_at(0, 0, 0), b = body_at(1.5, 0, 0);
  dBodyDisable(b);
  sphere_entry s1 = sphere(0, 0, 0, 1), s2 = sphere(1.5f, 0, 0, 1);
  ASSERT_EQ(sphere_pair_contact(&s1, a, &s2, b, SPHERE_FORCE, nullptr), 1);
  EXPECT_EQ(dBodyGetForce(b)[0], 0.0);
  // The enabled body still gets its full share: 10000 is cut to 5000, times 0.5 is 2500, clamped
  // to 1000.
  EXPECT_NEAR(dBodyGetForce(a)[0], -1000.0, 1e-6);
}

// With both values zero, 1 / (kd + h kp) would divide by zero, so the touch is reported without a
// joint. The step then shows that the bodies stay finite.
TEST_F(SpherePair, ZeroStiffnessAndDampingMakeNoJoint) {
  dBodyID a = body_at(0, 0, 0), b = body_at(1.5, 0, 0);
  sphere_entry s1 = sphere(0, 0, 0, 1, 0, 0), s2 = sphere(1.5f, 0, 0, 1, 0, 0);
  int64_t made = contact_joints_made;
  EXPECT_EQ(sphere_pair_contact(&s1, a, &s2, b, SPHERE_JOINT, nullptr), 1);
  EXPECT_EQ(contact_joints_made, made);
  EXPECT_EQ(contact_joints(a), 0);
  step();
  const dReal *p = dBodyGetPosition(a);
  EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
}

// ---------------------------------------------------------------- sets

class SphereSetCollide : public fixture::physics {
 protected:
  scratch_dir dir;
  // The counter is static, so names differ across tests as well. The caller owns the returned
  // instance and frees it; TearDown empties only the cache.
  sphere_set *instance(const char *text) {
    static int n;
    return sphere_set_instance(dir.write("s" + std::to_string(n++) + ".shp", text).c_str());
  }
  void TearDown() override {
    sphere_set_free_all();
    fixture::physics::TearDown();
  }
};

const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST_F(SphereSetCollide, SetAgainstSet) {
  sphere_set *a = instance("2\n0 0 0 1 1 10000 200\n0 3 0 1 1 10000 200\n");
  sphere_set *b = instance("1\n0 0 0 1 1 10000 200\n");
  sphere_set *empty = instance("0\n");
  ASSERT_TRUE(a && b && empty);
  dBodyID ba = body_at(0, 0, 0), bb = body_at(0, 0, 0);
  // Set a reaches 3 + 1 = 4 and set b reaches 1, so 7.5 along z is past their sum of 5.
  const float pa[3] = {0, 0, 0}, far[3] = {0, 0, 7.5f}, near[3] = {1.2f, 1.5f, 0};
  // Beyond the bounds (4 + 1): no transform is done.
  b->spheres[0].centre[0] = 99;
  EXPECT_EQ(sphere_set_collide_set(a, ba, pa, identity, b, bb, far, identity, SPHERE_JOINT), 0);
  EXPECT_EQ(b->spheres[0].centre[0], 99.0f);
  // (1.2, 1.5) lies 1.92 from both spheres of a: both pairs touch.
  EXPECT_EQ(sphere_set_collide_set(a, ba, pa, identity, b, bb, near, identity, SPHERE_JOINT), 1);
  EXPECT_EQ(b->spheres[0].centre[0], 1.2f);
  EXPECT_EQ(contact_joints(bb), 2);
  const float touch[3] = {0, 0.5f, 0};
  // The empty set has bound 0 and lies 0.5 away, inside b's bound of 1, so the bound test passes
  // and the 0 comes from having no pairs to test. Both argument orders are tried.
  EXPECT_EQ(sphere_set_collide_set(empty, ba, touch, identity, b, bb, pa, identity, SPHERE_JOINT), 0);
  EXPECT_EQ(sphere_set_collide_set(b, bb, pa, identity, empty, ba, touch, identity, SPHERE_JOINT), 0);
  // The bound test alone: apart at the sum of the bounds, a non-finite
  // position passes on to the pairs.
  const float edge[3] = {0, 0, 5}, inside[3] = {0, 0, 4.99f}, nan[3] = {NAN, 0, 0};
  EXPECT_EQ(sphere_sets_in_reach(a, pa, b, far), 0);
  EXPECT_EQ(sphere_sets_in_reach(a, pa, b, edge), 0);
  EXPECT_EQ(sphere_sets_in_reach(a, pa, b, inside), 1);
  EXPECT_EQ(sphere_sets_in_reach(b, near, a, pa), 1);
  // Comparisons with NaN are false, so the distance is not found to be out of reach and the answer
  // is 1.
  EXPECT_EQ(sphere_sets_in_reach(a, nan, b, pa), 1);
  mem_free(a);
  mem_free(b);
  mem_free(empty);
}

TEST_F(SphereSetCollide, WheelTakesTheStatueContactOnlyWithoutGround) {
  // A statue of two spheres under a wheel (R 0.833, r 0.333, axle x) whose
  // hub is at height 1.1: the lower circle point is at 0.267, the tube
  // reaches 0.066 below 0.
  sphere_set *statue = instance("2\n0 -1 0 1 0.6 10000 200\n0 -1 3 1 0.6 10000 200\n");
  ASSERT_NE(statue, nullptr);
  bike_wheel_contact wheel;
  memset(&wheel, 0, sizeof wheel);
  wheel.body = body_at(0, 1.1, 0);
  wheel.axle[0] = 1;
  wheel.major_radius = 0.833f;
  wheel.minor_radius = 0.333f;
  const float at[3] = {0, 0, 0};
  // The null body makes the statue static. Only its first sphere, whose top is at height 0,
  // touches; the one at z = 3 is well clear of the tyre.
  ASSERT_EQ(sphere_set_collide_wheel(statue, nullptr, at, identity, &wheel, SPHERE_REPORT), 1);
  EXPECT_NEAR(wheel.depth, 0.333f - 0.267f, 1e-5);
  EXPECT_NEAR(wheel.normal[1], -1.0f, 1e-6);  // from the tyre toward the statue
  // The tube's lowest point is at -0.066; adding half the depth puts the contact point in the
  // middle of the overlap, at about -0.033.
  EXPECT_NEAR(wheel.point[1], 0.267f - 0.333f + wheel.depth / 2, 1e-5);
  // With a ground contact this tic the wheel keeps it.
  wheel.depth = 0.05f;
  wheel.normal[1] = 1;
  // The touch is still reported as 1 even though the wheel's record is left alone.
  ASSERT_EQ(sphere_set_collide_wheel(statue, nullptr, at, identity, &wheel, SPHERE_REPORT), 1);
  EXPECT_EQ(wheel.depth, 0.05f);
  EXPECT_EQ(wheel.normal[1], 1.0f);
  // Out of reach (R + r + bound = 1.166 + 4).
  const float away[3] = {0, -6, 0};
  wheel.depth = 0;
  // The hub is 7.1 from the statue's origin. The bound is sqrt(10) + 1, about 4.16, so the reach
  // is about 5.33.
  EXPECT_EQ(sphere_set_collide_wheel(statue, nullptr, away, identity, &wheel, SPHERE_REPORT), 0);
  EXPECT_EQ(wheel.depth, 0.0f);
  // Joint mode: the wheel is the second body, pushed against the normal.
  ASSERT_EQ(sphere_set_collide_wheel(statue, nullptr, at, identity, &wheel, SPHERE_JOINT), 1);
  // One joint, because only one of the two spheres overlaps the tyre.
  EXPECT_EQ(contact_joints(wheel.body), 1);
  EXPECT_EQ(contact_joint_last.surface.mode, 0x3018);
  EXPECT_FLOAT_EQ((float)contact_joint_last.surface.mu, 0.6f);
  mem_free(statue);
}

}  // namespace
