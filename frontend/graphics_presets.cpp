// The graphics presets and their match test.
#include "frontend/graphics_presets.h"

#include "state/settings.h"

// Holds the fixed combinations of graphics settings, compares them with the live setting records
// and copies them there. Two row tables pair each record with the preset field that feeds it, so
// testing and applying walk the same pairs. The ground texture update rate is handled by itself in
// both, because its field is an integer while its record is a slider.
const graphics_preset graphics_presets[GRAPHICS_PRESET_COUNT] = {
    {"Compatibility", 0, 100000, 1000, 9, 50, 1, 0, 0, 1, 1, 3, 5, 4, 70},
    {"High FPS", 0, 0, 0, 7, 25, 0, 2, 1, 1, 1, 3, 2, 4, 50},
    {"Normal", 4, 100000, 1000, 9, 50, 1, 4, 1, 1, 1, 4, 5, 4, 70},
    {"High Detail", 8, 1000000, 1000, 10, 75, 1, 4, 0, 1, 16, 5, 7, 4, 90},
};

namespace {

// The preset's fields and the records they set, in the table's order.
struct slider_row {
  widget_slider *setting;
  float graphics_preset::*value;
};
struct choice_row {
  widget_choice *setting;
  int32_t graphics_preset::*index;
};

const slider_row slider_rows[] = {
    {&setting_terrain_resync_rate, &graphics_preset::terrain_resync_rate},
    {&setting_treadmark_limit, &graphics_preset::treadmark_limit},
    {&setting_roost_density, &graphics_preset::roost_density},
    {&setting_model_texture_detail, &graphics_preset::model_texture_detail},
    {&setting_model_detail, &graphics_preset::model_detail},
    {&setting_ground_detail, &graphics_preset::ground_detail},
};
// One effects value feeds three records, so a preset matches only while all three hold the same
// index.
const choice_row choice_rows[] = {
    {&setting_use_shader, &graphics_preset::effects},
    {&setting_lens_flare, &graphics_preset::effects},
    {&setting_reflections, &graphics_preset::effects},
    {&setting_render_texture, &graphics_preset::render_texture},
    {&setting_texture_compress, &graphics_preset::texture_compress},
    {&setting_ground_mipmaps, &graphics_preset::ground_mipmaps},
    {&setting_ground_texture_dim_new, &graphics_preset::ground_texture_dim_new},
    {&setting_ground_texture_levels, &graphics_preset::ground_texture_levels},
    {&setting_ground_mesh_dim, &graphics_preset::ground_mesh_dim},
};

}  // namespace

// Exact comparison works because the table holds whole numbers that float and double both
// represent exactly. A ground detail of 70.5 matches no preset, though 70 may.
int graphics_preset_matches(int n) {
  if (n < 0 || n >= GRAPHICS_PRESET_COUNT)
    return 0;
  const graphics_preset &p = graphics_presets[n];
  for (const slider_row &r : slider_rows)
    if (r.setting->value != (double)(p.*r.value))
      return 0;
  if (setting_ground_texture_update_rate.value != (double)p.ground_texture_update_rate)
    return 0;
  for (const choice_row &r : choice_rows)
    if (r.setting->index != p.*r.index)
      return 0;
  return 1;
}

// Changes the records alone. Afterwards graphics_preset_matches(n) gives 1 until one of them is
// altered.
void graphics_preset_apply(int n) {
  if (n < 0 || n >= GRAPHICS_PRESET_COUNT)
    return;
  const graphics_preset &p = graphics_presets[n];
  for (const slider_row &r : slider_rows)
    r.setting->value = p.*r.value;
  setting_ground_texture_update_rate.value = p.ground_texture_update_rate;
  for (const choice_row &r : choice_rows)
    r.setting->index = p.*r.index;
}
