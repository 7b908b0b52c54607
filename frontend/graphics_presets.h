// The four graphics presets: sixteen graphics settings set at once to one
// of four fixed combinations, and the test whether the current settings
// are one of them (the Graphics/Sound Setup screen names the one in force).
// Main thread only.
#pragma once

#include <cstdint>

enum {
  GRAPHICS_PRESET_COMPATIBILITY,
  GRAPHICS_PRESET_HIGH_FPS,
  GRAPHICS_PRESET_NORMAL,
  GRAPHICS_PRESET_HIGH_DETAIL,
  GRAPHICS_PRESET_COUNT,
};

// One preset: slider settings as floats (the update rate as an integer),
// choice settings as entry indices.
struct graphics_preset {
  const char *name;  // "Compatibility", "High FPS", "Normal", "High Detail"
  float terrain_resync_rate;
  float treadmark_limit;
  float roost_density;
  float model_texture_detail;
  float model_detail;
  int32_t effects;  // "use_shader", "lens_flare" and "reflections" alike: 0 "No", 1 "Yes"
  int32_t render_texture;
  int32_t texture_compress;
  int32_t ground_mipmaps;
  int32_t ground_texture_update_rate;
  int32_t ground_texture_dim_new;
  int32_t ground_texture_levels;
  int32_t ground_mesh_dim;
  float ground_detail;
};
extern const graphics_preset graphics_presets[GRAPHICS_PRESET_COUNT];

// 1 when all sixteen settings equal preset n; 0 otherwise or for an n out
// of range.
int graphics_preset_matches(int n);
// Writes preset n's sixteen values into the setting records (no clamping:
// all lie in range); an n out of range changes nothing.
void graphics_preset_apply(int n);
