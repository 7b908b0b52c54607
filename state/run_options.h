// The values taken from the command line and derived from the settings:
// `run_options`, which the drawing and loading code of the terrain, bike
// and render layers reads, `start_options`, which only start-up and the
// frame loop use, and the plain globals that single options set. Header
// only, below the terrain, so every floor that reads it links without the
// game library.
// Written at start-up (settings, then the command line); main thread only.
#pragma once

#include <cstdint>

struct run_options_record {
  int32_t xres = 640;  // window size; follows the drawable while windowed
  int32_t yres = 480;
  int32_t fugly = 0;
  int32_t roost_frequency = 1000;  // 0..1000
  int32_t verbose = 0;             // 1 "--debug", 2 "--super-debug"
  int32_t practice = 0;
  int32_t texture_reduction = 0;   // top texture levels dropped, 0..10
  int32_t ground_mesh_index = 4;   // ground sub-mesh choice: 1x1 .. 16x16
  int32_t ground_texture_levels = 5;  // bit set: 1 High, 2 Mid, 4 Low, 8 ExtraLow
  int32_t ground_texture_size = 128;  // texels, 128 << choice index
  int32_t ground_texture_update_rate = 1;
  int32_t ground_mipmaps = 1;
  int32_t texture_compress = 1;  // 0 no, 1 marked textures, 2 always
  int32_t reflections = 1;
  int32_t anim_frame_pixel_limit = 262144;
  int32_t treadmark_limit = 131072;
  float detail = 0.02f;  // ground error threshold
  float max_detail_distance = 70.0f;
  float max_detail_distance_end = 75.0f;
  float lod_bias = 0.0f;   // feet taken off every model level's distance
  float lod_scale = 1.0f;  // model level distances are multiplied by it
};

inline run_options_record run_options;

// Values only start-up and the frame loop use.
struct start_options_record {
  int32_t nosound = 0;
  int32_t warp = 0;
  float lock_fps = 0.0f;  // above 0 fixes the offline frame step at 1/value s
  int32_t record_video = 0;
  const char *record_audio_file = nullptr;
  int32_t show_pause_banner = 1;
  int32_t show_hud = 1;
  int32_t gl_finish = 0;
  int32_t gl_major = 3, gl_minor = 1;
  int32_t gl_profile = 1;  // 0 compatibility, 1 core, 2 ES
  int32_t color_bits = 16;
  int32_t depth_bits = 16;
  float chase_center[3] = {0.0f, 2.52f, 0.52f};
};

inline start_options_record start_options;

// Racing lines are saved only while it is 1.
inline int32_t line_learning = 0;
inline int32_t rotate_lineup = 0;
inline int32_t editor_enabled = 0;
inline int32_t accurate_skip = 0;
inline int32_t print_orientation = 0;
// The on-screen displays; the config keys of the same names.
inline int32_t draw_fps = 0, draw_time = 0, draw_ping = 1, draw_speed = 0;
inline int32_t draw_render_stats = 0;
// Numbered backups of the ordinary demo recording kept ("demo_backups" in
// "@config"; the recorder uses only 0 to 100).
inline int32_t demo_backups = 0;
// Erosion rate in 1/1024 units: asked for on the command line, and the one
// in force, which an offline race set-up copies from the request (-1 = off).
inline int32_t requested_erode_rate = 0;
inline int32_t erode_rate = 0;
inline double fake_lag = 0.0;  // seconds added to every received datagram
inline int32_t fake_loss = 0;  // percent of received datagrams dropped
inline const char *server_password = nullptr;
// The server to contact ("--connect"), null offline.
inline const char *connect_host = nullptr;
// The demo file named on the command line, null when none.
inline const char *demo_file_arg = nullptr;
// Terrain drawn as lines (the console's toggleterrainwireframe flips it).
inline int32_t terrain_wireframe = 0;
// Error-driven refinement of the height-field mesh; "--disable-tmesh" clears it.
inline int32_t terrain_mesh_refine = 1;

// Every value of this header back to its start value (before the settings
// and the command line); for tests and repeated parses.
inline void run_options_reset() {
  run_options = run_options_record{};
  start_options = start_options_record{};
  line_learning = rotate_lineup = editor_enabled = accurate_skip = print_orientation = 0;
  draw_fps = draw_time = draw_speed = draw_render_stats = 0;
  draw_ping = 1;
  requested_erode_rate = erode_rate = 0;
  fake_lag = 0.0;
  fake_loss = 0;
  server_password = connect_host = demo_file_arg = nullptr;
  terrain_wireframe = 0;
  terrain_mesh_refine = 1;
}
