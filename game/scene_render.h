// One complete 3-D view of the loaded track from a camera: the flaggers'
// and animated textures' step, the camera record, the script's frame
// callback, the ground-texture step, sky box (or the flat "--fugly" clear),
// fog and sun, terrain, bikes, statues, depth-sorted billboards, fading
// ghost riders, the debug racing lines and wheel-log labels, and the lens
// flares. Every camera of the game ends in scene_render once per drawn
// frame. Main thread only, GL context current.
#pragma once

#include <cstdint>

// The scene's setting that no menu shows; the menus' ones (hide_rider,
// ghost_fade_distance, lens_flare) are the records of state/settings.h.
struct scene_settings_record {
  int32_t billboard_optimize_lookahead = 8;  // "billboard_optimize_lookahead"
};
inline scene_settings_record scene_settings;

// The named stages of a view, in order; their ends are stutter check points.
enum {
  SCENE_STAGE_JS,
  SCENE_STAGE_RENDERTEX,
  SCENE_STAGE_DRAWTERRAIN,
  SCENE_STAGE_DRAWBIKES,
  SCENE_STAGE_DRAWSTATUES,
  SCENE_STAGE_DRAWBILLBOARDS,
  SCENE_STAGE_DRAWGHOSTS,
  SCENE_STAGE_COUNT,
};
extern const char *const scene_stage_names[SCENE_STAGE_COUNT];
// With scene_stage_timing set, each stage ends with a GL finish and adds its
// seconds (from the previous stage's end) to scene_stage_seconds; the
// benchmark reads them. Off in the game.
extern int32_t scene_stage_timing;
extern double scene_stage_seconds[SCENE_STAGE_COUNT];

// Draws the view from position (feet) with the row-major rotation whose
// columns are the camera's right, up and backward axes, a horizontal field
// of view of fov degrees; viewed_slot is the rider seen from inside (-1
// none). Records the camera in game_state.camera, the terrain and the model
// renderer, and the light in the model renderer. Returns with the
// modelview matrix the identity and the depth function always.
void scene_render(const float *position, const float *rotation, float fov, int32_t viewed_slot);

// The opacity of a replayed rider d feet from the first local rider with a
// fade distance F: clamp((d - F/2) / (F/2), 0, 1); 1 (no fading) for F <= 0.
float scene_ghost_fade(float d, float F);
