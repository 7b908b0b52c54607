// The HUD: the 2-D layer over the rider views for the viewed slot (the
// suspension graphs, the tachometer with its needle, the shifter picture,
// the pit board with position, lap, gap and lap times, the line naming
// riders closing in from a lap ahead, a replayed rider's name, the lean
// arc, the track map with every rider and the race title of the first
// seconds), and the small immediate-mode helpers the HUD, the scene and
// the menus share. Everything is drawn in camera space on the plane
// z = -1 with identity model-view, where (+-view_tan_x, +-view_tan_y) are
// the window edges; sizes are multiples of view_tan_y so the HUD follows
// the window height. Main thread only, GL context current.
#pragma once

#include "game/race_rules.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- layout
// The frames of the HUD's elements, in view_tan_y units: each element
// translates to a window corner and scales by view_tan_y times its factor.
inline constexpr double HUD_TACH_SCALE = 0.23340251273656992;     // tachometer, shifter, graphs
inline constexpr double HUD_PITBOARD_SCALE = 0.6227179039811686;  // pit board, bottom left
inline constexpr double HUD_MAP_SCALE = 0.46680502547313985;      // the map at map_scale 1, top right
inline constexpr double HUD_LEAN_SCALE = 0.9336100509462797;      // lean arc, screen centre

// ---------------------------------------------------------------- helpers

// One vertex of the immediate-mode batch at (x, y, 0), (x, y, -1) or
// (x, y, z) with the current colour and texture coordinate; a full batch
// is flushed first.
void hud_vertex2(float x, float y);
void hud_vertex2_back(float x, float y);
void hud_vertex3(float x, float y, float z);
// A band between radius 0.5 (inner colour) and 1 (outer colour) from
// angle a to angle b (radians from +y toward +x), as a quad strip of
// (int)(|a - b| x 31/pi) + 2 vertex pairs. Colours are RGBA.
void hud_draw_arc(float a, float b, const float inner[4], const float outer[4]);
// The outline of the square -1..1 and its horizontal centre line.
void hud_draw_box();
// The texture over (x0, y0)..(x1, y1) with the unlit program and blending
// off (texture row 0 at y0); texture 0 bound afterwards.
void hud_draw_textured_quad(uint32_t texture, float x0, float y0, float x1, float y1);

// ---------------------------------------------------------------- values
// The pieces of the HUD that follow from the race alone, for its drawing
// and for tests.

// Degrees the needle turns clockwise from straight up at rpm: -135 at 0,
// 0 at 8000, +135 at 16000; not clamped.
float hud_needle_degrees(float rpm);
// Texture coordinates (s0, t0) of the shifter cell of a gear index: cell
// (gear mod 3, (gear / 3) mod 3) of the picture's 3 x 3 grid, row 0 on top.
void hud_shifter_cell(int32_t gear, float *s0, float *t0);
// " %d:%02d.%d" of a time: minutes, seconds, tenths of (int)(seconds x 1000)
// ms, after the label ("Last - ", "Best - ").
void hud_lap_time_text(char *buffer, size_t size, const char *label, float seconds);
// The pit board's lap-time lines of a rider's log outside a time trial:
// the last lap (only from lap 2 on) and the best of laps 2 onward (lap 1
// never counts); an empty text for a line not shown.
void hud_lap_lines(const race_log &log, char *last, char *best, size_t size);
// The closing-riders rule for a rider who has passed c checkpoints against
// a row ahead that has passed o: the index of this rider's latest crossing
// at the same place of the lap as the row's last one, o - 1 - N (k + 1)
// with k = (o - c - 1) / N (negative when that place is not passed yet);
// -1 unless c >= first-lap length, c < o and a normal lap exists.
int32_t hud_closing_index(int32_t c, int32_t o);
// With t this rider's tic at that index, u the row's last crossing tic and
// own this rider's last crossing tic: 1 with *gap = (u - t) seconds when
// t >= 0, u >= t, (own - t) is at most 15 s and 0 < gap <= 3 s.
int hud_closing_gap(int32_t t, int32_t u, int32_t own, float *gap);
// The closing-riders line of a slot (" %.5s (%.1f) " per rider named),
// empty when none; the length.
int hud_closing_line(int32_t slot, char *buffer, size_t size);
// The race title's alpha at t seconds of race time: 1 up to 2 s, fading
// to 0 at 3 s.
float hud_title_alpha(double t);

// ---------------------------------------------------------------- drawing

// The HUD of the slot: steps 1 to 7 (graphs to lean arc) only when the
// slot has a bike, then the map (when the track has one) and the title.
void hud_draw(int32_t slot);
// The pit-board panel of the slot and the closing-riders line.
void hud_draw_race_info(int32_t slot);
// A replayed or remote rider's name, one line above the window's bottom;
// nothing for other slots or without a name.
void hud_rider_text(int32_t slot);
// A white, shadowed text centred across the window on line `line` (0 the
// top) of a 30-line layout: the rider name above and the frame loop's
// banners.
void hud_banner_line(const char *text, int line);
