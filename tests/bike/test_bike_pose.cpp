// The drawn rider without a window: two-bone inverse kinematics with its
// guards, look frames, the lean-back toward the bars, the bones of a
// cr125's rider at rest (limb lengths kept, proper rotations), the
// throttle hand's elbow and the helmet turning with the motion.
#include "bike_fixture.h"

#include "bike/bike_pose.h"

#include <array>
#include <cmath>
#include <string>

namespace {

using V = std::array<float, 3>;

float dist(const float *a, const float *b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

bool finite3(const float *a) { return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]); }

// Rows unit length, at right angles, right-handed.
void expect_rotation(const float *f, const char *what) {
  for (int r = 0; r < 3; r++) {
    for (int s = 0; s < 3; s++) {
      float d = f[r * 3] * f[s * 3] + f[r * 3 + 1] * f[s * 3 + 1] + f[r * 3 + 2] * f[s * 3 + 2];
      EXPECT_NEAR(d, r == s ? 1.0f : 0.0f, 1e-5f) << what << " rows " << r << " " << s;
    }
  }
  float det = f[0] * (f[4] * f[8] - f[5] * f[7]) - f[1] * (f[3] * f[8] - f[5] * f[6]) +
              f[2] * (f[3] * f[7] - f[4] * f[6]);
  EXPECT_NEAR(det, 1.0f, 1e-5f) << what;
}

struct ik_case {
  const char *name;
  V root, target, hint;
  float upper, lower;
  int reachable;  // the joint is lower away from the target
};

TEST(LimbIK, JointIsAlwaysARealPointUpperAwayFromTheRoot) {
  const ik_case cases[] = {
      {"bent arm", {0, 0, 0}, {1.2f, -0.8f, -0.5f}, {0.3f, -1, 1}, 0.9f, 1.15f, 1},
      {"thigh and shin", {0, 4, 4.8f}, {-0.3f, 1.4f, 4.2f}, {-0.8f, 4, 2.8f}, 1.328f, 1.701f, 1},
      {"equal bones", {1, 1, 1}, {1, 2, 1}, {2, 1.5f, 1}, 1, 1, 1},
      {"beyond reach", {0, 0, 0}, {5, 0, 0}, {0, 1, 0}, 0.9f, 1.15f, 0},
      {"nearer than the difference", {0, 0, 0}, {0.1f, 0, 0}, {0, 1, 0}, 0.9f, 1.15f, 0},
      {"target on the root", {2, 3, 4}, {2, 3, 4}, {0, 0, 0}, 0.9f, 1.15f, 0},
      {"equal bones, target on the root", {2, 3, 4}, {2, 3, 4}, {2, 5, 4}, 1, 1, 0},
      {"hint on the line", {0, 0, 0}, {1.5f, 0, 0}, {3, 0, 0}, 0.9f, 1.15f, 1},
      {"hint on the root", {0, 0, 0}, {1.5f, 0, 0}, {0, 0, 0}, 0.9f, 1.15f, 1},
      {"vertical, hint on the line", {0, 4, 0}, {0, 2, 0}, {0, 1, 0}, 1.328f, 1.701f, 1},
  };
  for (const ik_case &c : cases) {
    float joint[3];
    limb_two_bone_ik(joint, c.root.data(), c.upper, c.target.data(), c.lower, c.hint.data());
    ASSERT_TRUE(finite3(joint)) << c.name;
    EXPECT_NEAR(dist(joint, c.root.data()), c.upper, 1e-5f) << c.name;
    if (c.reachable) {
      EXPECT_NEAR(dist(joint, c.target.data()), c.lower, 2e-5f) << c.name;
    }
  }
}

TEST(LimbIK, BendsTowardTheHintOrTheDefaultDirection) {
  float joint[3];
  const float root[3] = {0, 0, 0}, target[3] = {1.5f, 0, 0};
  const float up[3] = {0.7f, 2, 0};
  limb_two_bone_ik(joint, root, 0.9f, target, 1.15f, up);
  EXPECT_GT(joint[1], 0.3f);
  EXPECT_NEAR(joint[2], 0, 1e-6f);
  // On the line: down for a level limb, toward -z for a vertical one.
  const float on_line[3] = {3, 0, 0};
  limb_two_bone_ik(joint, root, 0.9f, target, 1.15f, on_line);
  EXPECT_LT(joint[1], -0.3f);
  const float top[3] = {0, 4, 0}, bottom[3] = {0, 2, 0}, below[3] = {0, 0, 0};
  limb_two_bone_ik(joint, top, 1.328f, bottom, 1.701f, below);
  EXPECT_LT(joint[2], -0.3f);
  EXPECT_NEAR(joint[0], 0, 1e-6f);
}

TEST(LimbIK, GripBeyondReachActsAsIfAt95PercentAlongTheSameDirection) {
  const float root[3] = {0, 0, 0}, far_target[3] = {3, 4, 0}, hint[3] = {0, 0, 1};
  float reach = 0.95f * (0.9f + 1.15f);
  const float near_target[3] = {3 * reach / 5, 4 * reach / 5, 0};
  float a[3], b[3];
  limb_two_bone_ik(a, root, 0.9f, far_target, 1.15f, hint);
  limb_two_bone_ik(b, root, 0.9f, near_target, 1.15f, hint);
  for (int k = 0; k < 3; k++)
    EXPECT_NEAR(a[k], b[k], 1e-5f);
  EXPECT_NEAR(dist(a, near_target), 1.15f, 1e-5f);
  EXPECT_GT(dist(a, far_target), 1.15f + 1) << "the forearm stops short of the grip";
}

TEST(LimbIK, NearerThanTheDifferenceFoldsTheLimbFlatTowardTheTarget) {
  const float root[3] = {0, 0, 0}, target[3] = {0, 0.1f, 0}, hint[3] = {1, 0, 0};
  float joint[3];
  limb_two_bone_ik(joint, root, 1.15f, target, 0.9f, hint);
  EXPECT_NEAR(joint[0], 0, 1e-5f);
  EXPECT_NEAR(joint[1], 1.15f, 1e-5f);
  EXPECT_NEAR(joint[2], 0, 1e-5f);
}

TEST(LimbIK, JointMayShareStorageWithTheHint) {
  const float root[3] = {0, 0, 0}, target[3] = {1.2f, -0.8f, -0.5f};
  float hint[3] = {0.3f, -1, 1}, joint[3];
  limb_two_bone_ik(joint, root, 0.9f, target, 1.15f, hint);
  limb_two_bone_ik(hint, root, 0.9f, target, 1.15f, hint);
  for (int k = 0; k < 3; k++)
    EXPECT_EQ(hint[k], joint[k]);
}

TEST(LimbLookFrame, RowsAreLookDirectionAndSidewaysWithTheUpGiven) {
  float f[9];
  const float target[3] = {0, 5, 0}, origin[3] = {0, 3, 0}, up[3] = {1, 0, 0};
  limb_look_frame(f, target, origin, up);
  expect_rotation(f, "level");
  EXPECT_NEAR(f[4], 1, 1e-6f) << "row 1 looks at the target";
  EXPECT_NEAR(f[8], 1, 1e-6f) << "row 2 = up x d";
  const float along[3] = {0, 2, 0};
  limb_look_frame(f, target, origin, along);
  expect_rotation(f, "up along the look");
  limb_look_frame(f, origin, origin, up);
  expect_rotation(f, "target on the origin");
}

class RiderPose : public fixture::bike_world {};

TEST_F(RiderPose, RestingRiderKeepsEveryLimbLength) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  const bike_info *info = bike_info_of(b);
  bike_rider_pose pose;
  bike_rider_pose_compute(b, &pose);
  for (int i = 0; i < 2; i++) {
    EXPECT_NEAR(dist(pose.elbows[i], pose.shoulders[i]), info->upper_arm_length, 1e-5f) << i;
    EXPECT_NEAR(dist(pose.elbows[i], pose.grips[i]), info->forearm_length, 1e-5f) << i;
    EXPECT_NEAR(dist(pose.knees[i], pose.hips[i]), info->thigh_length, 1e-5f) << i;
    EXPECT_NEAR(dist(pose.knees[i], pose.feet[i]), info->shin_length, 1e-5f) << i;
    // Elbows out and back, knees forward of the hips.
    EXPECT_GT(std::fabs(pose.elbows[i][0]), std::fabs(pose.shoulders[i][0]));
    EXPECT_LT(pose.knees[i][2], pose.hips[i][2]);
  }
  // The bones sit on the joints they turn about.
  EXPECT_EQ(dist(pose.bone_positions[BIKE_BONE_LEFT_FOREARM], pose.elbows[0]), 0);
  EXPECT_EQ(dist(pose.bone_positions[BIKE_BONE_RIGHT_UPPER_ARM], pose.shoulders[1]), 0);
  EXPECT_EQ(dist(pose.bone_positions[BIKE_BONE_LEFT_SHIN], pose.knees[0]), 0);
  EXPECT_EQ(dist(pose.bone_positions[BIKE_BONE_RIGHT_THIGH], pose.hips[1]), 0);
  for (int bone = 0; bone < BIKE_BONES; bone++)
    expect_rotation(pose.bone_frames[bone], ("bone " + std::to_string(bone)).c_str());
  // Each bone's own axis runs along its limb: x from the elbow to the
  // shoulder for the left upper arm, y from the knee to the hip for a thigh.
  const float *upper = pose.bone_frames[BIKE_BONE_LEFT_UPPER_ARM], *thigh = pose.bone_frames[BIKE_BONE_RIGHT_THIGH];
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(upper[k], (pose.shoulders[0][k] - pose.elbows[0][k]) / info->upper_arm_length, 1e-5f);
    EXPECT_NEAR(thigh[3 + k], (pose.hips[1][k] - pose.knees[1][k]) / info->thigh_length, 1e-5f);
  }
  // Feet on the pegs while riding.
  EXPECT_EQ(pose.feet_weights[0], 0);
  EXPECT_EQ(pose.feet_weights[1], 0);
}

TEST_F(RiderPose, LeansBackOnlyWhileTheBarsComeNearTheShoulders) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  const bike_info *info = bike_info_of(b);
  dBodyID rider = b->bodies[BIKE_RIDER];
  const dReal *p0 = dBodyGetPosition(rider);
  double rest[3] = {p0[0], p0[1], p0[2]};
  // The shoulder line's centre and the bar centre at rest.
  dVector3 s, g;
  dBodyGetRelPointPos(rider, 0, info->shoulders[0][1], info->shoulders[0][2], s);
  dBodyGetRelPointPos(b->bodies[BIKE_FORK_UPPER], 0, info->grips[0][1], info->grips[0][2], g);
  double to_bar[3] = {g[0] - s[0], g[1] - s[1], g[2] - s[2]};
  double d = std::sqrt(to_bar[0] * to_bar[0] + to_bar[1] * to_bar[1] + to_bar[2] * to_bar[2]);
  float position[3], rotation[9], lean;

  // Shoulders over the bars (d = 0.2): the whole lean, about the left hip.
  double f = (d - 0.2) / d;
  dBodySetPosition(rider, rest[0] + to_bar[0] * f, rest[1] + to_bar[1] * f, rest[2] + to_bar[2] * f);
  dVector3 hip;
  dBodyGetRelPointPos(rider, info->hips[0][0], info->hips[0][1], info->hips[0][2], hip);
  bike_rider_lean_back(b, position, rotation, &lean);
  EXPECT_EQ(lean, 1);
  expect_rotation(rotation, "leaned");
  // At rest the body is upright: the drawn y axis tips back (+z) by atan(0.375).
  EXPECT_NEAR(std::atan2(rotation[7], rotation[4]), std::atan(0.375), 1e-6);
  EXPECT_NEAR(rotation[0], 1, 1e-6f);
  float drawn_hip[3];
  for (int r = 0; r < 3; r++)
    drawn_hip[r] = rotation[r * 3] * info->hips[0][0] + rotation[r * 3 + 1] * info->hips[0][1] +
                   rotation[r * 3 + 2] * info->hips[0][2] + position[r];
  for (int k = 0; k < 3; k++)
    EXPECT_NEAR(drawn_hip[k], hip[k], 1e-5f);

  // Well away from the bars (d = 1.3): drawn exactly as simulated.
  f = (d - 1.3) / d;
  dBodySetPosition(rider, rest[0] + to_bar[0] * f, rest[1] + to_bar[1] * f, rest[2] + to_bar[2] * f);
  bike_rider_lean_back(b, position, rotation, &lean);
  EXPECT_EQ(lean, 0);
  const dReal *p = dBodyGetPosition(rider), *R = dBodyGetRotation(rider);
  for (int r = 0; r < 3; r++) {
    EXPECT_EQ(position[r], (float)p[r]);
    for (int c = 0; c < 3; c++)
      EXPECT_EQ(rotation[r * 3 + c], (float)R[r * 4 + c]);
  }
}

TEST_F(RiderPose, OpenThrottleLowersTheRightElbowHintOnly) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  // A tilted rider, so that "lower" is along the rider's own down.
  dMatrix3 R;
  dRFromAxisAndAngle(R, 0.3, 0.2, 1, 0.4);
  dBodySetRotation(b->bodies[BIKE_RIDER], R);
  bike_rider_pose closed, open;
  b->throttle = 0;
  bike_rider_pose_compute(b, &closed);
  b->throttle = 1;
  bike_rider_pose_compute(b, &open);
  const float *rot = closed.rotation;
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(open.arm_hints[1][k] - closed.arm_hints[1][k], -0.125f * rot[k * 3 + 1], 1e-5f);
    EXPECT_EQ(open.arm_hints[0][k], closed.arm_hints[0][k]);
  }
}

TEST_F(RiderPose, HelmetLooksWhereTheRiderGoes) {
  bike_record *b = make();
  ASSERT_NE(b, nullptr);
  dBodyID rider = b->bodies[BIKE_RIDER];
  bike_rider_pose pose;
  bike_rider_pose_compute(b, &pose);
  struct {
    float vx, vz;
    int side;  // sign of the face's sideways direction
  } cases[] = {{0, 0, 0}, {0, -40, 0}, {20, -30, 1}, {-20, -30, -1}, {0, 30, 0}};
  for (auto &c : cases) {
    dBodySetLinearVel(rider, c.vx, 0, c.vz);
    float m[16];
    bike_head_matrix(b, &pose, m);
    const float rows[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
    expect_rotation(rows, "head");
    // The helmet's face is its -z: ahead of the rider, not up or down much.
    float face[3] = {-m[8], -m[9], -m[10]};
    EXPECT_LT(face[2], -0.7f) << c.vx << " " << c.vz;
    EXPECT_LT(std::fabs(face[1]), 0.6f) << c.vx << " " << c.vz;
    if (c.side) {
      EXPECT_GT(face[0] * (float)c.side, 0.05f) << c.vx;
    } else {
      EXPECT_NEAR(face[0], 0, 1e-6f) << c.vz;
    }
    // At the head point of the drawn body.
    const float *h = bike_info_of(b)->head;
    for (int r = 0; r < 3; r++) {
      float want = pose.rotation[r * 3] * h[0] + pose.rotation[r * 3 + 1] * h[1] + pose.rotation[r * 3 + 2] * h[2] +
                   pose.position[r];
      EXPECT_NEAR(m[12 + r], want, 1e-5f);
    }
  }
}

}  // namespace
