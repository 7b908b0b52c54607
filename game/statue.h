// Placed models on the track: the statue record (starting gates, the
// track's statues, the script's), added by name and set on the ground,
// tilted to its slope. Main thread only.
#pragma once

#include <cstdint>

struct model_record;
struct sphere_set;
struct terrain_record;

enum {
  STATUE_MAX_BONES = 32,
};

// One placed model (element of game_state.statues).
struct statue {
  model_record *model;  // null: not drawn
  sphere_set *shape;    // its own instance, or null: not hit
  int32_t texture;      // colour, normal-map and specular-map texture ids, 0 none
  int32_t normal_texture;
  int32_t specular_texture;
  float x, y, z;         // y: ground height at (x, z) plus height
  float height;          // feet above the ground, as given
  float angle;           // heading, radians; >= 3.25 faces the viewer; <= -2 pi stands upright
  float orientation[9];  // 3 x 3, row-major
  float facing_distance; // 2^angle for an angle of 3.25 or more, else 0
  int32_t contact_tic;   // current_tic of the last bike contact
  int32_t pose_bones;    // 0 = not posed, at most 32
  float *pose_a;         // pose_bones x 3
  float *pose_b;         // pose_bones x 3
  float *pose_rotations; // pose_bones x 9
};

// Ground height at (x, z) of the terrain (0 without one).
float track_ground_height(const terrain_record *terrain, float x, float z);
// The ground-tilted orientation of an object at (x, z) with heading angle
// (row-major 3 x 3, the ground normal as its middle column); upright for
// an angle of -2 pi or less.
void object_orient_on_terrain(float out[9], float x, float z, float angle);
// Adds a statue on the current terrain: the model, its texture with the
// normal and specular maps found beside it, and its own instance of the
// shape file; each name may be null (or "null": none). Returns its index
// in game_state.statues, or -1 when the array could not grow.
int32_t statue_add(float x, float height, float z, float angle, const char *model, const char *texture,
                   const char *shape);
// Recomputes a statue's absolute height and orientation after a move.
void statue_place_on_terrain(statue *s);
// Frees the statue's shape instance and pose buffers (bone count 0).
void statue_release(statue *s);
// The statue at index i, or null.
statue *statue_at(int32_t i);
// Releases every statue and frees the statue array (gate statues
// included).
void statues_free();
// 1 when a track file or a script may hand the file name to a loader: an "@" name (after
// an optional "#rrggbb#" tint, when tint is 1, and an optional "!") whose
// rest the search folders accept (not empty, no leading "/" or back slash,
// no ".." component) and holds no ":" or control character.
int script_name_ok(const char *name, int tint);
// The name past a "#rrggbb#" tint (longer than 7 characters, "#" first and
// 8th, six hexadecimal digits between), the tint's bytes into rgb when not
// null; the name itself (rgb untouched) without one.
const char *name_after_tint(const char *name, uint8_t rgb[3]);
