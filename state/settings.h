// The settings records of the graphics, view and network settings that
// start-up derives its run options from, with their labels, ranges and
// start values (for the graphics ones, the values of the "Compatibility"
// preset that start-up is in before "@config" is read). Each record is a
// widget record, so the menus edit them in place. Main thread only.
#pragma once

#include "state/widget_records.h"

#include <cstdint>

enum {
  SERVER_NAME_CAPACITY = 127,
  SERVER_HISTORY_COUNT = 16,
  SERVER_HISTORY_CHARS = 128,  // at most 127 characters and the terminator
};

extern widget_slider setting_ground_detail;
extern widget_choice setting_ground_mesh_dim;
extern widget_choice setting_ground_texture_levels;
extern widget_choice setting_ground_texture_dim_new;
extern widget_slider setting_ground_texture_update_rate;
extern widget_choice setting_ground_mipmaps;
extern widget_choice setting_texture_compress;
extern widget_slider setting_roost_density;
extern widget_slider setting_treadmark_limit;
extern widget_choice setting_reflections;
// "Terrain Rendering Method" and "Use Shader Programs": kept in the file
// and set by the graphics presets; nothing else reads them.
extern widget_choice setting_render_texture;
extern widget_choice setting_use_shader;
// "Enable Lens Flares".
extern widget_choice setting_lens_flare;
extern widget_slider setting_model_detail;
extern widget_slider setting_model_texture_detail;
extern widget_slider setting_fov;  // degrees, horizontal at 4:3
// "Terrain Sync Rate": 2^value changed height blocks uploaded per frame.
extern widget_slider setting_terrain_resync_rate;

// The graphics screen's view and sound settings: "hide_rider" (the
// first-person view leaves the rider out), "rigid_camera" (the chase view
// ignores the bike's motion), the first-person camera's height (0..1),
// downward angle (degrees) and gimbal (0..100; above 0.5 lags the pitch),
// the chase camera's height and distance (feet), and the effect levels
// "volume" (master) and "comp_volume" (the other riders and the script
// sounds), 0..10, that the engine-sound mix reads every frame.
extern widget_choice setting_hide_rider;
extern widget_choice setting_rigid_camera;
extern widget_slider setting_first_person_height;
extern widget_slider setting_first_person_angle;
extern widget_slider setting_first_person_gimbal;
extern widget_slider setting_third_person_height;
extern widget_slider setting_third_person_distance;
extern widget_slider setting_volume;
extern widget_slider setting_comp_volume;
// The time trial's "ghost_fade_distance" (feet; 0: no fading) and
// "time_trial_abort" (backing up restarts the attempt).
extern widget_slider setting_ghost_fade_distance;
extern widget_choice setting_time_trial_abort;

// The HUD's map size ("map_scale", 0.125 to 8) and the rider's setup
// options the HUD and the overlay read: "lean_indicator" (the lean arc)
// and "sticky_dab" (the dab control latches).
extern widget_slider setting_map_scale;
extern widget_choice setting_lean_indicator;
extern widget_choice setting_sticky_dab;

// The race the New Race screen (and the warp's automatic restart) starts:
// "Record Demo", "Robot Skill" (0 novice, 1 amateur, 2 expert), "Minutes"
// (0 = by laps) and "Laps".
extern widget_choice setting_record;
extern widget_choice setting_skill;
extern widget_slider setting_minutes;
extern widget_slider setting_laps;

// The window: entry 0 "Default Fullscreen", 1 "Windowed", then the display
// modes; start-up fills the list before "@config" is read.
extern widget_choice setting_video_mode;
enum { VIDEO_MODE_FULLSCREEN = 0, VIDEO_MODE_WINDOWED = 1 };

// "Track" of the New Race screen: its names are the track list's display
// names once the tracks are scanned (no entries before).
extern widget_choice setting_track;
// The folder "@config" named as the chosen track ("rabbithill" until then),
// an interned text.
extern const char *setting_track_folder;
// The folders of the Track choice's entries, at the same positions; set
// with its names by the track scan.
extern const char *const *setting_track_folders;

// The server to connect to, at most 127 characters.
extern widget_text setting_server_name;
// Server names last connected to, newest first; empty entries are "".
extern char server_history[SERVER_HISTORY_COUNT][SERVER_HISTORY_CHARS];
// Entry the multiplayer screen browses, -1 = not browsing.
extern int32_t server_history_position;

// The server address a fresh installation offers.
#define DEFAULT_SERVER_NAME "localhost:19800"

// Puts name at the top of the server-name history (the oldest entry drops
// out) and stops browsing; nothing when it is empty or already on top.
void server_history_push(const char *name);
