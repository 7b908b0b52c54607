// The bike model table: the 80 built-in models, each with its engine
// class, the rest geometry and masses of its seven bodies, suspension
// ranges, gearbox, engine curves, the rider's rest pose and the names of
// its part models, shapes and textures. The table is compiled in (made at
// build time from data/bikes.txt) and nothing writes it. Plain CPU code;
// no window needed.
//
// Units: feet, slugs, seconds, radians, pounds-force (torques in lbf ft,
// spring rates in lbf/ft). Positions are the bike's rest pose: x sideways,
// y up, the bike faces -z (the rear wheel has the larger z).
#pragma once

#include <cstdint>

enum {
  BIKE_INFO_COUNT = 80,
  BIKE_CURVE_POINTS = 50,  // engine curves: one point per 500 rpm from 0
  BIKE_GEARS = 6,
  BIKE_FILE_COUNT = 23,
  BIKE_BONES = 9,  // rider skeleton, in the drawing's bone order
};

// Indices into bike_info::files.
enum {
  BIKE_FILE_FRAME_MODEL = 0,
  BIKE_FILE_FRAME_SHAPE,
  BIKE_FILE_BIKE_TEXTURE,
  BIKE_FILE_FORK_UPPER_MODEL,
  BIKE_FILE_FORK_UPPER_SHAPE,
  BIKE_FILE_FORK_LOWER_MODEL,
  BIKE_FILE_FORK_LOWER_SHAPE,
  BIKE_FILE_SWINGARM_MODEL,
  BIKE_FILE_SWINGARM_SHAPE,
  BIKE_FILE_FRONT_WHEEL_MODEL,
  BIKE_FILE_FRONT_WHEEL_SHAPE,
  BIKE_FILE_REAR_WHEEL_MODEL,
  BIKE_FILE_REAR_WHEEL_SHAPE,
  BIKE_FILE_WHEEL_TEXTURE,
  BIKE_FILE_HEAD_MODEL,
  BIKE_FILE_HEAD_TEXTURE,
  BIKE_FILE_RIDER_MODEL,
  BIKE_FILE_RIDER_FP_MODEL,
  BIKE_FILE_RIDER_SHAPE,
  BIKE_FILE_RIDER_TEXTURE,
  BIKE_FILE_SIDE_PLATES_MODEL,
  BIKE_FILE_FRONT_PLATE_MODEL,
  BIKE_FILE_RIDER_PLATE_MODEL,
};

// Rider skeleton bones; left is the rider's -x side.
enum {
  BIKE_BONE_LEFT_FOREARM = 0,
  BIKE_BONE_RIGHT_FOREARM,
  BIKE_BONE_LEFT_UPPER_ARM,
  BIKE_BONE_RIGHT_UPPER_ARM,
  BIKE_BONE_LEFT_SHIN,
  BIKE_BONE_RIGHT_SHIN,
  BIKE_BONE_LEFT_THIGH,
  BIKE_BONE_RIGHT_THIGH,
  BIKE_BONE_TORSO,
};

// One wheel: centre, radius to the middle of the tyre section, tyre
// section radius, rim mass, hub radius, hub mass.
struct bike_wheel_info {
  float centre[3];
  float radius;
  float tyre_radius;
  float rim_mass;
  float hub_radius;
  float hub_mass;
};

struct bike_info {
  char id[16];            // model id, NUL-terminated
  char engine_class[16];  // "50", "125", "250", "250f" or "450f"
  bike_wheel_info front_wheel, rear_wheel;
  float frame_position[3];
  float frame_mass;
  float frame_size[3];  // box sides x, y, z
  float fork_upper_position[3];
  float swingarm_position[3];
  float swingarm_pivot[3];
  float fork_lower_position[3];  // steering axis = fork upper - fork lower
  float fork_leg_spacing, fork_leg_length, fork_mass;
  // Pairs are minimum then maximum, chosen between by a setting 0..1.
  float fork_spring_rate[2];  // the whole fork
  float fork_preload[2];
  float fork_oil_level[2];  // air above the oil at full extension; lowest oil first
  float fork_compression, fork_slow_compression, fork_rebound, fork_slow_rebound;
  float fork_travel;
  float swingarm_mass;  // each of the two side boxes
  float shock_spring_rate[2];
  float shock_preload[2];
  float shock_compression, shock_slow_compression, shock_rebound, shock_slow_rebound;
  // Linkage curve: shock compression against swingarm angle.
  float linkage_break_value, linkage_end_value;
  float swingarm_travel;  // largest swingarm angle
  float linkage_break;    // the break as a fraction of swingarm travel
  float linkage_slope_start, linkage_slope_break, linkage_slope_end;
  float primary_reduction;  // crank to gearbox
  float front_sprocket, rear_sprocket;  // teeth
  float gear_ratios[BIKE_GEARS];        // first to sixth; <= 0 marks an absent gear
  float engine_inertia;
  float drivetrain_stiffness, drivetrain_damping;
  float engine_braking[BIKE_CURVE_POINTS];  // throttle closed, at 500 i rpm
  float torque[BIKE_CURVE_POINTS];          // throttle open, at 500 i rpm
  float downshift_rpm, upshift_rpm, rev_limit_rpm;
  float rider_offset_axis[3];  // direction of a version-4 state frame's rider offset
  float rider_position[3];     // the rider body's rest position
  float rider_offset_min, rider_offset_max;
  float rider_mass;
  char files[BIKE_FILE_COUNT][64];  // "@" names, indexed by BIKE_FILE_*
  // Rider points: head, shoulders and hips in the rider body's frame,
  // grips in the fork-upper frame, pegs in the frame's; left first.
  float head[3];
  float shoulders[2][3];
  float hips[2][3];
  float grips[2][3];
  float pegs[2][3];
  float upper_arm_length, forearm_length, thigh_length, shin_length;
  float bone_rest[BIKE_BONES][3];  // rider frame, in bone order
};

// The 80 models in their fixed order.
extern const bike_info bike_info_table[BIKE_INFO_COUNT];

// ---------------------------------------------------------------- finding

// The first entry whose id equals id byte for byte; null when none (or
// when id is null).
const bike_info *bike_info_lookup(const char *id);
// The entry a bike of that id is built from: the lookup, or when it fails
// the first entry whose id contains "125" if id does, else the first
// whose id contains "250f", after printing "bike info for '%.20s' not
// found using '%.20s' instead". Never null.
const bike_info *bike_info_choose(const char *id);
// The four old model ids and their replacements ({old, new} pairs).
extern const char *const legacy_bike_ids[4][2];
// The id a model id stands for today: the replacement of a legacy id, else
// the id itself.
const char *bike_info_current_id(const char *id);
// Index of an entry of the table (0..79), -1 for any other pointer.
int bike_info_index(const bike_info *info);

// ---------------------------------------------------------------- engine

// Torque (lbf ft) at the engine speed in rpm with the throttle open or
// closed: the curve at rpm / 500 clamped to [0, 49], linear between its
// two neighbouring points.
float bike_info_torque(const bike_info *info, float rpm);
float bike_info_engine_braking(const bike_info *info, float rpm);
// The same lookup on any 50-point curve.
float bike_curve_lookup(const float *curve, float rpm);
// The model's rev limit in rpm (no driving rule uses it).
float bike_info_rev_limit(const bike_info *info);

// ---------------------------------------------------------------- setup display

// A model pair (minimum, maximum) blended by a setting x clamped to [0, 1]:
// 0 and 1 (and anything beyond) give the pair's own values exactly.
float bike_pair_blend(const float pair[2], float x);

// Each takes a setting x clamped to [0, 1] and answers the model's pair
// interpolated by it, in display units.

// Spring rate of one fork leg, kilograms-force per millimetre.
float bike_info_fork_spring_rate(const bike_info *info, float x);
// Millimetres.
float bike_info_fork_preload(const bike_info *info, float x);
float bike_info_fork_oil_level(const bike_info *info, float x);
// Kilograms-force per millimetre.
float bike_info_shock_spring_rate(const bike_info *info, float x);
// Millimetres.
float bike_info_shock_preload(const bike_info *info, float x);
// The stock sprocket teeth.
float bike_info_front_sprocket(const bike_info *info);
float bike_info_rear_sprocket(const bike_info *info);
