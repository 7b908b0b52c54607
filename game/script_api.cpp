#include "game/script_api.h"

#include "bike/bike.h"
#include "bike/bike_laps.h"
#include "bike/bike_tires.h"
#include "bike/sound_objects.h"
#include "core/console.h"
#include "core/mem.h"
#include "core/paths.h"
#include "game/billboard.h"
#include "game/net_hooks.h"
#include "state/game_state.h"
#include "game/script_host.h"
#include "game/statue.h"
#include "render/model.h"
#include "render/tex.h"
#include "render/tex_anim.h"
#include "terrain/terrain.h"
#include "terrain/terrain_pyramid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int32_t script_broadcast_switch = 0;

// ---------------------------------------------------------------- arguments

static double arg_number(duk_context *ctx, int i) { return duk_get_number_default(ctx, i, 0); }
static float arg_float(duk_context *ctx, int i) { return (float)arg_number(ctx, i); }
static int32_t arg_index(duk_context *ctx, int i) { return script_number_to_index(arg_number(ctx, i)); }
static const char *arg_string(duk_context *ctx, int i) { return duk_get_string_default(ctx, i, ""); }

static duk_ret_t push_number(duk_context *ctx, double v) {
  duk_push_number(ctx, v);
  return 1;
}
static duk_ret_t push_string(duk_context *ctx, const char *text) {
  duk_push_string(ctx, text ? text : "");
  return 1;
}

static int slot_ok(int32_t slot) { return slot >= 0 && slot < MAX_SLOTS; }

// The bike of a slot argument: null for a slot outside 0..159 or empty.
static bike_record *arg_bike(duk_context *ctx, int i) {
  int32_t slot = arg_index(ctx, i);
  return slot_ok(slot) ? game_state.bikes[slot] : nullptr;
}

// n number arguments from i on as floats; 0 when any is not finite (a
// position or size a script hands over is stored and drawn, so NaN and
// the infinities are refused before they reach a record).
static int arg_finite_floats(duk_context *ctx, int i, float *out, int n) {
  for (int k = 0; k < n; k++) {
    out[k] = arg_float(ctx, i + k);
    if (!std::isfinite(out[k]))
      return 0;
  }
  return 1;
}


uint8_t script_colour_byte(double v) {
  if (!(v > 0))
    v = 0;
  if (v > 1)
    v = 1;
  return (uint8_t)(v * 255 + 0.5);
}

// ---------------------------------------------------------------- pose sequences

static pose_sequence sequences[SCRIPT_POSE_SEQUENCES];
static int sequence_count;
static size_t sequence_bytes;

// Bytes of a sequence's three buffers, or 0 when the size overflows.
static size_t pose_bytes(int32_t frames, int32_t bones) {
  size_t poses, floats, bytes;
  if (!mem_size_mul((size_t)frames, (size_t)bones, &poses) || !mem_size_mul(poses, 12, &floats) ||
      !mem_size_add(floats, (size_t)bones * 3, &floats) || !mem_size_mul(floats, sizeof(float), &bytes))
    return 0;
  return bytes;
}

int script_pose_create(int32_t frames, int32_t bones) {
  if (sequence_count >= SCRIPT_POSE_SEQUENCES || frames <= 0 || bones <= 0 || bones > SCRIPT_POSE_MAX_BONES ||
      frames > SCRIPT_POSE_MAX_FRAMES)
    return -1;
  size_t bytes = pose_bytes(frames, bones);
  if (!bytes || bytes > SCRIPT_POSE_BUDGET_BYTES - sequence_bytes)
    return -1;
  size_t poses = (size_t)frames * (size_t)bones;
  pose_sequence s = {frames, bones, nullptr, nullptr, nullptr};
  s.rest = (float *)mem_calloc((size_t)bones * 3, sizeof(float));
  s.centres = (float *)mem_calloc(poses * 3, sizeof(float));
  s.rotations = (float *)mem_alloc(poses * 9 * sizeof(float));
  if (!s.rest || !s.centres || !s.rotations) {
    mem_free(s.rest);
    mem_free(s.centres);
    mem_free(s.rotations);
    return -1;
  }
  static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (size_t p = 0; p < poses; p++)
    memcpy(s.rotations + 9 * p, identity, sizeof identity);
  sequences[sequence_count] = s;
  sequence_bytes += bytes;
  return sequence_count++;
}

const pose_sequence *script_pose_at(int32_t index) {
  return index >= 0 && index < sequence_count ? &sequences[index] : nullptr;
}

int script_pose_count() { return sequence_count; }
size_t script_pose_bytes() { return sequence_bytes; }

int script_pose_sample(int32_t index, double t, float *rest, float *centres, float *rotations) {
  const pose_sequence *s = script_pose_at(index);
  if (!s)
    return 0;
  int32_t last = s->frames - 1, f = 0;
  double w = 0;
  if (t >= last)
    f = last;
  else if (t > 0) {
    f = (int32_t)std::floor(t);
    w = t - f;
  }
  size_t n = (size_t)s->bones;
  memcpy(rest, s->rest, n * 3 * sizeof(float));
  const float *c0 = s->centres + (size_t)f * n * 3, *r0 = s->rotations + (size_t)f * n * 9;
  if (w > 0) {
    const float *c1 = c0 + n * 3, *r1 = r0 + n * 9;
    for (size_t i = 0; i < n * 3; i++)
      centres[i] = (float)(c0[i] + (c1[i] - c0[i]) * w);
    for (size_t i = 0; i < n * 9; i++)
      rotations[i] = (float)(r0[i] + (r1[i] - r0[i]) * w);
  } else {
    memcpy(centres, c0, n * 3 * sizeof(float));
    memcpy(rotations, r0, n * 9 * sizeof(float));
  }
  return 1;
}

void script_pose_free_all() {
  for (int i = 0; i < sequence_count; i++) {
    mem_free(sequences[i].rest);
    mem_free(sequences[i].centres);
    mem_free(sequences[i].rotations);
    sequences[i] = pose_sequence{};
  }
  sequence_count = 0;
  sequence_bytes = 0;
}

// ---------------------------------------------------------------- natives

static const float zero3[3] = {0, 0, 0};

static duk_ret_t n_message(duk_context *ctx) {
  console_print(arg_string(ctx, 0));
  return 0;
}

static duk_ret_t n_broadcast_script_message(duk_context *ctx) {
  const char *text = arg_string(ctx, 0);
  // Only a race with a server has others to tell, and only while the
  // switch is on.
  if (script_broadcast_switch && net_socket_open() && net_hooks.script_broadcast)
    net_hooks.script_broadcast(text);
  return 0;
}

static duk_ret_t n_read_texture(duk_context *ctx) {
  const char *name = arg_string(ctx, 0);
  return push_number(ctx, script_name_ok(name, 0) ? tex_load(name) : 0);
}

// A texture id from a script; 0 (no texture) for anything not positive.
static GLuint arg_texture(duk_context *ctx, int i) {
  int32_t id = arg_index(ctx, i);
  return id > 0 ? (GLuint)id : 0;
}

// A custom-frame call clears, copies or builds up to the whole canvas:
// one budget step a pixel of the animation's frames. 0 once the script's
// budget is spent (the call is then not made).
static int charge_canvas(duk_context *ctx, GLuint id) {
  const texture_anim *anim = tex_anim_find(id);
  int64_t pixels = anim && anim->frame_count > 0 ? (int64_t)anim->frames[0].width * anim->frames[0].height : 1;
  return script_charge(ctx, pixels);
}

static duk_ret_t n_begin_custom_frame(duk_context *ctx) {
  GLuint id = arg_texture(ctx, 0);
  return push_number(ctx, id && charge_canvas(ctx, id) ? tex_begin_custom_frame(id) : 0);
}

static duk_ret_t n_end_custom_frame(duk_context *ctx) {
  GLuint id = arg_texture(ctx, 0);
  return push_number(ctx, id && charge_canvas(ctx, id) ? tex_end_custom_frame(id) : 0);
}

static duk_ret_t n_paste_custom_frame(duk_context *ctx) {
  GLuint id = arg_texture(ctx, 0);
  int32_t frame = arg_index(ctx, 1);
  float v[6];
  for (int i = 0; i < 6; i++)
    v[i] = arg_float(ctx, 2 + i);
  if (!id || frame < 0 || !charge_canvas(ctx, id))
    return push_number(ctx, 0);
  return push_number(ctx, tex_paste_custom_frame(id, frame, v[0], v[1], v[2], v[3], v[4], v[5]));
}

static duk_ret_t n_get_max_slots(duk_context *ctx) { return push_number(ctx, MAX_SLOTS); }
static duk_ret_t n_get_running_count(duk_context *ctx) { return push_number(ctx, game_state.running_count); }

static const running_order_entry *running_row(duk_context *ctx) {
  int32_t row = arg_index(ctx, 0);
  return slot_ok(row) ? &game_state.running_order[row] : nullptr;
}
static duk_ret_t n_get_running_order_slot(duk_context *ctx) {
  const running_order_entry *e = running_row(ctx);
  return push_number(ctx, e ? e->slot : 0);
}
static duk_ret_t n_get_running_order_position(duk_context *ctx) {
  const running_order_entry *e = running_row(ctx);
  return push_number(ctx, e ? e->passed : 0);
}
static duk_ret_t n_get_running_order_time(duk_context *ctx) {
  const running_order_entry *e = running_row(ctx);
  return push_number(ctx, e ? e->tic : 0);
}

static duk_ret_t n_get_rider_down(duk_context *ctx) {
  const bike_record *bike = arg_bike(ctx, 0);
  return push_number(ctx, bike ? bike_rider_down(bike) : 0);
}

static duk_ret_t n_get_seconds_per_tic(duk_context *ctx) { return push_number(ctx, tic_seconds); }
static duk_ret_t n_get_first_lap_length(duk_context *ctx) { return push_number(ctx, game_state.first_lap_length); }
static duk_ret_t n_get_normal_lap_length(duk_context *ctx) { return push_number(ctx, game_state.normal_lap_length); }

static duk_ret_t n_get_timing_position(duk_context *ctx) {
  const bike_record *bike = arg_bike(ctx, 0);
  return push_number(ctx, bike ? race_checkpoints_passed(bike) : -1);
}

// Seconds at which the slot's rider crossed a timing index; an index not
// passed (or out of the log) reads as tic -1, -0.0078125 s, which a
// script tells from the -1 of a slot without a bike.
static duk_ret_t n_get_timing(duk_context *ctx) {
  const bike_record *bike = arg_bike(ctx, 0);
  int32_t index = arg_index(ctx, 1);
  return push_number(ctx, bike ? race_checkpoint_tick(bike, index) * tic_seconds : -1);
}

static duk_ret_t n_gate_from_timing_position(duk_context *ctx) {
  int32_t p = arg_index(ctx, 0);
  const game_state_record &g = game_state;
  int32_t entry = 0;
  if (p >= 0 && g.normal_lap_length > 0)
    entry = p < g.first_lap_length ? p : g.first_lap_length + (p - g.first_lap_length) % g.normal_lap_length;
  int32_t gate = entry >= 0 && entry < MAX_LAP_ENTRIES ? g.lap_gates[entry] : 0;
  return push_number(ctx, gate >= TIMED_GATE_FLAG ? gate - TIMED_GATE_FLAG : gate);
}

static duk_ret_t n_get_rider_number(duk_context *ctx) {
  const bike_record *bike = arg_bike(ctx, 0);
  return push_string(ctx, bike ? bike_number(bike) : "");
}

static duk_ret_t n_get_rider_name(duk_context *ctx) {
  int32_t slot = arg_index(ctx, 0);
  return push_string(ctx, slot_ok(slot) ? rider_names[slot] : "");
}

static duk_ret_t n_get_bike_model(duk_context *ctx) {
  const bike_record *bike = arg_bike(ctx, 0);
  const bike_info *info = bike ? bike_info_of(bike) : nullptr;
  return push_string(ctx, info ? info->id : "");
}

static duk_ret_t n_get_elevation(duk_context *ctx) {
  float x = arg_float(ctx, 0), z = arg_float(ctx, 1);
  return push_number(ctx, game_state.terrain ? terrain_height_at(game_state.terrain, x, z) : 0);
}

static duk_ret_t n_get_tile_number(duk_context *ctx) {
  float x = arg_float(ctx, 0), z = arg_float(ctx, 1);
  return push_number(ctx, game_state.terrain ? terrain_tile_at(game_state.terrain, x, z) : 0);
}

// A vector answer into array argument 1: the vector and 1, or zeros and 0
// when there is none.
static duk_ret_t push_vector(duk_context *ctx, const float *v) {
  script_array_put_floats(ctx, 1, v ? v : zero3, 3);
  return push_number(ctx, v ? 1 : 0);
}

// Position (feet) or linear velocity (feet per second) of the slot's
// frame body.
static duk_ret_t frame_body_vector(duk_context *ctx, const dReal *(*read)(dBodyID)) {
  const bike_record *bike = arg_bike(ctx, 0);
  dBodyID frame = bike ? bike_frame_body(bike) : nullptr;
  if (!frame)
    return push_vector(ctx, nullptr);
  const dReal *p = read(frame);
  float v[3] = {(float)p[0], (float)p[1], (float)p[2]};
  return push_vector(ctx, v);
}
static duk_ret_t n_get_position_(duk_context *ctx) { return frame_body_vector(ctx, dBodyGetPosition); }
static duk_ret_t n_get_velocity_(duk_context *ctx) { return frame_body_vector(ctx, dBodyGetLinearVel); }

static duk_ret_t n_get_finish_laps(duk_context *ctx) { return push_number(ctx, game_state.race_laps); }
static duk_ret_t n_get_finish_time(duk_context *ctx) {
  return push_number(ctx, (float)(game_state.race_tics * tic_seconds));
}
static duk_ret_t n_get_gate_drop_time(duk_context *ctx) {
  const game_state_record &g = game_state;
  return push_number(ctx, g.current_tic < g.gate_drop_tic ? -1.0 : (double)(float)(g.gate_drop_tic * tic_seconds));
}
static duk_ret_t n_get_seed(duk_context *ctx) { return push_number(ctx, script_seed()); }

static duk_ret_t n_get_player_slot(duk_context *ctx) {
  // Online: the own slot, -1 while only watching. Offline: the lowest
  // local slot.
  if (net_socket_open())
    return push_number(ctx, grid_position == NO_SLOT ? -1 : own_slot);
  for (int slot = 0; slot < MAX_SLOTS; slot++)
    if (game_state.slot_status[slot] == SLOT_LOCAL)
      return push_number(ctx, slot);
  return push_number(ctx, -1);
}

// ---------------------------------------------------------------- statues and billboards

// Script statue k is statue first_script_statue + k: any statue of the
// track, so negative k reach the gates and the track's own statues. The
// index is worked in 64 bits (k may be INT32_MIN). Look a statue up only
// after the arrays of an argument are read: an element's getter is script
// code and may add statues, moving the array.
static statue *script_statue(int32_t k) {
  int64_t i = (int64_t)game_state.first_script_statue + k;
  return i >= 0 && i < game_state.statues.count ? statue_at((int32_t)i) : nullptr;
}

// Script billboard k is billboard first_script_billboard + k, for k >= 0:
// the particles and flaggers before it are not the script's.
static billboard *script_billboard(int32_t k) {
  int64_t i = (int64_t)game_state.first_script_billboard + k;
  return k >= 0 && i < game_state.billboards.count ? billboard_at((int32_t)i) : nullptr;
}

// Gives an unposed statue its pose buffers for bones bones; 1 when it has
// buffers of that count (0 when it is posed with another or memory ran
// out).
static int statue_pose_buffers(statue *s, int32_t bones) {
  if (s->pose_bones)
    return s->pose_bones == bones;
  float *a = (float *)mem_calloc((size_t)bones * 3, sizeof(float));
  float *b = (float *)mem_calloc((size_t)bones * 3, sizeof(float));
  float *r = (float *)mem_calloc((size_t)bones * 9, sizeof(float));
  if (!a || !b || !r) {
    mem_free(a);
    mem_free(b);
    mem_free(r);
    return 0;
  }
  s->pose_a = a;
  s->pose_b = b;
  s->pose_rotations = r;
  s->pose_bones = bones;
  return 1;
}

static duk_ret_t n_pose_statue(duk_context *ctx) {
  int32_t st = arg_index(ctx, 0), bones = arg_index(ctx, 1);
  // 480 elements read, each a property lookup of some 16 instructions'
  // worth (a missing one walks the prototypes): the call costs as much.
  if (!script_charge(ctx, STATUE_MAX_BONES * 15 * 16))
    return push_number(ctx, 0);
  float rest[STATUE_MAX_BONES * 3], centres[STATUE_MAX_BONES * 3], rotations[STATUE_MAX_BONES * 9];
  script_array_get_floats(ctx, 2, rest, STATUE_MAX_BONES * 3);
  script_array_get_floats(ctx, 3, centres, STATUE_MAX_BONES * 3);
  script_array_get_floats(ctx, 4, rotations, STATUE_MAX_BONES * 9);
  statue *s = script_statue(st);
  if (!s || bones < 1 || bones > STATUE_MAX_BONES || !statue_pose_buffers(s, bones))
    return push_number(ctx, 0);
  memcpy(s->pose_a, rest, (size_t)bones * 3 * sizeof(float));
  memcpy(s->pose_b, centres, (size_t)bones * 3 * sizeof(float));
  memcpy(s->pose_rotations, rotations, (size_t)bones * 9 * sizeof(float));
  return push_number(ctx, 1);
}

static duk_ret_t n_create_pose_sequence(duk_context *ctx) {
  return push_number(ctx, script_pose_create(arg_index(ctx, 0), arg_index(ctx, 1)));
}

static duk_ret_t n_set_pose_sequence_rest(duk_context *ctx) {
  const pose_sequence *s = script_pose_at(arg_index(ctx, 0));
  int32_t bone = arg_index(ctx, 1);
  if (!s || bone < 0 || bone >= s->bones)
    return push_number(ctx, 0);
  script_array_get_floats(ctx, 2, s->rest + (size_t)bone * 3, 3);
  return push_number(ctx, 1);
}

static duk_ret_t n_set_pose_sequence_frame(duk_context *ctx) {
  const pose_sequence *s = script_pose_at(arg_index(ctx, 0));
  int32_t frame = arg_index(ctx, 1), bone = arg_index(ctx, 2);
  if (!s || frame < 0 || frame >= s->frames || bone < 0 || bone >= s->bones)
    return push_number(ctx, 0);
  size_t pose = (size_t)frame * (size_t)s->bones + (size_t)bone;
  script_array_get_floats(ctx, 3, s->centres + pose * 3, 3);
  script_array_get_floats(ctx, 4, s->rotations + pose * 9, 9);
  return push_number(ctx, 1);
}

static duk_ret_t n_pose_statue_from_sequence(duk_context *ctx) {
  int32_t st = arg_index(ctx, 0), index = arg_index(ctx, 1);
  double t = arg_number(ctx, 2);
  statue *s = script_statue(st);
  const pose_sequence *sequence = script_pose_at(index);
  if (!s || !sequence || !statue_pose_buffers(s, sequence->bones))
    return push_number(ctx, 0);
  return push_number(ctx, script_pose_sample(index, t, s->pose_a, s->pose_b, s->pose_rotations));
}

// A moved statue may stand in any level of the ground texture: every
// level is redrawn from scratch.
static void request_ground_refresh() {
  terrain_record *t = game_state.terrain;
  if (!t)
    return;
  for (int i = 0; i < t->pyr_level_count && i < 16; i++)
    t->pyr_flags[i] |= PYRAMID_FLAG_STALE | PYRAMID_FLAG_DUE;
}

// Only statues without a collision shape move: a bike could otherwise be
// caught inside one that appears around it.
static statue *movable_statue(int32_t st) {
  statue *s = script_statue(st);
  return s && !s->shape ? s : nullptr;
}

static duk_ret_t n_move_statue(duk_context *ctx) {
  int32_t st = arg_index(ctx, 0);
  float v[4];  // x, height, z, angle
  statue *s = arg_finite_floats(ctx, 1, v, 4) ? movable_statue(st) : nullptr;
  if (!s)
    return push_number(ctx, 0);
  s->x = v[0];
  s->height = v[1];
  s->z = v[2];
  s->angle = v[3];
  statue_place_on_terrain(s);
  request_ground_refresh();
  return push_number(ctx, 1);
}

static duk_ret_t n_move_statue_absolute(duk_context *ctx) {
  int32_t st = arg_index(ctx, 0);
  float p[3], rotation[9];
  int finite = arg_finite_floats(ctx, 1, p, 3);
  script_array_get_floats(ctx, 4, rotation, 9);
  for (float r : rotation)
    finite = finite && std::isfinite(r);
  statue *s = finite ? movable_statue(st) : nullptr;
  if (!s)
    return push_number(ctx, 0);
  s->x = p[0];
  s->y = p[1];
  s->z = p[2];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      s->orientation[3 * j + i] = rotation[3 * i + j];
  request_ground_refresh();
  return push_number(ctx, 1);
}

// (bb, x, y, z): y is the foot's absolute height, or with on_ground its
// height above the ground at (x, z). The height as given is kept as it
// was (the savers write it).
static duk_ret_t move_billboard(duk_context *ctx, int on_ground) {
  int32_t bb = arg_index(ctx, 0);
  float v[3];
  billboard *b = arg_finite_floats(ctx, 1, v, 3) ? script_billboard(bb) : nullptr;
  if (!b)
    return push_number(ctx, 0);
  b->x = v[0];
  b->y = v[1] + (on_ground ? track_ground_height(game_state.terrain, v[0], v[2]) : 0.0f);
  b->z = v[2];
  return push_number(ctx, 1);
}
static duk_ret_t n_move_billboard(duk_context *ctx) { return move_billboard(ctx, 1); }
static duk_ret_t n_move_billboard_absolute(duk_context *ctx) { return move_billboard(ctx, 0); }

static duk_ret_t n_size_billboard(duk_context *ctx) {
  int32_t bb = arg_index(ctx, 0);
  float size;
  billboard *b = arg_finite_floats(ctx, 1, &size, 1) ? script_billboard(bb) : nullptr;
  if (!b)
    return push_number(ctx, 0);
  b->size = size;
  return push_number(ctx, 1);
}

static duk_ret_t n_color_billboard(duk_context *ctx) {
  billboard *b = script_billboard(arg_index(ctx, 0));
  if (!b)
    return push_number(ctx, 0);
  for (int i = 0; i < 4; i++)
    b->color[i] = script_colour_byte(arg_number(ctx, 1 + i));
  return push_number(ctx, 1);
}

// Sounds: the track's script sound objects, which check their own indexes
// (INT32_MIN, what an index out of the int range reads, is none of them).
static duk_ret_t n_add_sound(duk_context *ctx) {
  const char *name = arg_string(ctx, 0);
  return push_number(ctx, script_name_ok(name, 0) ? sound_add(name) : -1);
}
static duk_ret_t n_start_sound(duk_context *ctx) { return push_number(ctx, sound_start(arg_index(ctx, 0))); }
static duk_ret_t n_stop_sound(duk_context *ctx) { return push_number(ctx, sound_stop(arg_index(ctx, 0))); }
static duk_ret_t n_set_sound_loop(duk_context *ctx) {
  return push_number(ctx, sound_set_loop(arg_index(ctx, 0), arg_number(ctx, 1) != 0));
}
static duk_ret_t n_set_sound_freq(duk_context *ctx) {
  return push_number(ctx, sound_set_freq(arg_index(ctx, 0), arg_float(ctx, 1)));
}
static duk_ret_t n_set_sound_vol(duk_context *ctx) {
  return push_number(ctx, sound_set_vol(arg_index(ctx, 0), arg_float(ctx, 1)));
}
static duk_ret_t n_set_sound_pos(duk_context *ctx) {
  return push_number(ctx, sound_set_pos(arg_index(ctx, 0), arg_float(ctx, 1), arg_float(ctx, 2), arg_float(ctx, 3)));
}
static duk_ret_t n_set_sound_vel(duk_context *ctx) {
  return push_number(ctx, sound_set_vel(arg_index(ctx, 0), arg_float(ctx, 1), arg_float(ctx, 2), arg_float(ctx, 3)));
}

static duk_ret_t n_get_camera_location(duk_context *ctx) {
  const view_camera &c = game_state.camera;
  float rotation[9];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      rotation[3 * i + j] = c.rotation[3 * j + i];
  script_array_put_floats(ctx, 0, c.position, 3);
  script_array_put_floats(ctx, 1, rotation, 9);
  return push_number(ctx, 1);
}

// ---------------------------------------------------------------- wheel contacts

// The wheel queries of the slot's bike (which probe the ground first for a
// bike not simulated here); no bike answers as out of contact.
static duk_ret_t contact_depth(duk_context *ctx, float (*depth)(bike_record *)) {
  bike_record *bike = arg_bike(ctx, 0);
  return push_number(ctx, bike ? depth(bike) : 0);
}
static duk_ret_t contact_vector(duk_context *ctx, int (*query)(bike_record *, float *)) {
  bike_record *bike = arg_bike(ctx, 0);
  float v[3];
  return push_vector(ctx, bike && query(bike, v) ? v : nullptr);
}

static duk_ret_t n_get_front_contact_depth(duk_context *ctx) { return contact_depth(ctx, bike_front_contact_depth); }
static duk_ret_t n_get_front_contact_position(duk_context *ctx) {
  return contact_vector(ctx, bike_front_contact_position);
}
static duk_ret_t n_get_front_contact_slip(duk_context *ctx) { return contact_vector(ctx, bike_front_contact_slip); }
static duk_ret_t n_get_front_contact_velocity(duk_context *ctx) {
  return contact_vector(ctx, bike_front_contact_velocity);
}
static duk_ret_t n_get_rear_contact_depth(duk_context *ctx) { return contact_depth(ctx, bike_rear_contact_depth); }
static duk_ret_t n_get_rear_contact_position(duk_context *ctx) {
  return contact_vector(ctx, bike_rear_contact_position);
}
static duk_ret_t n_get_rear_contact_slip(duk_context *ctx) { return contact_vector(ctx, bike_rear_contact_slip); }
static duk_ret_t n_get_rear_contact_velocity(duk_context *ctx) {
  return contact_vector(ctx, bike_rear_contact_velocity);
}

// ---------------------------------------------------------------- finding and adding

// The texture id a find native looks for: 0 (any) for an empty name, else
// the registered id; 0 with *unknown set for a name never loaded.
static int32_t wanted_texture(const char *name, int *unknown) {
  *unknown = 0;
  if (!name[0])
    return 0;
  int32_t id = (int32_t)tex_find(name);
  *unknown = id == 0;
  return id;
}

static duk_ret_t n_find_statue(duk_context *ctx) {
  const char *model_name = arg_string(ctx, 0), *texture_name = arg_string(ctx, 1);
  int32_t start = arg_index(ctx, 2);
  const model_record *model = model_name[0] ? model_find(model_name) : nullptr;  // not loaded: any
  int unknown;
  int32_t texture = wanted_texture(texture_name, &unknown);
  if (unknown)
    return push_number(ctx, -1);
  // A start below the track's first statue begins at statue 0.
  // Each statue looked at costs the script's budget; once it is spent the
  // search is not made.
  int64_t first = game_state.first_script_statue, from = std::max<int64_t>(first + start, 0), i = from;
  if (!script_charge(ctx, 1))
    return push_number(ctx, -1);
  for (; i < game_state.statues.count; i++) {
    const statue *s = statue_at((int32_t)i);
    if (s && (!model || s->model == model) && (!texture || s->texture == texture))
      break;
  }
  script_charge(ctx, i - from);
  return push_number(ctx, i < game_state.statues.count ? (double)(i - first) : -1);
}

// A name a script may hand to a loader: empty for none (and for a statue
// "null", which statue_add reads as none), else an "@" name that stays
// inside the search folders.
static int object_name_ok(const char *name, int tint) {
  return !name[0] || (!tint && strcmp(name, "null") == 0) || script_name_ok(name, tint);
}

static duk_ret_t n_add_statue(duk_context *ctx) {
  float v[4];  // x, height, z, angle
  int finite = arg_finite_floats(ctx, 0, v, 4);
  const char *model = arg_string(ctx, 4), *texture = arg_string(ctx, 5);
  (void)arg_string(ctx, 6);  // the shape: read and ignored, script statues never collide
  // "!" (full size) is the texture loader's alone: the model loader would
  // open a name that starts with it as a path of its own.
  if (!script_loading() || !finite || model[0] == '!' || !object_name_ok(model, 0) || !object_name_ok(texture, 0) ||
      game_state.statues.count - (int64_t)game_state.first_script_statue >= SCRIPT_MAX_STATUES)
    return push_number(ctx, -1);
  int32_t i = statue_add(v[0], v[1], v[2], v[3], model, texture, nullptr);
  return push_number(ctx, i < 0 ? -1 : (double)((int64_t)i - game_state.first_script_statue));
}

static duk_ret_t n_find_billboard(duk_context *ctx) {
  const char *texture_name = arg_string(ctx, 0);
  int32_t start = arg_index(ctx, 1);
  int unknown;
  int32_t texture = wanted_texture(texture_name, &unknown);
  if (unknown)
    return push_number(ctx, -1);
  int64_t first = game_state.first_script_billboard, from = first + std::max(start, 0), i = from;
  if (!script_charge(ctx, 1))
    return push_number(ctx, -1);
  for (; i < game_state.billboards.count; i++) {
    const billboard *b = billboard_at((int32_t)i);
    if (b && b->texture == texture)
      break;
  }
  script_charge(ctx, i - from);
  return push_number(ctx, i < game_state.billboards.count ? (double)(i - first) : -1);
}

static duk_ret_t n_add_billboard(duk_context *ctx) {
  float v[5];  // x, height, z, size, aspect
  int finite = arg_finite_floats(ctx, 0, v, 5);
  const char *texture = arg_string(ctx, 5);
  if (!script_loading() || !finite || !object_name_ok(texture, 1) ||
      game_state.billboards.count - (int64_t)game_state.first_script_billboard >= SCRIPT_MAX_BILLBOARDS)
    return push_number(ctx, -1);
  int32_t i = billboard_add(v[0], v[1], v[2], v[3], v[4], texture);
  return push_number(ctx, i < 0 ? -1 : (double)((int64_t)i - game_state.first_script_billboard));
}

// ---------------------------------------------------------------- the table

#define API(name, nargs) #name
const char *const script_api_names[SCRIPT_API_COUNT + 1] = {
#include "game/script_api_table.inc"
    nullptr};
#undef API
#define API(name, nargs) n_##name
const duk_c_function script_api_functions[SCRIPT_API_COUNT + 1] = {
#include "game/script_api_table.inc"
    nullptr};
#undef API
#define API(name, nargs) nargs
const int script_api_nargs[SCRIPT_API_COUNT + 1] = {
#include "game/script_api_table.inc"
    0};
#undef API

// ---------------------------------------------------------------- prelude

const char *const script_prelude = R"js(
qz.get_running_order = function () {
  var order = [], n = qz.get_running_count();
  for (var i = 0; i < n; i++)
    order.push({slot: qz.get_running_order_slot(i), position: qz.get_running_order_position(i),
                time: qz.get_running_order_time(i) * qz.seconds_per_tic});
  return order;
};
qz.frame_handler = function (seconds) {};
qz.tic_handler = function (seconds) {};
qz.frame_handler_ = function (tics) {
  qz.seconds = tics * qz.seconds_per_tic;
  if ('frame_handler' in qz) qz.frame_handler(qz.seconds);
};
qz.tic_handler_ = function (tics) {
  qz.seconds = tics * qz.seconds_per_tic;
  if ('tic_handler' in qz) qz.tic_handler(qz.seconds);
};
qz.script_message_handler = function (msg) {};
qz.script_message_handler_ = function (msg) {
  if ('script_message_handler' in qz) qz.script_message_handler(msg);
};
qz.lap_to_index = function (lap) {
  if (lap == 0) return 0;
  return qz.get_first_lap_length() + qz.get_normal_lap_length() * (lap - 1) - 1;
};
qz.index_to_lap = function (index) {
  var first = qz.get_first_lap_length(), normal = qz.get_normal_lap_length();
  if (normal == 0 || index < first) return 0;
  return 1 + Math.floor((index - first) / normal);
};
qz.get_position = function (slot) {
  var v = [0, 0, 0];
  return qz.get_position_(slot, v) ? v : null;
};
qz.get_velocity = function (slot) {
  var v = [0, 0, 0];
  return qz.get_velocity_(slot, v) ? v : null;
};
qz.cache_pose_sequence = function (anim) {
  var seq = qz.create_pose_sequence(anim.frame_count, anim.bone_count);
  if (seq < 0) return seq;
  for (var b = 0; b < anim.bone_count; b++)
    qz.set_pose_sequence_rest(seq, b, anim.rest_centers.slice(3 * b, 3 * b + 3));
  for (var f = 0; f < anim.frame_count; f++) {
    var pose = anim.poses[f];
    for (var b = 0; b < anim.bone_count; b++)
      qz.set_pose_sequence_frame(seq, f, b, pose.centers.slice(3 * b, 3 * b + 3),
                                 pose.rotations.slice(9 * b, 9 * b + 9));
  }
  return seq;
};
qz.max_slots = qz.get_max_slots();
qz.first_lap_length = qz.get_first_lap_length();
qz.normal_lap_length = qz.get_normal_lap_length();
qz.seconds_per_tic = qz.get_seconds_per_tic();
qz.tics_per_second = 1 / qz.seconds_per_tic;
qz.seed = qz.get_seed();
)js";
