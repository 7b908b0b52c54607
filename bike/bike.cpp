// Bike record creation and release: shapes, bodies, masses, joints and the
// record's arrays; the art goes through the installed loader.
#include "bike/bike.h"

#include "bike/bike_art_names.h"
#include "bike/bike_controls.h"
#include "bike/bike_presence.h"
#include "bike/bike_setup_rules.h"
#include "core/console.h"
#include "core/mem.h"
#include "state/game_state.h"
#include "terrain/sphere_set.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

// Plain storage, all zero until used. A slot holds a bike while its frame body handle is not null,
// which is the test bike_create makes before reusing one.
bike_record bike_records[BIKE_SLOTS];
// Null means no art is loaded or released; bikes are still built with bodies, joints and shapes.
const bike_art_ops *bike_art;
// Asked by slot number; a nonzero answer makes bike_rider_down report 0. Null means no rider
// counts as hidden.
int (*bike_rider_hidden_hook)(int32_t slot);

// Clears the records without releasing anything they own, so bodies, joints and arrays of a live
// bike would be lost. Call it only while no slot holds a bike; bike_free is the way to empty a
// used slot.
void bike_records_init() { memset(bike_records, 0, sizeof bike_records); }

// ---------------------------------------------------------------- bodies

void bike_body_rest_position(const bike_info *info, int body, float out[3]) {
  // The frame's position is the default, so BIKE_FRAME and any index without a case of its own
  // both give it.
  const float *p = info->frame_position;
  switch (body) {
    case BIKE_FRONT_WHEEL: p = info->front_wheel.centre; break;
    case BIKE_REAR_WHEEL: p = info->rear_wheel.centre; break;
    case BIKE_FORK_UPPER: p = info->fork_upper_position; break;
    case BIKE_FORK_LOWER: p = info->fork_lower_position; break;
    case BIKE_SWINGARM: p = info->swingarm_position; break;
    case BIKE_RIDER: p = info->rider_position; break;
    default: break;
  }
  memcpy(out, p, 3 * sizeof(float));
}

// Besides the pose, this clears the velocities and the force and torque accumulators; a push left
// over from before would otherwise still act in the next world step.
void bike_body_set_rest(dBodyID body, const float position[3]) {
  dMatrix3 identity;
  dRSetIdentity(identity);
  dBodySetPosition(body, position[0], position[1], position[2]);
  dBodySetRotation(body, identity);
  dBodySetLinearVel(body, 0, 0, 0);
  dBodySetAngularVel(body, 0, 0, 0);
  dBodySetForce(body, 0, 0, 0);
  dBodySetTorque(body, 0, 0, 0);
}

// Moves the centre of mass onto the body's origin, which also shifts the inertia to that point.
// The caller's mass is edited in place, so a mass meant for two bodies needs a copy.
void bike_body_set_mass(dBodyID body, dMass *mass) {
  // Sums of rotated parts leave the centre a few 1e-8 off the origin, and
  // the library aborts on any centre beyond its epsilon.
  dMassTranslate(mass, -mass->c[0], -mass->c[1], -mass->c[2]);
  // The shift can leave a rounding residue, so the centre is set to exactly zero before the
  // library checks it.
  mass->c[0] = mass->c[1] = mass->c[2] = 0;
  dBodySetMass(body, mass);
}

// Hub sphere and 16 rim spheres round the axle (x), the first on top.
static void wheel_mass(const bike_wheel_info *w, dMass *out) {
  // The total comes to hub_mass plus rim_mass, since each of the 16 rim spheres takes a sixteenth
  // of the rim. Spreading the rim out at the wheel's radius is what gives the wheel its spin
  // inertia.
  dMassSetSphereTotal(out, w->hub_mass, w->hub_radius);
  for (int i = 0; i < 16; i++) {
    // Single-precision placement, as the rim is laid out in floats.
    float angle = (float)i * (float)(M_PI / 8);
    dMass rim;
    dMassSetSphereTotal(&rim, w->rim_mass / 16.0f, w->tyre_radius);
    // Sphere 0 has angle 0 and sits at y = radius, z = 0; sphere 4 has angle pi/2 and sits at y =
    // 0, z = radius, up to rounding.
    dMassTranslate(&rim, 0, w->radius * cosf(angle), w->radius * sinf(angle));
    dMassAdd(out, &rim);
  }
}

// Turns the centre of mass as well as the inertia, about the origin and not about the part's own
// centre.
static void about_x(dMass *mass, double angle) {
  dMatrix3 r;
  dRFromAxisAndAngle(r, 1, 0, 0, angle);
  dMassRotate(mass, r);
}

// Both fork bodies: two legs along y, a spacing apart, leaning with the
// steering axis.
static void fork_mass(const bike_info *info, dMass *out) {
  float spacing = info->fork_leg_spacing;
  dMass leg;
  // Direction 2 lays the cylinder along y. Each leg takes half of fork_mass, so one call describes
  // one fork body of fork_mass, and set_masses uses the result for the upper and the lower body
  // alike.
  dMassSetCylinderTotal(out, info->fork_mass / 2, 2, spacing / 8, info->fork_leg_length * 2 / 3);
  dMassTranslate(out, spacing / 2, 0, 0);
  dMassSetCylinderTotal(&leg, info->fork_mass / 2, 2, spacing / 8, info->fork_leg_length * 2 / 3);
  dMassTranslate(&leg, -spacing / 2, 0, 0);
  dMassAdd(out, &leg);
  const float *up = info->fork_upper_position, *low = info->fork_lower_position;
  // A turn by t about x takes the y axis to (0, cos t, sin t), so t is the arctangent of dz/dy.
  // With low - up = (0, -4, -3) the ratio is 0.75, t is about 0.64 and the legs lie along (0, 0.8,
  // 0.6), parallel to the fork.
  about_x(out, atan((double)(low[2] - up[2]) / (double)(low[1] - up[1])));
}

// Two side boxes from the pivot to the rear axle, along its slope.
static void swingarm_mass(const bike_info *info, dMass *out) {
  float w = info->frame_size[0];
  const float *pivot = info->swingarm_pivot, *axle = info->rear_wheel.centre;
  double dy = axle[1] - pivot[1], dz = axle[2] - pivot[2];
  // This becomes the z extent of both boxes, which are laid along z first and tilted at the end.
  double length = sqrt((double)(axle[0] - pivot[0]) * (axle[0] - pivot[0]) + dy * dy + dz * dz);
  dMass side;
  dMassSetBoxTotal(out, info->swingarm_mass, w / 4, w / 4, length);
  dMassTranslate(out, w / 2, 0, 0);
  dMassSetBoxTotal(&side, info->swingarm_mass, w / 4, w / 4, length);
  dMassTranslate(&side, -w / 2, 0, 0);
  dMassAdd(out, &side);
  // The minus sign is there because a turn by t about x takes the z axis to (0, -sin t, cos t).
  // With dy = -1 and dz = 4, t is about +0.245 and the boxes slope down by 1 in 4 as z grows.
  about_x(out, -atan(dy / dz));
}

// Can be called again on a live bike to shift weight between the two bodies. The rider counts as a
// sphere of radius 1. total_mass is not touched here; bike_load sums it once.
void bike_set_frame_and_rider_mass(bike_record *bike, float rider_share) {
  const bike_info *info = bike_info_of(bike);
  float frame, rider;
  bike_mass_split(info, rider_share, &frame, &rider);
  dMass m;
  dMassSetBoxTotal(&m, frame, info->frame_size[0], info->frame_size[1], info->frame_size[2]);
  bike_body_set_mass(bike->bodies[BIKE_FRAME], &m);
  dMassSetSphereTotal(&m, rider, 1.0);
  bike_body_set_mass(bike->bodies[BIKE_RIDER], &m);
}

static void set_masses(bike_record *bike, const bike_info *info) {
  bike_set_frame_and_rider_mass(bike, 1.0f / 3.0f);
  dMass m;
  wheel_mass(&info->front_wheel, &m);
  bike_body_set_mass(bike->bodies[BIKE_FRONT_WHEEL], &m);
  wheel_mass(&info->rear_wheel, &m);
  bike_body_set_mass(bike->bodies[BIKE_REAR_WHEEL], &m);
  fork_mass(info, &m);
  // Copied before the first call because bike_body_set_mass recentres its argument in place; both
  // fork bodies thus start from the same sum.
  dMass lower = m;
  bike_body_set_mass(bike->bodies[BIKE_FORK_UPPER], &m);
  bike_body_set_mass(bike->bodies[BIKE_FORK_LOWER], &lower);
  swingarm_mass(info, &m);
  bike_body_set_mass(bike->bodies[BIKE_SWINGARM], &m);
}

// ---------------------------------------------------------------- joints

static void make_joints(bike_record *bike, const bike_info *info) {
  // The bodies must already stand in their rest poses: anchors and axes are given in world
  // coordinates, and the pose at that moment becomes the zero of the hinge angles and the slider
  // position that the stops refer to.
  dWorldID world = game_state.world;
  dJointID *j = bike->joints;
  dBodyID *b = bike->bodies;
  // With no joint group, each joint can be destroyed singly, which bike_free relies on;
  // dJointDestroy does nothing to a grouped joint.
  j[BIKE_FRONT_AXLE] = dJointCreateHinge(world, nullptr);
  j[BIKE_REAR_AXLE] = dJointCreateHinge(world, nullptr);
  j[BIKE_STEERING_HEAD] = dJointCreateHinge(world, nullptr);
  j[BIKE_FORK_SLIDER] = dJointCreateSlider(world, nullptr);
  j[BIKE_SWINGARM_PIVOT] = dJointCreateHinge(world, nullptr);
  j[BIKE_RIDER_JOINT] = dJointCreateHinge2(world, nullptr);

  const float *fw = info->front_wheel.centre, *rw = info->rear_wheel.centre;
  const float *up = info->fork_upper_position, *low = info->fork_lower_position;
  // Points from the lower fork body to the upper one and serves both the steering hinge and the
  // slider, so the fork slides along the axis it steers about.
  const float steer[3] = {up[0] - low[0], up[1] - low[1], up[2] - low[2]};

  // Attaching comes first for each joint, because the library stores anchors and axes relative to
  // the attached bodies.
  dJointAttach(j[BIKE_FRONT_AXLE], b[BIKE_FORK_LOWER], b[BIKE_FRONT_WHEEL]);
  dJointSetHingeAnchor(j[BIKE_FRONT_AXLE], fw[0], fw[1], fw[2]);
  dJointSetHingeAxis(j[BIKE_FRONT_AXLE], 1, 0, 0);

  dJointAttach(j[BIKE_REAR_AXLE], b[BIKE_SWINGARM], b[BIKE_REAR_WHEEL]);
  dJointSetHingeAnchor(j[BIKE_REAR_AXLE], rw[0], rw[1], rw[2]);
  dJointSetHingeAxis(j[BIKE_REAR_AXLE], 1, 0, 0);

  dJointAttach(j[BIKE_STEERING_HEAD], b[BIKE_FORK_UPPER], b[BIKE_FRAME]);
  dJointSetHingeAnchor(j[BIKE_STEERING_HEAD], up[0], up[1], up[2]);
  dJointSetHingeAxis(j[BIKE_STEERING_HEAD], steer[0], steer[1], steer[2]);
  // Steering is held to 45 degrees either side of the rest position.
  dJointSetHingeParam(j[BIKE_STEERING_HEAD], dParamLoStop, -M_PI / 4);
  dJointSetHingeParam(j[BIKE_STEERING_HEAD], dParamHiStop, M_PI / 4);

  dJointAttach(j[BIKE_FORK_SLIDER], b[BIKE_FORK_UPPER], b[BIKE_FORK_LOWER]);
  dJointSetSliderAxis(j[BIKE_FORK_SLIDER], steer[0], steer[1], steer[2]);
  dJointSetSliderParam(j[BIKE_FORK_SLIDER], dParamBounce, 0);
  // Position 0 is the rest length and also the upper stop, so the fork can only close from there,
  // by at most fork_travel.
  dJointSetSliderParam(j[BIKE_FORK_SLIDER], dParamLoStop, -info->fork_travel);
  dJointSetSliderParam(j[BIKE_FORK_SLIDER], dParamHiStop, 0);

  const float *pivot = info->swingarm_pivot;
  dJointAttach(j[BIKE_SWINGARM_PIVOT], b[BIKE_SWINGARM], b[BIKE_FRAME]);
  dJointSetHingeAnchor(j[BIKE_SWINGARM_PIVOT], pivot[0], pivot[1], pivot[2]);
  dJointSetHingeParam(j[BIKE_SWINGARM_PIVOT], dParamBounce, 0);
  dJointSetHingeAxis(j[BIKE_SWINGARM_PIVOT], 1, 0, 0);
  // An angle in radians: the arm starts at its upper stop of 0 and can turn only to the negative
  // side.
  dJointSetHingeParam(j[BIKE_SWINGARM_PIVOT], dParamLoStop, -info->swingarm_travel);
  dJointSetHingeParam(j[BIKE_SWINGARM_PIVOT], dParamHiStop, 0);

  // The soft rider mount: its anchor lies far ahead of the bike, so the
  // rider swings nearly straight up and down and fore and aft on it.
  dJointAttach(j[BIKE_RIDER_JOINT], b[BIKE_RIDER], b[BIKE_FRAME]);
  // With an arm of about 50 units, moving the rider by 1 unit turns the joint by only about 0.02
  // radians, so the path is almost straight.
  dJointSetHinge2Anchor(j[BIKE_RIDER_JOINT], 0, info->rider_position[1], -50);
  const dReal axis1[4] = {0, 1, 1, 0}, axis2[4] = {1, 0, 0, 0};
  dJointSetHinge2Axes(j[BIKE_RIDER_JOINT], axis1, axis2);
  // Equal stops lock the turn about the first axis, which leaves the swing about x.
  dJointSetHinge2Param(j[BIKE_RIDER_JOINT], dParamLoStop, 0);
  dJointSetHinge2Param(j[BIKE_RIDER_JOINT], dParamHiStop, 0);

  // The library writes the joint forces through these pointers during world steps, so the record
  // must stay at its address for as long as the joints exist.
  for (int i = 0; i < BIKE_JOINT_COUNT; i++)
    dJointSetFeedback(j[i], &bike->joint_feedback[i]);
}

// Puts the rider back on the frame wherever the frame now is. Only the pose is set; the rider's
// velocities stay as they were.
void bike_attach_rider(bike_record *bike) {
  const bike_info *info = bike_info_of(bike);
  dBodyID frame = bike->bodies[BIKE_FRAME], rider = bike->bodies[BIKE_RIDER];
  if (!frame || !rider)
    return;
  dVector3 at;
  // At rest the frame is unrotated, so the difference of the rest positions is already an offset
  // in the frame's own axes. A rider at (0, 3, 1) and a frame at (0, 2, 0.5) give (0, 1, 0.5),
  // which the call turns with the frame.
  dBodyGetRelPointPos(frame, info->rider_position[0] - info->frame_position[0],
                      info->rider_position[1] - info->frame_position[1],
                      info->rider_position[2] - info->frame_position[2], at);
  dBodySetPosition(rider, at[0], at[1], at[2]);
  dBodySetRotation(rider, dBodyGetRotation(frame));
  // Done after the placement, so the joint takes hold with both bodies at their rest offset
  // instead of pulling them together.
  dJointAttach(bike->joints[BIKE_RIDER_JOINT], rider, frame);
}

// ---------------------------------------------------------------- create and free

static void wheel_contact_setup(bike_wheel_contact *c, dBodyID body, const bike_wheel_info *w) {
  // The same handle as in bike->bodies, not a second body; bike_free destroys it through that
  // array.
  c->body = body;
  c->axle[0] = 1;
  c->axle[1] = c->axle[2] = 0;
  c->major_radius = w->radius;
  c->minor_radius = w->tyre_radius;
}

int bike_load(bike_record *bike, int32_t model_index, const char *number, const char *rider_texture,
              const char *head_texture, const char *bike_texture, const char *wheel_texture) {
  // Both refusals come before anything is allocated. Past this point pointers are overwritten
  // without being freed, so the record must come in empty.
  if (model_index < 0 || model_index >= BIKE_INFO_COUNT || !game_state.world)
    return 0;
  const bike_info *info = &bike_info_table[model_index];
  bike->info_index = model_index;

  bike->frame_shape = sphere_set_instance(info->files[BIKE_FILE_FRAME_SHAPE]);
  bike->fork_upper_shape = sphere_set_instance(info->files[BIKE_FILE_FORK_UPPER_SHAPE]);
  bike->fork_lower_shape = sphere_set_instance(info->files[BIKE_FILE_FORK_LOWER_SHAPE]);
  bike->swingarm_shape = sphere_set_instance(info->files[BIKE_FILE_SWINGARM_SHAPE]);
  bike->rider_shape = sphere_set_instance(info->files[BIKE_FILE_RIDER_SHAPE]);
  bike->front_wheel_shape = sphere_set_instance(info->files[BIKE_FILE_FRONT_WHEEL_SHAPE]);
  bike->rear_wheel_shape = sphere_set_instance(info->files[BIKE_FILE_REAR_WHEEL_SHAPE]);

  // Names from other riders build file paths: only plain "@" names pass.
  const char *names[4] = {rider_texture, head_texture, bike_texture, wheel_texture};
  // Iterating by reference lets a refused name be replaced by null in the array, and the bike is
  // still built without it.
  for (const char *&n : names)
    if (n && !bike_art_name_ok(n)) {
      char text[128];
      // At most 64 characters of the name are shown, so the message takes at most 88 of the 128
      // bytes.
      snprintf(text, sizeof text, "Refusing texture name '%.64s'", n);
      console_print(text);
      n = nullptr;
    }
  bike_number_store(bike->number, number);
  if (bike_art)
    bike_art->load(bike, info, names[0], names[1], names[2], names[3]);

  for (int i = 0; i < BIKE_BODY_COUNT; i++) {
    bike->bodies[i] = dBodyCreate(game_state.world);
    float rest[3];
    bike_body_rest_position(info, i, rest);
    bike_body_set_rest(bike->bodies[i], rest);
  }
  // Finite rotation mode costs more per step but stays accurate for fast spinning bodies, which
  // the wheels are.
  dBodySetFiniteRotationMode(bike->bodies[BIKE_FRONT_WHEEL], 1);
  dBodySetFiniteRotationMode(bike->bodies[BIKE_REAR_WHEEL], 1);
  set_masses(bike, info);

  wheel_contact_setup(&bike->front_contact, bike->bodies[BIKE_FRONT_WHEEL], &info->front_wheel);
  wheel_contact_setup(&bike->rear_contact, bike->bodies[BIKE_REAR_WHEEL], &info->rear_wheel);
  make_joints(bike, info);

  arr_init(&bike->crossing_tics, (int32_t)sizeof(int32_t));
  // Recordings alternate by line section: section s goes to index s & 1, so section 7 fills the
  // second. A completed section can then be read before its array is emptied for reuse.
  arr_init(&bike->recordings[0], (int32_t)sizeof(autopilot_point));
  arr_init(&bike->recordings[1], (int32_t)sizeof(autopilot_point));
  arr_init(&bike->path, (int32_t)sizeof(autopilot_point));

  bike_default_setup(bike);

  // Summed from the bodies after bike_default_setup, so masses changed by the setup are counted.
  double total = 0;
  for (int i = 0; i < BIKE_BODY_COUNT; i++) {
    dMass m;
    dBodyGetMass(bike->bodies[i], &m);
    total += m.mass;
  }
  bike->total_mass = (float)total;
  return 1;
}

bike_record *bike_create(const char *model_id, int32_t slot, int32_t simulated, const char *number,
                         const char *rider_texture, const char *head_texture, const char *bike_texture,
                         const char *wheel_texture) {
  if (slot < 0 || slot >= BIKE_SLOTS)
    return nullptr;
  if (!game_state.world) {
    console_print("Can't create a bike without a physics world");
    return nullptr;
  }
  bike_record *bike = &bike_records[slot];
  // A used slot is released first; the memset alone would drop its handles and arrays.
  if (bike->bodies[BIKE_FRAME])
    bike_free(bike);
  memset(bike, 0, sizeof *bike);
  int32_t index = bike_info_index(bike_info_choose(model_id ? model_id : ""));
  if (!bike_load(bike, index, number, rider_texture, head_texture, bike_texture, wheel_texture)) {
    bike_free(bike);
    return nullptr;
  }
  bike_reset(bike);
  // Stored after loading and resetting, so neither bike_load nor bike_reset may depend on the slot
  // or the simulated flag.
  bike->slot = slot;
  // Only the lowest bit counts: 3 is stored as 1, but 2 as 0.
  bike->simulated = (uint8_t)(simulated & 1);
  return bike;
}

void bike_free(bike_record *bike) {
  if (!bike)
    return;
  // Joints go before bodies, since destroying a body only detaches its joints. The world must
  // still exist here: destroying it first would leave these handles dangling.
  for (dJointID &j : bike->joints)
    if (j) {
      dJointDestroy(j);
      j = nullptr;
    }
  for (dBodyID &b : bike->bodies)
    if (b) {
      dBodyDestroy(b);
      b = nullptr;
    }
  arr_free(&bike->crossing_tics);
  arr_free(&bike->recordings[0]);
  arr_free(&bike->recordings[1]);
  arr_free(&bike->path);
  // The number texture stands as the sign that the art was loaded, so release is skipped for a
  // record that never got that far.
  if (bike_art && bike->number_texture)
    bike_art->release(bike);
  sphere_set *shapes[] = {bike->frame_shape,  bike->fork_upper_shape,  bike->fork_lower_shape, bike->swingarm_shape,
                          bike->rider_shape,  bike->front_wheel_shape, bike->rear_wheel_shape};
  for (sphere_set *s : shapes)
    mem_free(s);
  // Nulls the frame handle, which marks the slot as free, and leaves no stale pointers for a
  // second call to release.
  memset(bike, 0, sizeof *bike);
}

// ---------------------------------------------------------------- accessors

const bike_info *bike_info_of(const bike_record *bike) {
  // An index outside the table falls back to entry 0, so callers get a valid pointer without
  // checking.
  int32_t i = bike->info_index;
  return &bike_info_table[i >= 0 && i < BIKE_INFO_COUNT ? i : 0];
}
const char *bike_class(const bike_record *bike) { return bike_info_of(bike)->engine_class; }
const char *bike_number(const bike_record *bike) { return bike->number; }
float bike_clutch(const bike_record *bike) { return bike->clutch; }
float bike_throttle(const bike_record *bike) { return bike->throttle; }
int32_t bike_gear(const bike_record *bike) { return bike->gear; }
dBodyID bike_rider_body(const bike_record *bike) { return bike->bodies[BIKE_RIDER]; }
dBodyID bike_frame_body(const bike_record *bike) { return bike->bodies[BIKE_FRAME]; }

int bike_rider_down(const bike_record *bike) {
  if (bike_rider_hidden_hook && bike_rider_hidden_hook(bike->slot))
    return 0;
  // stopped is 1 when the stop is new and 2 once race_checkpoint_progress has handled it; both
  // count as down, unless the bike has finished.
  return bike->stopped != 0 && !bike->finished;
}

float bike_forward_speed(const bike_record *bike) {
  dBodyID frame = bike->bodies[BIKE_FRAME];
  if (!frame)
    return 0;
  const dReal *v = dBodyGetLinearVel(frame);
  const dReal *r = dBodyGetRotation(frame);  // rows; column 2 is the body's z axis
  // The matrix is stored in rows of four, so elements 2, 6 and 10 form the third column.
  double along = v[0] * r[2] + v[1] * r[6] + v[2] * r[10];
  // Forward is the body's -z, hence the sign: an unrotated frame moving at (0, 0, -44) gives about
  // +30, and rolling backwards gives a negative value. The factor makes this a different unit from
  // the raw body velocities.
  return (float)(-along * 0.6818181818181819);
}

float bike_rev_limit(const bike_record *bike) { return bike_info_rev_limit(bike_info_of(bike)); }

int bike_steer_assist(const bike_record *bike) { return (bike->setup_bits & BIKE_BIT_AIR_STEERING) != 0; }
// A two-bit field in bits 1 and 2, giving 0 to 3: setup_bits of 5 (binary 101) reads as 2.
int bike_stop_wheelies(const bike_record *bike) { return (bike->setup_bits >> 1) & 3; }
int bike_front_antilock(const bike_record *bike) { return (bike->setup_bits & BIKE_BIT_FRONT_ANTILOCK) != 0; }
int bike_rear_antilock(const bike_record *bike) { return (bike->setup_bits & BIKE_BIT_REAR_ANTILOCK) != 0; }
int bike_auto_shift(const bike_record *bike) { return (bike->setup_bits & BIKE_BIT_AUTO_SHIFT) != 0; }
int bike_auto_dab(const bike_record *bike) { return (bike->setup_bits & BIKE_BIT_AUTO_DAB) != 0; }
int bike_auto_align(const bike_record *bike) { return (bike->setup_bits & BIKE_BIT_AUTO_ALIGN) != 0; }
int32_t bike_arcade(const bike_record *bike) { return bike->arcade; }

// Indexed by assist number, so the order here must follow that numbering, not the layout of
// bike_assists. Every field listed is accessed as a float.
static const size_t assist_offsets[BIKE_ASSIST_COUNT] = {
    offsetof(bike_assists, roll_damping),          offsetof(bike_assists, leveling),
    offsetof(bike_assists, roll_limit_factor),     offsetof(bike_assists, roll_limit_angle),
    offsetof(bike_assists, steering_damping),      offsetof(bike_assists, steering_strength),
    offsetof(bike_assists, max_steering_force),    offsetof(bike_assists, direct_steering),
    offsetof(bike_assists, slow_damping_speed),    offsetof(bike_assists, slow_damping_factor),
    offsetof(bike_assists, land_damping_rampup),   offsetof(bike_assists, land_damping_falloff),
    offsetof(bike_assists, land_damping_factor),   offsetof(bike_assists, auto_clutch_rpms),
    offsetof(bike_assists, brake_torque),          offsetof(bike_assists, rear_brake_torque),
    offsetof(bike_assists, max_dab_speed),         offsetof(bike_assists, full_lock_speed),
    offsetof(bike_assists, restricted_lock_speed), offsetof(bike_assists, restricted_lock),
};

// The pointer leads into the record itself, so writing through it changes the bike at once. Null
// for a number outside the table.
float *bike_assist_field(bike_record *bike, int32_t assist) {
  if (assist < 0 || assist >= BIKE_ASSIST_COUNT)
    return nullptr;
  return (float *)((char *)&bike->assists + assist_offsets[assist]);
}

float bike_assist(const bike_record *bike, int32_t assist) {
  // The cast only lets the read share the lookup above; nothing is written. An unknown assist
  // reads as 0, the same as one set to 0.
  float *f = bike_assist_field(const_cast<bike_record *>(bike), assist);
  return f ? *f : 0;
}
