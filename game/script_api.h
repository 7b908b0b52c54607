// What a track script sees: the qz natives in their fixed order, the
// prelude that the host runs before the track's script, the pose sequences
// scripts build for statue animation, and the checks every native applies
// to what a script hands it. Every native reads a missing or wrongly typed
// number as 0 and string as "", and answers failure by its result (0, -1
// or ""), never by a script error of its own. Main thread only.
#pragma once

#include "duktape.h"
#include "game/statue.h"

#include <cstddef>
#include <cstdint>

enum {
  SCRIPT_API_COUNT = 62,
  SCRIPT_POSE_SEQUENCES = 1024,  // per script
  SCRIPT_POSE_MAX_BONES = 32,
  SCRIPT_POSE_MAX_FRAMES = 65536,
  // Statues and billboards from first_script_statue and
  // first_script_billboard on (the track's own and the script's): a script
  // adds none past these.
  SCRIPT_MAX_STATUES = 65536,
  SCRIPT_MAX_BILLBOARDS = 65536,
};
// Bytes all pose sequences of one script may hold together.
inline constexpr size_t SCRIPT_POSE_BUDGET_BYTES = (size_t)64 << 20;

// The natives in registration order; names ends with a null entry.
extern const char *const script_api_names[SCRIPT_API_COUNT + 1];
extern const duk_c_function script_api_functions[SCRIPT_API_COUNT + 1];
extern const int script_api_nargs[SCRIPT_API_COUNT + 1];
// The prelude: helpers, the callback wrappers and constant properties on qz.
extern const char *const script_prelude;

// Broadcasting script messages to the other clients of a race: starts off,
// and nothing turns it on.
extern int32_t script_broadcast_switch;

// A colour channel from a script: clamped to 0..1 (NaN reads 0), stored as
// trunc(v x 255 + 0.5).
uint8_t script_colour_byte(double v);

// ---------------------------------------------------------------- pose sequences

// A script-made bone animation: frames x bones poses, each a centre (3
// floats) and a rotation (9 floats, as the script gave them), and one rest
// centre per bone.
struct pose_sequence {
  int32_t frames, bones;
  float *rest;       // bones x 3
  float *centres;    // (f x bones + b) x 3
  float *rotations;  // (f x bones + b) x 9
};

// A new sequence (zero rest centres and centres, identity rotations); its
// index, or -1: counts at or below 0, more than 32 bones or 65536 frames,
// 1024 sequences, a total past SCRIPT_POSE_BUDGET_BYTES, or no memory.
int script_pose_create(int32_t frames, int32_t bones);
// The sequence of the index, null when none.
const pose_sequence *script_pose_at(int32_t index);
int script_pose_count();
// Bytes the live sequences hold.
size_t script_pose_bytes();
// The pose at frame time t into bones x 3 rest, bones x 3 centres and
// bones x 9 rotations: t at or below 0 (or NaN) frame 0, at or past the
// last frame the last one; between frames f and f + 1 a linear blend of
// the centres and rotations with weight t - f. 1, or 0 for no sequence.
int script_pose_sample(int32_t index, double t, float *rest, float *centres, float *rotations);
// Frees every sequence; the count becomes 0.
void script_pose_free_all();
