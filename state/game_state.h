// The one record of global game state, and the plain globals beside it.
// It sits below the terrain: the terrain and bike code read a few of its
// fields (the physics world, the contact group, the race clock, the timing
// lists), the game and the front end the rest. Records that other folders
// own are held by pointer and only declared here. Main thread only; no
// lock.
#pragma once

#include "core/text.h"
#include "core/console_globals.h"

#include <ode/ode.h>

#include <cstdint>

struct terrain_record;
struct bike_record;
struct autopilot_line;
struct roost_type;
struct velk_context;

enum {
  MAX_SLOTS = 160,        // rider slots 0..159; 160 means no slot
  NO_SLOT = 160,
  MAX_CHECKPOINTS = 1024,
  MAX_LAP_ENTRIES = 2048,  // first-lap list, then the normal-lap list, in one array
  MAX_GATES = 160,
  ROOST_POOL_SIZE = 2000,
  TIMED_GATE_FLAG = 100000,  // a lap-list entry >= this is a timed checkpoint that starts no line section
};

// A timing line across the track (32 bytes).
struct checkpoint {
  float centre[3];
  float direction[3];  // direction of passage, not normalised
  float radius;        // half-width
  int32_t flags;       // 0 after loading; the scene marks gates where a rider lies
};

// One row of the running order (12 bytes).
struct running_order_entry {
  int32_t slot;
  int32_t passed;  // checkpoints passed
  int32_t tic;     // tic of the last one passed; 0 when none
};

// One flying dirt particle (a node of the pool of 2000).
struct roost_particle {
  float position[3];
  float velocity[3];
  int32_t billboard;  // index of its own billboard
  const roost_type *type;
  roost_particle *next;  // live or free list
};

// A camera-facing sprite (element of game_state.billboards): the first
// ROOST_POOL_SIZE belong to the dirt particles, then the flaggers, then
// the track's, the script's and the editor's.
struct billboard {
  float x, y, z;  // y: absolute height of the foot
  float size;     // height of the quad, feet
  float height;   // of the foot above the ground, as given
  float aspect;   // width / height
  int32_t sort_key;  // the scene's depth-sort scratch
  int32_t texture;   // 0: not drawn
  uint8_t color[4];  // r, g, b, a multiplied into the texture
};

// The pose the current view is drawn from: position and a row-major 3x3
// rotation whose columns are the camera's right, up and backward axes.
struct view_camera {
  float position[3];
  float rotation[9];
};

// The track's light, read from its "lighting" file at each track load
// (game/lighting.h): the unit direction toward the sun (the start value
// (1, 1, 1) stands until the first load scales it), the sun colour, the
// ambient light and the global ambient that lit models add, each channel
// 0 to 1; the near and far planes of the view in feet.
struct lighting_record {
  float sun_vector[3];
  float sun_color[3];
  float ambient[3];
  float global_ambient[3];
  float near_plane;
  float far_plane;
  int32_t dynamic_lighting;
};

struct game_state_record {
  dWorldID world;
  dJointGroupID contact_group;  // joints that live one world step
  terrain_record *terrain;      // the static terrain record; set at start-up
  char *track_folder;           // null while no track is loaded
  char *track_name;
  int32_t sky_textures[6];  // north, east, south, west, up, environment
  int32_t tach_texture;
  int32_t shifter_texture;
  int32_t window_width, window_height;
  int32_t mouse_x, mouse_y;
  float view_tan_x, view_tan_y;
  checkpoint checkpoints[MAX_CHECKPOINTS];
  int32_t checkpoint_count;
  // first_lap_length entries, then normal_lap_length entries directly after.
  int32_t lap_gates[MAX_LAP_ENTRIES];
  autopilot_line *line_sections;  // (first + normal sections) x 45 lines, or null
  int32_t *line_plans;            // three arrays of one entry per section
  int32_t line_serial;
  int32_t first_lap_length;
  int32_t normal_lap_length;
  int32_t first_lap_sections;
  int32_t normal_lap_sections;
  float gate_positions[MAX_GATES][3];
  float gate_angles[MAX_GATES];
  float gate_raise[MAX_GATES];
  float gate_fall_speed[MAX_GATES];
  int32_t gate_statues[MAX_GATES];
  int32_t gate_count;
  int32_t current_tic;
  int32_t start_sequence_tic;
  int32_t gate_drop_tic;
  int32_t playback_delay;
  int32_t race_tics;  // time limit in tics; 0 = laps only
  int32_t race_laps;
  int32_t halfway_lap;
  int32_t final_lap;
  bike_record *bikes[MAX_SLOTS];
  int32_t slot_status[MAX_SLOTS];  // 0 local, 1 replayed or remote, 2 computer
  running_order_entry running_order[MAX_SLOTS];
  int32_t running_count;
  roost_particle roost_pool[ROOST_POOL_SIZE];
  roost_particle *roost_live;
  roost_particle *roost_free;
  growable_array billboard_keys;
  growable_array billboards;
  growable_array statues;
  int32_t first_script_statue;
  int32_t first_script_billboard;
  view_camera camera;
  float camera_velocity[3];  // of the listener, units per second
  uint8_t track_hash[20];
};

// Slot statuses.
enum { SLOT_LOCAL = 0, SLOT_REPLAYED = 1, SLOT_COMPUTER = 2 };

inline game_state_record game_state;
inline lighting_record lighting = {{1, 1, 1}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}, 0.25f, 5000, 0};

// Seconds per tic; a duration of s seconds is s / tic_seconds tics.
inline constexpr double tic_seconds = 0.0078125;
inline const char *rider_names[MAX_SLOTS];
inline int32_t viewed_slot;
inline int32_t menu_screen = -1;  // -1 = no menu open
inline int32_t quit_requested;
inline velk_context *game_window;
inline int32_t title_texture;
inline int32_t pitboard_texture;
// Tics a crashed rider stays down, by crash count (0..15, larger use 15).
inline int32_t knockout_delays[16];
inline int32_t menu_keys[13];
// Positions in menu_keys, in the order of their names "up" .. "close".
enum {
  MENU_KEY_UP,
  MENU_KEY_DOWN,
  MENU_KEY_LEFT,
  MENU_KEY_RIGHT,
  MENU_KEY_ENTER,
  MENU_KEY_KEYPAD_ENTER,
  MENU_KEY_ESC,
  MENU_KEY_PAUSE,
  MENU_KEY_CURSOR_LEFT,
  MENU_KEY_CURSOR_RIGHT,
  MENU_KEY_PAGE_UP,
  MENU_KEY_PAGE_DOWN,
  MENU_KEY_CLOSE,
};
// The highlighted item of the open menu, and the menu keys' block for the
// rest of a frame in which the menu screen changed.
inline int32_t menu_selection;
inline int32_t menu_input_blocked;
// 1 while the stock part shapes match an accepted digest; a server is not
// contacted while it is 0.
inline int32_t stock_shapes_ok = 1;
// The multiplayer client's side of the race, which its connection sets
// (offline they stay as they are here): the own rider's slot, the starting
// position (NO_SLOT: only watching) and the test whether a remote slot's
// rider takes part in the race (null: every one does).
inline int32_t own_slot = NO_SLOT;
inline int32_t grid_position = NO_SLOT;
inline int (*net_rider_active_hook)(int32_t slot);

// The viewed rider's suspension over the last 1024 tics, sampled by the
// race tic and drawn by the HUD while suspension_graph_on is set (the
// console's "togglegraph"). Positions are fractions of travel.
enum {
  SUSPENSION_SAMPLES = 1024,
  SUSPENSION_FORK_POSITION = 0,
  SUSPENSION_FORK_SPEED,
  SUSPENSION_FORK_TRACE,
  SUSPENSION_SHOCK_POSITION,
  SUSPENSION_SHOCK_SPEED,
  SUSPENSION_SHOCK_TRACE,
  SUSPENSION_TRACES,
};
struct suspension_graph_record {
  float traces[SUSPENSION_TRACES][SUSPENSION_SAMPLES];
  int32_t write_position;  // next sample; SUSPENSION_SAMPLES before the first
};
inline suspension_graph_record suspension_graph = {{}, SUSPENSION_SAMPLES};
inline int32_t suspension_graph_on;
// The latched dab of the sticky-dab setup option (flipped by the input
// dispatch); the overlay says "Dabbing!" while it is set.
inline int32_t dab_toggle;

// The two parts of the lap list: the first-lap entries, then directly the
// normal-lap entries.
inline int32_t *first_lap_gates() { return game_state.lap_gates; }
inline int32_t *normal_lap_gates() { return game_state.lap_gates + game_state.first_lap_length; }

// No bike in any slot, every slot replayed (nothing driven or simulated
// here), an empty running order: the state between races.
inline void game_slots_reset() {
  for (int32_t i = 0; i < MAX_SLOTS; i++) {
    game_state.bikes[i] = nullptr;
    game_state.slot_status[i] = SLOT_REPLAYED;
  }
  game_state.running_count = 0;
}

// Lap-list entry of a rider who has passed p checkpoints: the first-lap
// list, then the normal-lap list over and over. -1 without timing.
inline int32_t lap_list_entry(int32_t p) {
  const game_state_record &g = game_state;
  if (p < 0)
    return -1;
  if (p < g.first_lap_length)
    return g.lap_gates[p];
  if (g.normal_lap_length <= 0)
    return -1;
  return g.lap_gates[g.first_lap_length + (p - g.first_lap_length) % g.normal_lap_length];
}
