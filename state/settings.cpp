/*
 * Defines the start values, steps and ranges of the graphics, view, sound, race and window
 * settings, and keeps the list of recently used servers. Two small builders fill in the records,
 * which other code then reads and edits directly. A choice stores just an index, so the order of
 * its name table fixes what a stored number means. The track and video mode lists start empty and
 * are filled later. The server history is one fixed array, newest first, changed here by
 * server_history_push.
 */
#include "state/settings.h"

#include "core/text.h"

#include <cstring>

static const widget_rect no_rect = {-1, -1, -1, -1};

static const char *const no_yes[] = {"No", "Yes"};
// Index n stands for 2^n per side, so index 4 is 16x16. Reordering the names would change what a
// stored index selects.
static const char *const mesh_dims[] = {"1x1", "2x2", "4x4", "8x8", "16x16"};
// A 4-bit set: 1 High, 2 Mid, 4 Low, 8 ExtraLow.
static const char *const texture_levels[] = {
    "None",         "High",              "Mid",              "Mid+High",
    "Low",          "Low+High",          "Low+Mid",          "Low+Mid+High",
    "ExtraLow",     "ExtraLow+High",     "ExtraLow+Mid",     "ExtraLow+Mid+High",
    "ExtraLow+Low", "ExtraLow+Low+High", "ExtraLow+Low+Mid", "ExtraLow+Low+Mid+High"};
// Index n stands for 128 << n texels, so index 3 gives 128 << 3 = 1024.
static const char *const texture_dims[] = {"128x128", "256x256", "512x512", "1024x1024", "2048x2048", "4096x4096"};
static const char *const compress_modes[] = {"No", "Yes", "Always"};
static const char *const render_methods[] = {"Software", "Hardware/Copy", "Hardware/Direct", "Shaders/Copy",
                                              "Shaders/Direct"};

// The four numbers are value, step, min, max, in that order. All are doubles, so swapped arguments
// still compile, and the start value is not checked against the range.
static widget_slider slider(const char *label, double value, double step, double min, double max) {
  return {label, value, step, min, max, no_rect, 0, 0};
}

// The record keeps the names pointer, so the table must outlive it. count is passed by hand and
// must match the table's length.
static widget_choice choice(const char *label, const char *const *names, int32_t count, int32_t index) {
  return {label, names, count, index, no_rect};
}

widget_slider setting_ground_detail = slider("Ground Geometric Detail", 70, 1, 0, 100);
widget_choice setting_ground_mesh_dim = choice("Ground Sub-Mesh Resolution", mesh_dims, 5, 4);
// The index is the bit set itself: 5 = 4 + 1 selects "Low+High". The count of 16 covers each
// combination of the four bits.
widget_choice setting_ground_texture_levels = choice("Ground Texture Levels", texture_levels, 16, 5);
widget_choice setting_ground_texture_dim_new = choice("Ground Texture Resolution", texture_dims, 6, 3);
widget_slider setting_ground_texture_update_rate = slider("Ground Texture Update Rate", 1, 1, 1, 16);
widget_choice setting_ground_mipmaps = choice("Enable Ground Mipmaps", no_yes, 2, 1);
widget_choice setting_texture_compress = choice("Compress Textures", compress_modes, 3, 0);
widget_slider setting_roost_density = slider("Roost Density", 1000, 10, 0, 1000);
widget_slider setting_treadmark_limit = slider("Treadmark Limit", 100000, 1000, 0, 10000000);
widget_choice setting_reflections = choice("Enable Reflections", no_yes, 2, 1);
widget_choice setting_render_texture = choice("Terrain Rendering Method", render_methods, 5, 0);
widget_choice setting_use_shader = choice("Use Shader Programs", no_yes, 2, 1);
widget_choice setting_lens_flare = choice("Enable Lens Flares", no_yes, 2, 1);
widget_slider setting_model_detail = slider("Model Geometric Detail", 50, 1, 0, 100);
widget_slider setting_model_texture_detail = slider("Model Texture Detail", 9, 1, 0, 10);
widget_slider setting_fov = slider("Field Of View", 110, 1, 10, 170);
// The value is an exponent: 0 means 1 block per frame, 10 means 1024.
widget_slider setting_terrain_resync_rate = slider("Terrain Sync Rate", 0, 1, 0, 10);

// The view and sound settings of the graphics screen, and the time trial's.
widget_choice setting_hide_rider = choice("Hide 1st Person Rider", no_yes, 2, 0);
widget_choice setting_rigid_camera = choice("Rigid 3rd person camera", no_yes, 2, 0);
// The step is 1/32, exact in binary, so 32 steps lead from 0 to exactly 1.
widget_slider setting_first_person_height = slider("1st Person Height", 0, 0.03125, 0, 1);
widget_slider setting_first_person_angle = slider("1st Person Angle", 0, 1, 0, 40);
widget_slider setting_first_person_gimbal = slider("1st Person Gimbal", 0, 1, 0, 100);
widget_slider setting_third_person_height = slider("3rd Person Height", 5, 1, 0, 20);
widget_slider setting_third_person_distance = slider("3rd Person Distance", 10, 1, 5, 40);
widget_slider setting_volume = slider("Volume", 10, 1, 0, 10);
widget_slider setting_comp_volume = slider("Competitor Volume", 8, 1, 0, 10);
widget_slider setting_ghost_fade_distance = slider("Ghost Fade Distance", 10, 1, 0, 40);
widget_choice setting_time_trial_abort = choice("Backing Up Aborts Attempt", no_yes, 2, 1);

widget_slider setting_map_scale = slider("Map Scale", 1, 0.125, 0.125, 8);
widget_choice setting_lean_indicator = choice("Lean Indicator", no_yes, 2, 1);
widget_choice setting_sticky_dab = choice("Sticky Sit/Dab", no_yes, 2, 0);

static const char *const skills[] = {"Novice", "Amateur", "Expert"};
widget_choice setting_record = choice("Record Demo", no_yes, 2, 0);
widget_choice setting_skill = choice("Robot Skill", skills, 3, 0);
// With 0 minutes the race runs by laps, so the start values give a race of 5 laps.
widget_slider setting_minutes = slider("Minutes", 0, 1, 0, 60);
widget_slider setting_laps = slider("Laps", 5, 1, 0, 50);

// With no names and a count of 0, index 0 does not yet refer to an entry; check count before
// looking up a name.
widget_choice setting_video_mode = choice("Video Mode", nullptr, 0, VIDEO_MODE_FULLSCREEN);
widget_choice setting_track = choice("Track", nullptr, 0, 0);
const char *setting_track_folder = "rabbithill";
const char *const *setting_track_folders;

static char server_name_buffer[SERVER_NAME_CAPACITY + 1] = DEFAULT_SERVER_NAME;
widget_text setting_server_name = {"Server", SERVER_NAME_CAPACITY, server_name_buffer, 0, 1, no_rect};
// Static storage starts zeroed, so the entries begin as "" and the first push can compare against
// entry 0.
char server_history[SERVER_HISTORY_COUNT][SERVER_HISTORY_CHARS];
int32_t server_history_position = -1;

// Just the newest entry is checked for a repeat: with A, B stored, pushing B gives B, A, B. name
// must point outside server_history, because the slots shift before it is read.
void server_history_push(const char *name) {
  if (!name[0] || !strcmp(name, server_history[0]))
    return;
  // Source and destination overlap, hence memmove. It shifts 15 entries of 128 bytes down one
  // place, which overwrites the last one and frees entry 0.
  memmove(server_history[1], server_history[0], sizeof server_history[0] * (SERVER_HISTORY_COUNT - 1));
  string_format(server_history[0], sizeof server_history[0], "%s", name);
  server_history_position = -1;
}
