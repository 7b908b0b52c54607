// The drawn rider pose (see bike_pose.h).
#include "bike/bike_pose.h"

#include "bike/bike.h"
#include "bike/bike_rider.h"

#include <cmath>

namespace {

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float length(const float a[3]) { return std::sqrt(dot(a, a)); }

void cross(const float a[3], const float b[3], float out[3]) {
  // The three results are worked out before the first is stored, so out may be the same array as a
  // or b.
  float x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

void sub(const float a[3], const float b[3], float out[3]) {
  for (int k = 0; k < 3; k++)
    out[k] = a[k] - b[k];
}

void copy3(const float a[3], float out[3]) {
  for (int k = 0; k < 3; k++)
    out[k] = a[k];
}

// a / |a|; 0 (a left as it is) when a has no length.
int normalise(float a[3]) {
  float l = length(a);
  // Written as a negated test so that a NaN length is refused along with zero.
  if (!(l > 0))
    return 0;
  for (int k = 0; k < 3; k++)
    a[k] /= l;
  return 1;
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// A body point of a drawn pose in the world.
void pose_point(const float position[3], const float rotation[9], const float p[3], float out[3]) {
  // Built in a temporary so that out may be the same array as p.
  float w[3];
  for (int r = 0; r < 3; r++)
    w[r] = rotation[r * 3] * p[0] + rotation[r * 3 + 1] * p[1] + rotation[r * 3 + 2] * p[2] + position[r];
  copy3(w, out);
}

// A direction turns with the body but does not move with it, hence the zero position.
void pose_vector(const float rotation[9], const float v[3], float out[3]) {
  const float zero[3] = {0, 0, 0};
  pose_point(zero, rotation, v, out);
}

// Column c of a row-major 3x3: the body's axis c in the world.
void axis(const float rotation[9], int c, float out[3]) {
  for (int r = 0; r < 3; r++)
    out[r] = rotation[r * 3 + c];
}

void body_pose(dBodyID body, float position[3], float rotation[9]) {
  const dReal *p = dBodyGetPosition(body), *R = dBodyGetRotation(body);
  for (int r = 0; r < 3; r++) {
    position[r] = (float)p[r];
    // ODE keeps a rotation as three rows of four numbers, so the source steps by 4 and the packed
    // copy by 3.
    for (int c = 0; c < 3; c++)
      rotation[r * 3 + c] = (float)R[r * 4 + c];
  }
}

// Uses the body's simulated pose. Points on the rider go through pose_point instead, because the
// drawn rider may lean away from his body.
void body_point(dBodyID body, const float p[3], float out[3]) {
  dVector3 w;
  dBodyGetRelPointPos(body, p[0], p[1], p[2], w);
  for (int k = 0; k < 3; k++)
    out[k] = (float)w[k];
}

void set_rows(float frame[9], const float r0[3], const float r1[3], const float r2[3]) {
  copy3(r0, frame);
  copy3(r1, frame + 3);
  copy3(r2, frame + 6);
}

// Rows r0, r1 = given, r2 = r0 x r1, each unit length.
void frame_from_two(float frame[9], const float r0[3], const float r1[3]) {
  float a[3], b[3], c[3];
  copy3(r0, a);
  copy3(r1, b);
  normalise(a);
  normalise(b);
  // The third row is not normalised: it has unit length only if the two given rows are
  // perpendicular, as the pairs passed in this code are.
  cross(a, b, c);
  set_rows(frame, a, b, c);
}

}  // namespace

// ---------------------------------------------------------------- limbs

void limb_two_bone_ik(float joint[3], const float root[3], float upper, const float target[3], float lower,
                      const float hint[3]) {
  float d[3], offset[3];
  sub(target, root, d);
  sub(hint, root, offset);
  float h = length(d);
  if (!(h > 0)) {
    // With the target on the root there is no direction to follow, so the limb is taken to point
    // straight down.
    d[0] = d[2] = 0;
    d[1] = -1;
  } else {
    for (float &v : d)
      v /= h;
  }
  // The bend direction: the hint's offset across the limb, or a default
  // when the hint lies on the limb's line (or at the root).
  float bend[3];
  float along = dot(offset, d);
  for (int k = 0; k < 3; k++)
    bend[k] = offset[k] - along * d[k];
  float across = length(bend), scale = length(offset);
  // The limit grows with the hint's distance because the rounding error left by the subtraction
  // does too. Below it the bend direction would be mostly noise, and the elbow or knee could jump
  // about.
  if (!(across > 1e-5f * (scale > 1 ? scale : 1))) {
    // Down is tried first, then forward. A limb that hangs straight down leaves nothing of the
    // first, and the second is then square to it, so one of the two always passes the 0.1 test and
    // the division below is sound.
    static const float defaults[2][3] = {{0, -1, 0}, {0, 0, -1}};
    for (const float *b : defaults) {
      along = dot(b, d);
      for (int k = 0; k < 3; k++)
        bend[k] = b[k] - along * d[k];
      across = length(bend);
      if (across > 0.1f)
        break;
    }
  }
  for (float &v : bend)
    v /= across;

  // The joint is never quite straight: with two bones of length 1 the distance is held to 1.9,
  // which keeps the joint about 0.31 off the line. A target farther away changes only the
  // direction.
  float reach = 0.95f * (upper + lower);
  if (h >= reach)
    h = reach;
  // Nearer than |upper - lower| the two bones cannot meet; at that
  // distance the limb is folded flat. A little more than 0 keeps the
  // division below finite for equal bones.
  float nearest = std::fabs(upper - lower), least = 1e-4f * (upper + lower);
  if (nearest < least)
    nearest = least;
  if (h < nearest)
    h = nearest;
  // By the law of cosines a is how far along the limb the joint lies, and b how far it stands out
  // toward the bend. Bones of 3 and 4 with the target 5 away give a = 1.8 and b = 2.4.
  float a = h > 0 ? (upper * upper - lower * lower + h * h) / (2 * h) : 0;
  float b2 = upper * upper - a * a;
  // Rounding can take b2 just below 0 when the limb is folded flat; the root of that would be NaN.
  float b = b2 > 0 ? std::sqrt(b2) : 0;
  for (int k = 0; k < 3; k++)
    joint[k] = root[k] + bend[k] * b + d[k] * a;
}

void limb_look_frame(float frame[9], const float target[3], const float origin[3], const float up[3]) {
  float d[3], s[3], r0[3];
  sub(target, origin, d);
  if (!normalise(d)) {
    d[0] = d[2] = 0;
    d[1] = 1;
  }
  // Row 1 runs from origin to target, row 2 is square to both it and up, and row 0 is the part of
  // up that lies across the limb. So up sets only the twist, never the direction.
  cross(up, d, s);
  if (!(length(s) > 1e-6f)) {
    // Any direction across d will do.
    const float x[3] = {1, 0, 0}, z[3] = {0, 0, 1};
    // Reached when up lies along the limb. The x axis serves unless the limb itself runs mostly
    // along x; then z does.
    cross(std::fabs(d[0]) < 0.9f ? x : z, d, s);
  }
  normalise(s);
  cross(d, s, r0);
  set_rows(frame, r0, d, s);
}

// ---------------------------------------------------------------- lean-back

void bike_rider_lean_back(const bike_record *bike, float position[3], float rotation[9], float *lean) {
  const bike_info *info = bike_info_of(bike);
  // Written before the early return below, so the caller has a valid pose even when there is no
  // lean.
  body_pose(bike->bodies[BIKE_RIDER], position, rotation);
  // Setting x to 0 moves the left shoulder and grip points to the bike's middle plane, so the
  // distance does not depend on the width of shoulders or bars.
  float shoulder[3] = {0, info->shoulders[0][1], info->shoulders[0][2]};
  float grip[3] = {0, info->grips[0][1], info->grips[0][2]};
  float s[3], g[3], d[3];
  pose_point(position, rotation, shoulder, s);
  body_point(bike->bodies[BIKE_FORK_UPPER], grip, g);
  sub(s, g, d);
  // The lean starts when shoulders and grips come within 1.25 feet and is full at 0.25 feet; a
  // distance of 1 foot gives 0.25.
  float a = clampf(1.25f - length(d), 0, 1);
  *lean = a;
  if (!(a > 0))
    return;
  float hip[3];
  pose_point(position, rotation, info->hips[0], hip);
  float x[3], y[3], z[3];
  axis(rotation, 0, x);
  axis(rotation, 1, y);
  axis(rotation, 2, z);
  // The bike faces -z, so adding z tips the rider's up axis backward. A full lean is a slope of
  // 0.375, about 21 degrees.
  for (int k = 0; k < 3; k++)
    y[k] += 0.375f * a * z[k];
  normalise(y);
  // The sideways axis is kept and the other two are rebuilt from it, so the matrix stays a pure
  // rotation.
  cross(x, y, z);
  cross(z, x, y);
  for (int r = 0; r < 3; r++) {
    rotation[r * 3] = x[r];
    rotation[r * 3 + 1] = y[r];
    rotation[r * 3 + 2] = z[r];
  }
  // The left hip stays where it was.
  float moved[3];
  pose_vector(rotation, info->hips[0], moved);
  // Turning about the body's centre would shift the hips on the seat, so the position is solved
  // again from the hip: hip = position + rotation * hips[0].
  sub(hip, moved, position);
}

// ---------------------------------------------------------------- bones

void bike_rider_pose_compute(const bike_record *bike, bike_rider_pose *pose) {
  const bike_info *info = bike_info_of(bike);
  // Must come first: the shoulders, hips, hints and torso below are placed with the leaned pose it
  // fills in. The grips alone come from the fork body.
  bike_rider_lean_back(bike, pose->position, pose->rotation, &pose->lean);
  const float *P = pose->position, *R = pose->rotation;
  const float *sl = info->shoulders[0], *sr = info->shoulders[1], *hl = info->hips[0], *hr = info->hips[1];
  for (int i = 0; i < 2; i++) {
    pose_point(P, R, info->shoulders[i], pose->shoulders[i]);
    pose_point(P, R, info->hips[i], pose->hips[i]);
    body_point(bike->bodies[BIKE_FORK_UPPER], info->grips[i], pose->grips[i]);
  }
  float *Sl = pose->shoulders[0], *Sr = pose->shoulders[1], *Hl = pose->hips[0], *Hr = pose->hips[1];
  float *Gl = pose->grips[0], *Gr = pose->grips[1];
  // With x at 0 the spine runs straight up the middle, not slantwise from a hip to a shoulder.
  const float spine_local[3] = {0, sl[1] - hl[1], sl[2] - hl[2]};
  float spine[3], bar[3];
  pose_vector(R, spine_local, spine);
  sub(Gr, Gl, bar);

  // Arms: the elbows bend out, down and back; the throttle hand's elbow
  // drops as the throttle opens.
  float drop_left = Sr[1] - Sl[1] > 0 ? Sr[1] - Sl[1] : 0, drop_right = Sl[1] - Sr[1] > 0 ? Sl[1] - Sr[1] : 0;
  // Hints are in the rider's frame: half a foot outward, below the shoulder and 2 feet behind it.
  // When the rider tips sideways the lower shoulder's hint drops further; a height difference of
  // 0.2 feet lowers it by 0.3.
  const float left_hint[3] = {sl[0] - 0.5f, sl[1] - 1 - 1.5f * drop_left, sl[2] + 2};
  const float right_hint[3] = {sr[0] + 0.5f, sr[1] - 0.9f - 1.5f * drop_right - 0.125f * bike->throttle, sr[2] + 2};
  pose_point(P, R, left_hint, pose->arm_hints[0]);
  pose_point(P, R, right_hint, pose->arm_hints[1]);
  for (int k = 0; k < 3; k++) {
    // bar runs from the left grip to the right one, so this pushes each hint outward by the width
    // of the bars and lets the elbows follow the steering.
    pose->arm_hints[0][k] -= bar[k];
    pose->arm_hints[1][k] += bar[k];
  }
  float *El = pose->elbows[0], *Er = pose->elbows[1];
  limb_two_bone_ik(El, Sl, info->upper_arm_length, Gl, info->forearm_length, pose->arm_hints[0]);
  limb_two_bone_ik(Er, Sr, info->upper_arm_length, Gr, info->forearm_length, pose->arm_hints[1]);

  float r0[3], r1[3], t[3];
  // Row 0 runs from grip to elbow on the left arm but from elbow to grip on the right, so both
  // point the same way across the rider. The second row uses grip minus elbow on both sides.
  sub(El, Gl, r0);
  sub(Gl, El, t);
  cross(bar, t, r1);
  frame_from_two(pose->bone_frames[BIKE_BONE_LEFT_FOREARM], r0, r1);
  copy3(El, pose->bone_positions[BIKE_BONE_LEFT_FOREARM]);
  sub(Gr, Er, r0);
  cross(bar, r0, r1);
  frame_from_two(pose->bone_frames[BIKE_BONE_RIGHT_FOREARM], r0, r1);
  copy3(Er, pose->bone_positions[BIKE_BONE_RIGHT_FOREARM]);
  for (int i = 0; i < 2; i++) {
    float a[3], c[3], b[3];
    if (i == 0)
      sub(Sl, El, a);
    else
      sub(Er, Sr, a);
    normalise(a);
    // The spine fixes the twist of the upper arm: b is the part of it square to the arm. The bone
    // starts at the shoulder, the forearm at the elbow.
    cross(a, spine, c);
    normalise(c);
    cross(c, a, b);
    set_rows(pose->bone_frames[i ? BIKE_BONE_RIGHT_UPPER_ARM : BIKE_BONE_LEFT_UPPER_ARM], a, b, c);
    copy3(i ? Sr : Sl, pose->bone_positions[i ? BIKE_BONE_RIGHT_UPPER_ARM : BIKE_BONE_LEFT_UPPER_ARM]);
  }

  // Legs: the knees bend forward; a dabbing or crashed foot turns its shin.
  bike_feet_targets_from_hips(bike, Hl, Hr, pose->feet[0], &pose->feet_weights[0], pose->feet[1],
                              &pose->feet_weights[1]);
  // The knee hints lie 2 feet ahead of the hips and half a foot outward, which makes the knees
  // bend forward and slightly apart.
  const float leg_hints_local[2][3] = {{hl[0] - 0.5f, hl[1], hl[2] - 2}, {hr[0] + 0.5f, hr[1], hr[2] - 2}};
  float hip_vector[3];
  sub(Hr, Hl, hip_vector);
  for (int i = 0; i < 2; i++) {
    float hint[3];
    pose_point(P, R, leg_hints_local[i], hint);
    float *H = pose->hips[i], *K = pose->knees[i], *F = pose->feet[i];
    limb_two_bone_ik(K, H, info->thigh_length, F, info->shin_length, hint);
    int thigh = i ? BIKE_BONE_RIGHT_THIGH : BIKE_BONE_LEFT_THIGH, shin = i ? BIKE_BONE_RIGHT_SHIN : BIKE_BONE_LEFT_SHIN;
    // Row 1 of the thigh points from knee to hip and that of the shin from foot to knee. The hip
    // line sets the twist.
    limb_look_frame(pose->bone_frames[thigh], H, K, hip_vector);
    copy3(H, pose->bone_positions[thigh]);
    float up[3], c[3], hk[3], fk[3];
    sub(H, K, hk);
    sub(F, K, fk);
    // This is the axis the knee bends about; for a knee bent forward it points to the rider's
    // right, as hip_vector does, so the two can be blended.
    cross(hk, fk, c);
    copy3(hip_vector, up);
    // On a nearly straight leg the axis is too short to trust, and the hip line alone is used.
    // Otherwise a foot weight of 0 keeps the hip line and 1 takes the knee's axis.
    if (dot(c, c) >= 0.001f)
      for (int k = 0; k < 3; k++)
        up[k] += pose->feet_weights[i] * (c[k] - hip_vector[k]);
    limb_look_frame(pose->bone_frames[shin], K, F, up);
    copy3(K, pose->bone_positions[shin]);
  }

  // Torso: from the hip centre toward the shoulder centre.
  const float hip_centre_local[3] = {0, hl[1], hl[2]}, shoulder_centre_local[3] = {0, sl[1], sl[2]};
  float hip_centre[3], shoulder_centre[3], x[3], up_spine[3];
  pose_point(P, R, hip_centre_local, hip_centre);
  pose_point(P, R, shoulder_centre_local, shoulder_centre);
  axis(R, 0, x);
  sub(shoulder_centre, hip_centre, up_spine);
  // Both centres have x = 0 in the rider's frame, so the spine is square to the x axis, as
  // frame_from_two needs.
  frame_from_two(pose->bone_frames[BIKE_BONE_TORSO], x, up_spine);
  copy3(hip_centre, pose->bone_positions[BIKE_BONE_TORSO]);
}

// ---------------------------------------------------------------- head

void bike_head_matrix(const bike_record *bike, const bike_rider_pose *pose, float m[16]) {
  const bike_info *info = bike_info_of(bike);
  const dReal *velocity = dBodyGetLinearVel(bike->bodies[BIKE_RIDER]);
  float u[3] = {(float)velocity[0], (float)velocity[1], (float)velocity[2]};
  float y[3], z[3];
  axis(pose->rotation, 1, y);
  axis(pose->rotation, 2, z);
  // Riding backwards the head does not turn round: only the sideways part
  // of the motion counts.
  float uz = dot(u, z);
  // z points to the rear, so a positive part means moving backward.
  if (uz >= 0)
    for (int k = 0; k < 3; k++)
      u[k] -= uz * z[k];
  float w[3];
  // w points backward, against the motion, because the head's third axis points to the rear like
  // the bike's.
  sub(z, u, w);
  float wl2 = dot(w, w);
  if (wl2 < 1024) {
    // Below a length of 32 the velocity counts in proportion, so the head settles on the bike's
    // heading as it slows. Forward at 15 ft/s, w is 16 long, the factor is 0.5 and the new length
    // is 1 + 7.5 = 8.5.
    float f = std::sqrt(wl2) / 32;
    for (int k = 0; k < 3; k++)
      w[k] = z[k] - u[k] * f;
  }
  float horizontal = std::sqrt(w[0] * w[0] + w[2] * w[2]);
  // Raising the rear-pointing axis makes the head look down: about 31 degrees at a standstill on
  // level ground, and 14 degrees from a horizontal length of 60 on, where only the quarter is
  // left.
  float rise = (60 - horizontal) * horizontal * 0.005833333333333333f;
  float look[3] = {w[0], (rise > 0 ? rise : 0) + 0.25f * horizontal, w[2]};
  if (!normalise(look)) {
    look[0] = look[2] = 0;
    look[1] = 1;
  }
  // p: up and ahead, c: up and behind (both unit).
  float p[3], c[3];
  for (int k = 0; k < 3; k++) {
    // The factor is 1 / sqrt(1.5 * 1.5 + 1), which gives both vectors unit length.
    p[k] = (1.5f * y[k] - z[k]) * 0.5547002f;
    c[k] = (1.5f * y[k] + z[k]) * 0.5547002f;
  }
  // Stretches the part along p to three times its size. The step after the limit shrinks it to a
  // third again, so a direction within the limit comes back unchanged, while the allowed range is
  // 0.75 across p but only 0.25 along it.
  float F[3], pl = dot(p, look);
  for (int k = 0; k < 3; k++)
    F[k] = look[k] + 2 * pl * p[k];
  float off[3];
  sub(F, c, off);
  float ol = length(off);
  if (ol > 0.75f)
    for (int k = 0; k < 3; k++)
      F[k] = c[k] + off[k] * 0.75f / ol;
  float pf = dot(p, F);
  for (int k = 0; k < 3; k++)
    F[k] += -0.6666666f * pf * p[k];
  float U[3] = {0, 1, 0};
  const float tilt[3] = {p[0], 1 - p[1], p[2]};
  float tl = length(tilt);
  // The head's up stays within 0.5 of p and otherwise leans toward the world's up. On a level bike
  // tilt is about 0.58 long, so t is 0.86 and the head is held nearly upright.
  if (tl > 0.5f) {
    float t = 0.5f / tl;
    for (int k = 0; k < 3; k++)
      U[k] = (1 - t) * p[k] + t * (k == 1 ? 1.0f : 0.0f);
  }
  float r0[3], r1[3], r2[3];
  cross(U, F, r0);
  normalise(r0);
  // Crossing again makes the up row square to the look direction, which U need not be.
  cross(F, r0, r1);
  normalise(r1);
  copy3(F, r2);
  normalise(r2);
  float head[3];
  pose_point(pose->position, pose->rotation, info->head, head);
  for (int k = 0; k < 3; k++) {
    // The three axes fill the first three groups of four and the head point the last, the
    // column-major layout that OpenGL reads.
    m[k] = r0[k];
    m[4 + k] = r1[k];
    m[8 + k] = r2[k];
    m[12 + k] = head[k];
  }
  m[3] = m[7] = m[11] = 0;
  m[15] = 1;
}
