// The text layers over the 3-D views: the overlay (the results table once
// riders finish, the optional status lines and the recent console
// messages) drawn after every rider, chase or trackside view, and the lap
// list (the scrolling ticker of the running order with the lap box) that
// the trackside cameras show. Both use the menus' line frame. Main thread
// only, GL context current.
#pragma once

#include <cstddef>
#include <cstdint>

// The most status lines the overlay draws: frame rate, time, ping, speed,
// seven render-statistics lines and the dab latch.
enum { OVERLAY_STATUS_MAX = 12, OVERLAY_STATUS_CHARS = 128 };
// Lines of the overlay's 50-line frame the lap list's ticker takes at the
// top (1.25 of its own 40 lines), and a quarter line of room below it.
constexpr float OVERLAY_TICKER_LINES = 1.25f * 50 / 40 + 0.25f;

// Render statistics of the last view, written by the scene from the
// terrain's counts while drawing; the model polygons and the shader
// changes come from the renderer's render_counters. The overlay shows them
// and keeps their maxima.
struct render_frame_stats {
  int32_t ground_polygons;
  int32_t billboards;
  int32_t decals;
  int32_t texture_changes;
};
extern render_frame_stats render_stats;
// The largest values shown so far (ground, model polygons, billboards,
// decals, texture changes, shader changes); kept for the whole run.
extern int32_t render_stats_max[6];

// The rows of the order the lap list shows (the results once final): every
// row offline or while this client races; a watching client leaves out its
// local riders. Their count; *rows points at the rows.
struct running_order_entry;
int32_t overlay_listed_rows(const running_order_entry **rows);
// The status lines for the viewed slot, in order, into lines; the count.
// Reading the frame rate resets the frame loop's step records (the
// longest to 0, the shortest to 1) whether or not it is shown.
int overlay_status_lines(int32_t slot, char lines[OVERLAY_STATUS_MAX][OVERLAY_STATUS_CHARS]);
// The red line of the final results for a row whose own last crossing
// (own_tic) is earlier than the row's tic, a cutting penalty having been
// added: "%3s penalized ", the laps taken away when laps_short > 0, and
// the seconds added. 0 (nothing written) for a row without a penalty.
int overlay_penalty_text(char *out, size_t size, const char *number, int32_t own_tic, int32_t row_tic,
                         int32_t laps_short);
// The lap box for the leader's completed laps h: 0 green ("Lap h+1"), 1
// white (the last lap), 2 chequered (the race is run).
int overlay_lap_box_kind(int32_t h);

// The overlay of the viewed slot. Over a frame that shows the lap list its
// lines start below the ticker (OVERLAY_TICKER_LINES of its 50 lines), not
// on top of it.
void overlay_draw(int32_t slot);
// The ticker of the running order (the top 1.25 lines of a 40-line frame)
// and the lap box; the next overlay_draw of the frame keeps clear of it.
void hud_draw_lap_list();
