// The bike record: the whole state of one bike and its rider, one per
// rider slot in the static array bike_records. bike_create builds a slot's
// bike from a model of the bike table: the seven part shapes, the seven
// rigid bodies with their masses and the six permanent joints (in no joint
// group), the default setup and the rest pose. Models and textures come
// through the art loader (bike_art); with none installed (no window: the
// physics, erosion, computer-rider and state-frame tests, a server) a bike
// is built without them. Every module of the bike folder reads and writes
// the record's fields directly; other folders change a bike only through
// the bike operations. Main thread only; the world comes from game_state.
#pragma once

#include "bike/autopilot_lines.h"
#include "bike/bike_info.h"
#include "core/text.h"
#include "terrain/contact_record.h"
#include "terrain/erode_sample.h"

#include <ode/ode.h>

#include <cstdint>

struct model_record;
struct sphere_set;

enum {
  BIKE_SLOTS = 160,
  BIKE_BODY_COUNT = 7,
  BIKE_JOINT_COUNT = 6,
  BIKE_NUMBER_MAX = 7,  // characters of a number text
};

// Indices into bike_record::bodies.
enum {
  BIKE_FRAME = 0,
  BIKE_FRONT_WHEEL,
  BIKE_REAR_WHEEL,
  BIKE_FORK_UPPER,
  BIKE_FORK_LOWER,
  BIKE_SWINGARM,
  BIKE_RIDER,
};

// Indices into bike_record::joints (and joint_feedback).
enum {
  BIKE_FRONT_AXLE = 0,  // hinge, fork lower - front wheel
  BIKE_REAR_AXLE,       // hinge, swingarm - rear wheel
  BIKE_STEERING_HEAD,   // hinge, fork upper - frame
  BIKE_FORK_SLIDER,     // slider, fork upper - fork lower
  BIKE_SWINGARM_PIVOT,  // hinge, swingarm - frame
  BIKE_RIDER_JOINT,     // hinge-2, rider - frame
};

// The twenty assist values, in the order of the BIKE_* assist indices of
// bike_setup_rules.h (bike_assist_field maps an index to its field).
struct bike_assists {
  float roll_damping, leveling, roll_limit_factor, roll_limit_angle;
  float steering_damping, steering_strength, max_steering_force, direct_steering;
  float slow_damping_speed, slow_damping_factor;
  float land_damping_rampup, land_damping_falloff, land_damping_factor;
  float auto_clutch_rpms, brake_torque, rear_brake_torque;
  float max_dab_speed, full_lock_speed, restricted_lock_speed, restricted_lock;
};

// The computer rider's own values (the driving and line-learning modules
// use them; a reset zeroes them, the grip tic becomes -1000000).
struct bike_autopilot_state {
  int32_t personality;  // 0 human, 1 to 4 computer
  int32_t next_section;
  int32_t path_index;
  int32_t path_tic;
  int32_t recovery;
  float start_timer;  // seconds; 0 unset, negative during a throttle blip
  float smoothed_throttle;
  int32_t grip_tic;
  int32_t picked_ids[4];  // line picked for section s at s mod 4
};

struct bike_record {
  int32_t info_index;  // bike_info_table entry, 0..79
  dBodyID bodies[BIKE_BODY_COUNT];
  dJointID joints[BIKE_JOINT_COUNT];
  dJointFeedback joint_feedback[BIKE_JOINT_COUNT];
  bike_wheel_contact front_contact, rear_contact;

  // Controls. Clutch 1 = engaged; steering positive = left; lean forward
  // negative; gear 0 = first to 5 = sixth (no neutral).
  float throttle, clutch, front_brake, rear_brake, steering, dab, dab_blend, back_up, lean;
  int32_t gear;
  int32_t last_shift;  // last shift input, -1, 0 or 1
  float drive_angle;   // radians, engine side of the drivetrain spring
  float engine_speed;  // crank, radians per second
  float final_drive;   // rear teeth / front teeth

  // Suspension in model units (lbf/ft, feet, damping per unit speed).
  float fork_compression, fork_slow_compression, fork_rebound, fork_slow_rebound;
  float fork_spring_rate, fork_preload, fork_oil_level;
  float shock_compression, shock_slow_compression, shock_rebound, shock_slow_rebound;
  float shock_spring_rate, shock_preload;
  float rider_yspring, rider_ydamping, rider_zspring, rider_zdamping;  // 0..1

  int32_t checkpoints_passed;
  growable_array crossing_tics;  // int32 per timing index; -1 = not recorded

  // Line learning and computer riding: a recording per section parity, the
  // spoiled bits (bit s mod 2: a crash spoiled section s's recording), and
  // the path a computer rider follows (autopilot_point elements each).
  growable_array recordings[2];
  int32_t spoiled_bits;
  growable_array path;
  bike_autopilot_state autopilot;

  float total_mass;  // slugs, the seven bodies together
  bike_assists assists;

  // Parts. Textures are registry ids (0 = none); shapes are this bike's
  // own instances (null = none).
  model_record *frame_model;
  sphere_set *frame_shape;
  uint32_t bike_texture, bike_normal_map, bike_specular_map;
  model_record *fork_upper_model;
  sphere_set *fork_upper_shape;
  model_record *fork_lower_model;
  sphere_set *fork_lower_shape;
  model_record *swingarm_model;
  sphere_set *swingarm_shape;
  model_record *front_wheel_model;
  sphere_set *front_wheel_shape;
  model_record *rear_wheel_model;
  sphere_set *rear_wheel_shape;
  uint32_t wheel_texture, wheel_normal_map, wheel_specular_map;
  model_record *head_model, *rider_model, *rider_fp_model;
  sphere_set *rider_shape;
  uint32_t head_texture, head_normal_map, head_specular_map;
  uint32_t rider_texture, rider_normal_map, rider_specular_map;
  model_record *side_plates_model, *front_plate_model, *rider_plate_model;
  uint32_t number_texture;
  char number[BIKE_NUMBER_MAX + 1];

  int32_t slot;  // 0..159
  int32_t last_bike_contact_tic;  // -1 after a reset
  // Rider-down flag: 0 clear; 1 a part other than the tyres and the frame
  // touched the ground, or the bike nearly stopped after the start; 2 once
  // the checkpoint progress counted the fall.
  int32_t stopped;
  float landing_damping;  // multiplier, 1 after a reset
  int32_t fall_tic, landing_tic;
  int32_t crash_timer;  // 0 riding; 512 + knockout delay on a crash
  int32_t crash_count;

  float left_foot[3], left_foot_velocity[3], right_foot[3], right_foot_velocity[3];
  float rider_velocity_history[4][3];

  int32_t finished;
  float contact_timer;
  float steering_saturation;  // 0..1
  float presence;             // 0..1; at or below 0.25 the bodies are disabled

  float front_mark[3], rear_mark[3];  // wheel-mark state: x, lifted marker, z
  wheel_erode front_erode, rear_erode;

  int32_t arcade;
  int32_t contact_refresh_tic;  // -1 after a reset
  uint8_t setup_bits;           // BIKE_BIT_* of bike_setup_rules.h
  uint8_t simulated;            // 1 when simulated on this computer
};

extern bike_record bike_records[BIKE_SLOTS];

// ---------------------------------------------------------------- art

// The model and texture half of a bike, kept apart so that a bike can be
// built with no window. load runs steps the art needs (textures, their
// variants and maps, part models, the number plate) after the shapes;
// release deletes the number texture. Null = build bikes without art.
struct bike_art_ops {
  void (*load)(bike_record *bike, const bike_info *info, const char *rider_texture, const char *head_texture,
               const char *bike_texture, const char *wheel_texture);
  void (*release)(bike_record *bike);
};
extern const bike_art_ops *bike_art;

// The multiplayer client's test whether a slot's rider is hidden (1) from
// this player; null (no client) hides nobody.
extern int (*bike_rider_hidden_hook)(int32_t slot);

// ---------------------------------------------------------------- lifecycle

// Zeroes all 160 records (track load), without freeing anything.
void bike_records_init();
// Builds the slot's bike: the model by bike_info_choose (fallback with its
// message), bike_load, bike_reset, then the slot and the simulated bit
// (bit 0 of simulated). A bike still in the slot is freed first. Null for
// a slot outside 0..159 (nothing changes) or without a physics world.
// Texture names may be null; names that are not plain "@" names (see
// bike_art_name_ok) are refused and the model's own textures used.
bike_record *bike_create(const char *model_id, int32_t slot, int32_t simulated, const char *number,
                         const char *rider_texture, const char *head_texture, const char *bike_texture,
                         const char *wheel_texture);
// Fills a zeroed record for model index (0..79): shapes, art (when a
// loader is installed), the number text (cut to 7 characters), bodies,
// masses, wheel contacts, joints, empty arrays, the default setup and the
// total mass. 0 for a bad index.
int bike_load(bike_record *bike, int32_t model_index, const char *number, const char *rider_texture,
              const char *head_texture, const char *bike_texture, const char *wheel_texture);
// Destroys the joints and bodies, frees the arrays, the number texture and
// the shape instances, and leaves the record zeroed. Null does nothing.
void bike_free(bike_record *bike);

// Puts the rider body at the frame's rest offset, turned with the frame,
// and attaches the rider joint to rider and frame.
void bike_attach_rider(bike_record *bike);

// ---------------------------------------------------------------- bodies

// Rest position (world feet at the rest pose) of body index 0..6.
void bike_body_rest_position(const bike_info *info, int body, float out[3]);
// The body at that position with identity rotation, no velocity, no
// accumulated force or torque.
void bike_body_set_rest(dBodyID body, const float position[3]);
// A composite mass moved so its centre is exactly the body origin (the
// library refuses a body mass whose centre is off it), then set on the body.
void bike_body_set_mass(dBodyID body, dMass *mass);
// The frame body a box of frame mass + rider mass x (1 - share), the rider
// body a sphere (radius 1) of rider mass x share; share clamped to
// [0.33, 0.5]. The sum stays the same.
void bike_set_frame_and_rider_mass(bike_record *bike, float rider_share);

// ---------------------------------------------------------------- accessors

const bike_info *bike_info_of(const bike_record *bike);
const char *bike_class(const bike_record *bike);
const char *bike_number(const bike_record *bike);
float bike_clutch(const bike_record *bike);
float bike_throttle(const bike_record *bike);
int32_t bike_gear(const bike_record *bike);
dBodyID bike_rider_body(const bike_record *bike);
dBodyID bike_frame_body(const bike_record *bike);
// 1 when the rider is not hidden, the rider-down flag is set and the bike
// has not finished.
int bike_rider_down(const bike_record *bike);
// Miles per hour along the bike's heading (-z of the frame).
float bike_forward_speed(const bike_record *bike);
float bike_rev_limit(const bike_record *bike);

// Setup bits: steering in the air; the stop bits as 0..3 (1 wheelies, 2
// stoppies); front and rear antilock; auto shift; auto dab; auto align.
int bike_steer_assist(const bike_record *bike);
int bike_stop_wheelies(const bike_record *bike);
int bike_front_antilock(const bike_record *bike);
int bike_rear_antilock(const bike_record *bike);
int bike_auto_shift(const bike_record *bike);
int bike_auto_dab(const bike_record *bike);
int bike_auto_align(const bike_record *bike);
int32_t bike_arcade(const bike_record *bike);

// The field of assist index 0..19 (null for another index).
float *bike_assist_field(bike_record *bike, int32_t assist);
float bike_assist(const bike_record *bike, int32_t assist);
