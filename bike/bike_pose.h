// The rider as it is drawn, worked out each frame from the bodies without
// changing them: the lean-back that keeps a rider whose shoulders come
// close to the bars from folding into them, the nine bones of the skinned
// rider placed by two-bone inverse kinematics (arms from the shoulders to
// the grips, legs from the hips to the feet targets), and the helmet's
// frame, which turns toward where the rider is going. Plain CPU code: no
// GL call, so it is measured and tested without a window. Units are feet.
#pragma once

#include "bike/bike_info.h"

struct bike_record;

// The joint of a two-bone limb from root to target: upper and lower are the
// bone lengths, the bend lies toward hint (its offset from the root with
// the part along the limb removed). A target beyond 0.95 of the full reach
// is taken as lying at 0.95 along the same direction, so a limb never
// straightens. A target nearer than |upper - lower| is taken at that
// distance (the limb fully folded), and a hint on the limb's line bends
// the limb toward world -y, or -z when the limb is vertical: the joint is
// always a real point upper away from the root. joint may be hint.
void limb_two_bone_ik(float joint[3], const float root[3], float upper, const float target[3], float lower,
                      const float hint[3]);
// A bone frame (three rows) looking from origin to target: row 1 is the
// unit direction d, row 2 the unit up x d, row 0 d x row 2. An up along d
// is replaced by a perpendicular so that the frame stays a rotation.
void limb_look_frame(float frame[9], const float target[3], const float origin[3], const float up[3]);

// The drawn rider of one frame, all in world coordinates.
struct bike_rider_pose {
  float position[3];  // the rider body as drawn
  float rotation[9];  // row-major: world = rotation x body point + position
  float lean;         // lean-back amount, 0 (as simulated) to 1 (about 20.6 degrees)
  float shoulders[2][3], hips[2][3], grips[2][3];  // left first
  float arm_hints[2][3], elbows[2][3];
  float feet[2][3], feet_weights[2], knees[2][3];
  // Bones in the drawing's order (BIKE_BONE_*): position and frame rows,
  // as the skinned model takes them with the table's rest positions.
  float bone_positions[BIKE_BONES][3];
  float bone_frames[BIKE_BONES][9];
};

// The rider body's drawn pose: the simulated one, turned back about its x
// axis by atan(0.375 a) when the bar centre comes within 1.25 of the
// shoulder line's centre (a = clamp(1.25 - distance, 0, 1)) and moved so
// that the left hip keeps its place.
void bike_rider_lean_back(const bike_record *bike, float position[3], float rotation[9], float *lean);
// The whole drawn rider: the lean-back, the arms, the legs on the feet
// targets (bike_feet_targets through the drawn hips) and the nine bones.
void bike_rider_pose_compute(const bike_record *bike, bike_rider_pose *pose);
// The helmet's matrix (16 floats, column-major as the matrix stacks take
// it): at the head point of the drawn body, looking along the body's
// motion within a cone about the straight-ahead look, the crown kept near
// the world's up.
void bike_head_matrix(const bike_record *bike, const bike_rider_pose *pose, float m[16]);
