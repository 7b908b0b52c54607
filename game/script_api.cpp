#include "game/script_api.h"

#include "bike/sound_objects.h"
#include "core/console.h"
#include "core/mem.h"
#include "core/paths.h"
#include "game/game_state.h"
#include "game/script_host.h"
#include "render/tex.h"
#include "render/tex_anim.h"
#include "terrain/terrain.h"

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

// Natives marked "waiting on" stand in for their owners' subsystems that
// have not landed: they read their arguments as the finished natives will
// and answer the failure value (writing zeros where the finished one
// writes them on failure), so scripts that use them run unchanged.

static duk_ret_t n_message(duk_context *ctx) {
  console_print(arg_string(ctx, 0));
  return 0;
}

static duk_ret_t n_broadcast_script_message(duk_context *ctx) {
  const char *text = arg_string(ctx, 0);
  // Waiting on the multiplayer client: with the switch on and a server
  // socket, "%d %.128s" (race id, text) goes out as reliable message 32.
  (void)text;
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

static duk_ret_t n_begin_custom_frame(duk_context *ctx) {
  GLuint id = arg_texture(ctx, 0);
  return push_number(ctx, id ? tex_begin_custom_frame(id) : 0);
}

static duk_ret_t n_end_custom_frame(duk_context *ctx) {
  GLuint id = arg_texture(ctx, 0);
  return push_number(ctx, id ? tex_end_custom_frame(id) : 0);
}

static duk_ret_t n_paste_custom_frame(duk_context *ctx) {
  GLuint id = arg_texture(ctx, 0);
  int32_t frame = arg_index(ctx, 1);
  float v[6];
  for (int i = 0; i < 6; i++)
    v[i] = arg_float(ctx, 2 + i);
  if (!id || frame < 0)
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
  (void)arg_index(ctx, 0);
  return push_number(ctx, 0);  // waiting on the bike record (bike_rider_down)
}

static duk_ret_t n_get_seconds_per_tic(duk_context *ctx) { return push_number(ctx, tic_seconds); }
static duk_ret_t n_get_first_lap_length(duk_context *ctx) { return push_number(ctx, game_state.first_lap_length); }
static duk_ret_t n_get_normal_lap_length(duk_context *ctx) { return push_number(ctx, game_state.normal_lap_length); }

static duk_ret_t n_get_timing_position(duk_context *ctx) {
  (void)arg_index(ctx, 0);
  return push_number(ctx, -1);  // waiting on the bike record (race_checkpoints_passed)
}

static duk_ret_t n_get_timing(duk_context *ctx) {
  (void)arg_index(ctx, 0);
  (void)arg_index(ctx, 1);
  // Waiting on the bike record: race_checkpoint_tick x tic_seconds, so an
  // index not passed yet gives -1 tic = -0.0078125.
  return push_number(ctx, -1);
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
  (void)arg_index(ctx, 0);
  return push_string(ctx, "");  // waiting on the bike record (bike_number)
}

static duk_ret_t n_get_rider_name(duk_context *ctx) {
  int32_t slot = arg_index(ctx, 0);
  return push_string(ctx, slot_ok(slot) ? rider_names[slot] : "");
}

static duk_ret_t n_get_bike_model(duk_context *ctx) {
  (void)arg_index(ctx, 0);
  return push_string(ctx, "");  // waiting on the bike record (bike_info_of)
}

static duk_ret_t n_get_elevation(duk_context *ctx) {
  float x = arg_float(ctx, 0), z = arg_float(ctx, 1);
  return push_number(ctx, game_state.terrain ? terrain_height_at(game_state.terrain, x, z) : 0);
}

static duk_ret_t n_get_tile_number(duk_context *ctx) {
  float x = arg_float(ctx, 0), z = arg_float(ctx, 1);
  return push_number(ctx, game_state.terrain ? terrain_tile_at(game_state.terrain, x, z) : 0);
}

// Waiting on the bike record (bike_frame_body): every slot answers as an
// invalid one, zeros and 0.
static duk_ret_t bike_vector_waiting(duk_context *ctx) {
  (void)arg_index(ctx, 0);
  script_array_put_floats(ctx, 1, zero3, 3);
  return push_number(ctx, 0);
}
static duk_ret_t n_get_position_(duk_context *ctx) { return bike_vector_waiting(ctx); }
static duk_ret_t n_get_velocity_(duk_context *ctx) { return bike_vector_waiting(ctx); }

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
  // Offline: the lowest local slot. Waiting on the multiplayer client for
  // the online answer (-1 while only watching, else the own slot).
  for (int slot = 0; slot < MAX_SLOTS; slot++)
    if (game_state.slot_status[slot] == SLOT_LOCAL)
      return push_number(ctx, slot);
  return push_number(ctx, -1);
}

static duk_ret_t n_pose_statue(duk_context *ctx) {
  (void)arg_index(ctx, 0);
  (void)arg_index(ctx, 1);
  return push_number(ctx, 0);  // waiting on the statue record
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
  (void)arg_index(ctx, 0);
  (void)arg_index(ctx, 1);
  (void)arg_number(ctx, 2);
  return push_number(ctx, 0);  // waiting on the statue record (then script_pose_sample)
}

// Statue and billboard natives that only answer: waiting on the track
// objects (the statue and billboard records with statue_add and
// billboard_add).
static duk_ret_t objects_waiting(duk_context *ctx) {
  (void)arg_index(ctx, 0);
  return push_number(ctx, 0);
}
static duk_ret_t n_move_statue(duk_context *ctx) { return objects_waiting(ctx); }
static duk_ret_t n_move_statue_absolute(duk_context *ctx) { return objects_waiting(ctx); }
static duk_ret_t n_move_billboard(duk_context *ctx) { return objects_waiting(ctx); }
static duk_ret_t n_move_billboard_absolute(duk_context *ctx) { return objects_waiting(ctx); }
static duk_ret_t n_size_billboard(duk_context *ctx) { return objects_waiting(ctx); }

static duk_ret_t n_color_billboard(duk_context *ctx) {
  (void)arg_index(ctx, 0);
  uint8_t colour[4];
  for (int i = 0; i < 4; i++)
    colour[i] = script_colour_byte(arg_number(ctx, 1 + i));
  (void)colour;
  return push_number(ctx, 0);  // waiting on the billboard record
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

// Wheel contacts: waiting on the bike record (bike_*_contact_*); every
// slot answers as out of contact.
static duk_ret_t contact_depth_waiting(duk_context *ctx) {
  (void)arg_index(ctx, 0);
  return push_number(ctx, 0);
}
static duk_ret_t contact_vector_waiting(duk_context *ctx) { return bike_vector_waiting(ctx); }
static duk_ret_t n_get_front_contact_depth(duk_context *ctx) { return contact_depth_waiting(ctx); }
static duk_ret_t n_get_front_contact_position(duk_context *ctx) { return contact_vector_waiting(ctx); }
static duk_ret_t n_get_front_contact_slip(duk_context *ctx) { return contact_vector_waiting(ctx); }
static duk_ret_t n_get_front_contact_velocity(duk_context *ctx) { return contact_vector_waiting(ctx); }
static duk_ret_t n_get_rear_contact_depth(duk_context *ctx) { return contact_depth_waiting(ctx); }
static duk_ret_t n_get_rear_contact_position(duk_context *ctx) { return contact_vector_waiting(ctx); }
static duk_ret_t n_get_rear_contact_slip(duk_context *ctx) { return contact_vector_waiting(ctx); }
static duk_ret_t n_get_rear_contact_velocity(duk_context *ctx) { return contact_vector_waiting(ctx); }

// A start index for the find natives: below 0 reads 0.
static int32_t arg_start(duk_context *ctx, int i) {
  int32_t start = arg_index(ctx, i);
  return start < 0 ? 0 : start;
}

static duk_ret_t n_find_statue(duk_context *ctx) {
  (void)arg_string(ctx, 0);
  (void)arg_string(ctx, 1);
  (void)arg_start(ctx, 2);
  return push_number(ctx, -1);  // waiting on the statue record
}

static duk_ret_t n_add_statue(duk_context *ctx) {
  const char *model = arg_string(ctx, 4), *texture = arg_string(ctx, 5);
  (void)arg_string(ctx, 6);  // the shape: read and ignored, script statues never collide
  if (!script_loading() || (model[0] && !script_name_ok(model, 0)) || (texture[0] && !script_name_ok(texture, 0)))
    return push_number(ctx, -1);
  return push_number(ctx, -1);  // waiting on the statue record (statue_add)
}

static duk_ret_t n_find_billboard(duk_context *ctx) {
  (void)arg_string(ctx, 0);
  (void)arg_start(ctx, 1);
  return push_number(ctx, -1);  // waiting on the billboard record
}

static duk_ret_t n_add_billboard(duk_context *ctx) {
  const char *texture = arg_string(ctx, 5);
  if (!script_loading() || !script_name_ok(texture, 1))
    return push_number(ctx, -1);
  return push_number(ctx, -1);  // waiting on the billboard record (billboard_add)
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
