/*
 * Draws the flat text layers over the frame: results table, status lines, recent console messages
 * and a scrolling ticker of the running order with a lap box. Both drawing entry points set up the
 * same unlit, blended state and place text by moving the matrix origin, one unit per text line, so
 * each helper must leave the origin where the next expects it. The ticker has to be drawn before
 * the overlay in a frame, because it leaves a flag that makes the overlay start lower. Once
 * results are final, both read the stored results order instead of the live one.
 */
#include "game/overlay.h"

#include "bike/bike.h"
#include "bike/bike_laps.h"
#include "core/console.h"
#include "state/settings.h"
#include "game/screen_frame.h"
#include "game/frame_loop.h"
#include "game/net_hooks.h"
#include "state/game_state.h"
#include "game/race_results.h"
#include "state/run_options.h"
#include "render/gl.h"
#include "render/gl_queue.h"
#include "render/model.h"
#include "render/text.h"
#include "terrain/erode_queue.h"

#include <cmath>
#include <cstdio>
#include <cstring>

render_frame_stats render_stats;
// Highest value seen for each render statistic, indexed like the values and labels in
// overlay_status_lines. It rises only while those lines are switched on.
int32_t render_stats_max[6];

static const float GREY = 0.75f;

static void blend_on() {
  qzglEnable(GL_BLEND);
  qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// The bike of a row's slot, or null.
static bike_record *row_bike(const running_order_entry &row) {
  // A row's slot may be out of range or have no bike, so callers must handle null.
  return row.slot >= 0 && row.slot < MAX_SLOTS ? game_state.bikes[row.slot] : nullptr;
}


// "%d:%02d.%03d" of seconds.
static void time_text(char *buffer, size_t size, const char *pattern, double seconds) {
  // The pattern must take three ints: minutes, seconds, milliseconds. 83.5 seconds is 83500 ms,
  // giving 1, then 83 - 60 = 23, then 500.
  int ms = (int)(seconds * 1000);
  int minutes = ms / 60000;
  snprintf(buffer, size, pattern, minutes, ms / 1000 - 60 * minutes, ms % 1000);
}

// ---------------------------------------------------------------- results

int overlay_penalty_text(char *out, size_t size, const char *number, int32_t own_tic, int32_t row_tic,
                         int32_t laps_short) {
  // A penalty shows as a row tic later than the bike's own tic at its last checkpoint. Without
  // one, the function returns 0 and leaves the buffer untouched.
  if (!(own_tic < row_tic) || size == 0)
    return 0;
  // snprintf returns the length it wanted, not what fitted. Each append therefore checks n against
  // size first; without that, out + n could pass the end and size - n wrap to a huge number.
  int n = snprintf(out, size, "%3s penalized ", number ? number : "");
  if (laps_short > 0 && n > 0 && n < (int)size)
    n += snprintf(out + n, size - n, "%d %s ", laps_short, laps_short == 1 ? "lap" : "laps");
  if (n > 0 && n < (int)size)
    snprintf(out + n, size - n, "%.2f seconds for cutting track", (row_tic - own_tic) * tic_seconds);
  return 1;
}

static void draw_results(int32_t slot, const running_order_entry *order, int32_t count) {
  game_state_record &g = game_state;
  char text[256];
  qzglPushMatrix();
  qzglTranslatef(0.25f, -0.25f, 0);
  widget_fill_rect(0, 0, 0, 0.25f, 0, 1, 19, -0.5f);
  text_draw_centered_shadowed(1, 1, 1, 1, 0, 19, results_final ? "Final Results" : "Unofficial Results");
  // Headings are drawn at half size, so their column edges count in half units: "Gap" from 12.5 to
  // 23 covers 6.25 to 11.5 in the rows below. The later scale by 2 undoes this exactly.
  qzglScalef(0.5f, 0.5f, 0.5f);
  qzglTranslatef(0, -1, 0);
  static const struct {
    const char *title;
    float left, right;
  } heads[] = {{"Pos.", 0, 4}, {"No.", 4, 8}, {"Lap", 8, 12.5f}, {"Gap", 12.5f, 23}, {"Best Time", 23, 33},
               {"BLap", 33, 38}};
  for (const auto &h : heads)
    text_draw_centered_shadowed(1, 1, 1, 1, h.left, h.right, h.title);
  qzglScalef(2, 2, 2);
  qzglTranslatef(0, -1, 0);
  int shown = 0;
  for (int32_t i = 0; i < count; i++) {
    bike_record *bike = row_bike(order[i]);
    // Until the results are final only finished bikes are listed. The position still comes from
    // the index in the full order, while the striping counts the rows shown, so a skipped row does
    // not break the stripes.
    if (!results_final && !(bike && race_bike_finished(bike)))
      continue;
    if (++shown % 2 == 0)
      widget_fill_rect(1, 1, 1, 0.25f, 0, 1, 19, 0);
    float c = order[i].slot == slot ? 1 : GREY;
    snprintf(text, sizeof text, "%d", i + 1);
    text_draw_right_shadowed(c, c, c, 1, 1.5f, text);
    snprintf(text, sizeof text, "%3s", bike ? bike_number(bike) : "");
    text_draw_right_shadowed(c, c, c, 1, 4, text);
    snprintf(text, sizeof text, "L%d", race_laps_for(order[i].passed));
    text_draw_right_shadowed(c, c, c, 1, 6.25f, text);
    double gap = 0;
    // The first row is measured against the second, every other row against the one ahead. A
    // result of -250 shows as 250 tics in seconds, a positive one as 0, and a lone rider has a gap
    // of 0.
    if (count >= 2) {
      int32_t t = i == 0 ? race_time_gap_live(order, count, 0, 1) : race_time_gap_live(order, count, i, i - 1);
      gap = t <= 0 ? -t * tic_seconds : 0;
    }
    snprintf(text, sizeof text, "%7.3f", gap);
    text_draw_right_shadowed(c, c, c, 1, 11, text);
    race_log log = race_log_of(bike);
    // A best lap of 0 or less means there is no lap time to look up, so the row shows 0:00.000.
    int32_t best = results_best_lap(log);
    time_text(text, sizeof text, "%d:%02d.%03d", best > 0 ? race_log_lap_time(log, best) : 0);
    text_draw_right_shadowed(c, c, c, 1, 16.5f, text);
    snprintf(text, sizeof text, "(%d)", best);
    text_draw_right_shadowed(c, c, c, 1, 19, text);
    qzglTranslatef(0, -1, 0);
  }
  if (results_final) {
    // order[0] exists here because the caller draws the table only when the first row has a bike.
    time_text(text, sizeof text, "Total Race Time: %d:%02d.%03d", (order[0].tic - g.gate_drop_tic) * tic_seconds);
    text_draw_shadowed(GREY, GREY, GREY, 1, text);
    qzglTranslatef(0, -2, 0);
    qzglScalef(0.5f, 0.5f, 0.5f);
    for (int32_t i = 0; i < count; i++) {
      bike_record *bike = row_bike(order[i]);
      // The last checkpoint passed has index b - 1, so a bike that has passed none must be
      // skipped.
      int32_t b = bike ? race_checkpoints_passed(bike) : 0;
      if (b <= 0)
        continue;
      // Laps the bike completed minus laps its row credits: 5 against 4 reports one lap lost.
      int32_t d = race_laps_completed(bike) - race_laps_for(order[i].passed);
      if (!overlay_penalty_text(text, sizeof text, bike_number(bike), race_checkpoint_tick(bike, b - 1), order[i].tic,
                                d))
        continue;
      text_draw_shadowed(1, 0, 0, 1, text);
      qzglTranslatef(0, -1, 0);
    }
    qzglScalef(2, 2, 2);
    qzglTranslatef(0, -0.5f, 0);
  }
  qzglPopMatrix();
  // The pop returned to the starting origin. Moving 19.5 right puts the status lines beside the
  // table, which ends at 0.25 + 19.
  qzglTranslatef(19.5f, 0, 0);
}

// ---------------------------------------------------------------- status

static void raise_max(int k, int32_t v) {
  if (v > render_stats_max[k])
    render_stats_max[k] = v;
}

// With everything switched on this writes 12 lines, so OVERLAY_STATUS_MAX must be at least 12.
int overlay_status_lines(int32_t slot, char lines[OVERLAY_STATUS_MAX][OVERLAY_STATUS_CHARS]) {
  game_state_record &g = game_state;
  int n = 0;
  // Uses the longest frame step since the last call, so it shows the slowest frame rather than an
  // average: 0.0625 seconds gives 16. Both extremes restart below even when the line is off, so a
  // second call in the same frame would report 0.
  int fps = max_frame_step > 0 ? (int)(1 / max_frame_step) : 0;
  max_frame_step = 0;
  min_frame_step = 1;
  if (draw_fps)
    snprintf(lines[n++], OVERLAY_STATUS_CHARS, "FPS - %d", fps);
  if (draw_time) {
    // Before the gate drops the difference is negative and shown as zero. The last digit is
    // tenths, cut and not rounded: 456 ms shows 4.
    int32_t tics = g.current_tic - g.gate_drop_tic;
    int ms = (int)((tics > 0 ? tics : 0) * tic_seconds * 1000);
    int minutes = ms / 60000;
    snprintf(lines[n++], OVERLAY_STATUS_CHARS, "Time - %d:%02d.%d ", minutes, ms / 1000 - 60 * minutes,
             (ms % 1000) / 100);
  }
  if (draw_ping && net_socket_open() && own_slot >= 0 && own_slot < MAX_SLOTS) {
    int ping = (int)(slot_ping[own_slot] * tic_seconds * 1000);
    // Positive when the server's estimated tic is ahead of the local one.
    int offset = (int)((net_tic_estimate() - g.current_tic) * tic_seconds * 1000);
    snprintf(lines[n++], OVERLAY_STATUS_CHARS, "Ping - %dms (%dms offset)", ping, offset);
  }
  if (draw_speed && slot >= 0 && slot < MAX_SLOTS && g.bikes[slot]) {
    // The length of the full velocity vector, so climbing and falling count as speed too.
    const dReal *v = dBodyGetLinearVel(bike_frame_body(g.bikes[slot]));
    snprintf(lines[n++], OVERLAY_STATUS_CHARS, "Speed - %.2f",
             std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * 0.6818182);
  }
  if (draw_render_stats) {
    // values, labels and render_stats_max share one order; a new statistic has to be added at the
    // same place in each.
    const int32_t values[6] = {render_stats.ground_polygons, render_counters.polygons,    render_stats.billboards,
                               render_stats.decals,          render_stats.texture_changes, render_counters.program_changes};
    static const char *const labels[6] = {"Ground polygons", "Model polygons",  "Billboards",
                                          "Decals",          "Texture Changes", "Shader Changes"};
    for (int k = 0; k < 6; k++) {
      raise_max(k, values[k]);
      snprintf(lines[n++], OVERLAY_STATUS_CHARS, "%s - %d max=%d", labels[k], values[k], render_stats_max[k]);
    }
    snprintf(lines[n++], OVERLAY_STATUS_CHARS, "Erode buffered - %d", erode_queue.count);
  }
  if (setting_sticky_dab.index && dab_toggle)
    snprintf(lines[n++], OVERLAY_STATUS_CHARS, "Dabbing!");
  return n;
}

// Flat text over the frame: the unlit program, no depth test, no culling,
// blending on.
static void flat_text_state() {
  gl_use_program(GL_SLOT_UNLIT);
  qzglMatrixMode(GL_MODELVIEW);
  qzglDisable(GL_DEPTH_TEST);
  qzglDisable(GL_CULL_FACE);
  blend_on();
}

// Set by the lap list, taken by the overlay that follows it in the frame.
static int lap_list_drawn;

void overlay_draw(int32_t slot) {
  game_state_record &g = game_state;
  flat_text_state();
  menu_begin_lines(50);
  // The ticker runs along the top of a trackside view: 1.25 lines of 40.
  if (lap_list_drawn)
    qzglTranslatef(0, -(float)OVERLAY_TICKER_LINES, 0);
  // Cleared once used, so a later frame without the ticker starts its text at the top again.
  lap_list_drawn = 0;
  const running_order_entry *order = results_final ? results_order : g.running_order;
  int32_t count = g.running_count;
  bike_record *first = count > 0 ? row_bike(order[0]) : nullptr;
  // The table appears as soon as the leader has finished, and it moves the origin right for the
  // lines that follow.
  if (first && race_bike_finished(first))
    draw_results(slot, order, count);
  static char lines[OVERLAY_STATUS_MAX][OVERLAY_STATUS_CHARS];
  int n = overlay_status_lines(slot, lines);
  for (int i = 0; i < n; i++) {
    text_draw_shadowed(GREY, GREY, GREY, 1, lines[i]);
    qzglTranslatef(0, -1, 0);
  }
  int32_t visible = console_lines.visible_count;
  if (visible > console_message_limit())
    visible = console_message_limit();
  if (visible < 0)
    visible = 0;
  for (int32_t k = 0; k < visible; k++) {
    // Oldest message first in a ring buffer. The index can be negative and % keeps the sign, hence
    // the added count and second %: write_index 1 with 3 visible starts at -2, which becomes
    // CONSOLE_LINE_COUNT - 2. The last k lands just before write_index.
    int32_t e = ((console_lines.write_index - visible + k) % CONSOLE_LINE_COUNT + CONSOLE_LINE_COUNT) %
                CONSOLE_LINE_COUNT;
    text_draw_shadowed(GREY, GREY, GREY, 1, console_lines.lines[e]);
    qzglTranslatef(0, -1, 0);
  }
  menu_end();
  qzglDisable(GL_BLEND);
  qzglEnable(GL_CULL_FACE);
}

// ---------------------------------------------------------------- lap list

int overlay_lap_box_kind(int32_t h) {
  // h is the number of laps the leader has completed. With a final_lap of 5, 3 gives 0 (ordinary),
  // 4 gives 1 (last lap running) and 5 gives 2 (finished).
  if (h >= game_state.final_lap)
    return 2;
  return h + 1 == game_state.final_lap ? 1 : 0;
}

// A watching client's own bike stands aside at the gate: not a rider.
int32_t overlay_listed_rows(const running_order_entry **rows) {
  // Static so the returned pointer outlives the call; the next filtered call overwrites it.
  static running_order_entry listed[MAX_SLOTS];
  const game_state_record &g = game_state;
  const running_order_entry *all = results_final ? results_order : g.running_order;
  // Offline, or with a place on the grid, the order is passed through unfiltered and uncopied.
  // Otherwise rows of the local slot are left out.
  if (!net_socket_open() || grid_position != NO_SLOT) {
    *rows = all;
    return g.running_count;
  }
  int32_t n = 0;
  for (int32_t i = 0; i < g.running_count && i < MAX_SLOTS; i++) {
    int32_t slot = all[i].slot;
    if (slot >= 0 && slot < MAX_SLOTS && g.slot_status[slot] != SLOT_LOCAL)
      listed[n++] = all[i];
  }
  *rows = listed;
  return n;
}

// Must equal the sum of the moves in draw_entry: 3 + 3 + 0.5 + 15.
static const float ENTRY_WIDTH = 21.5f;

// Draws one ticker entry and leaves the origin exactly ENTRY_WIDTH further right at the same
// height, also for the blank entry. The caller's loop relies on this.
static void draw_entry(const running_order_entry *rows, int32_t count, int32_t k) {
  char text[64];
  widget_fill_rect(0, 0, 0, 1, 0, 2, ENTRY_WIDTH, -1);
  if (k >= count) {
    qzglTranslatef(ENTRY_WIDTH, 0, 0);
    return;  // the gap after the last row
  }
  const running_order_entry &row = rows[k];
  bike_record *bike = row_bike(row);
  snprintf(text, sizeof text, "%d", k + 1);
  text_draw_centered_shadowed(1, 1, 1, 1, 0, 3, text);
  qzglTranslatef(3, 0, 0);
  widget_fill_rect(1, 1, 1, 1, 0, 1, 3, 0);
  snprintf(text, sizeof text, "%3s", bike ? bike_number(bike) : "");
  text_draw_centered(0, 0, 0, 1, 0, 3, text);
  qzglTranslatef(3, 0, 0);
  widget_fill_rect(0, 0, 0, 1, 0, 1, 0.5f, 0);
  qzglTranslatef(0.5f, 0, 0);
  widget_fill_rect(1, 1, 1, 1, 0, 1, 15, 0);
  const char *name = row.slot >= 0 && row.slot < MAX_SLOTS ? rider_names[row.slot] : nullptr;
  if (name)
    text_draw(0, 0, 0, 1, name);
  qzglTranslatef(0, -1, 0);
  if (k > 0 && count > 1) {
    const running_order_entry &lead = rows[0];
    int32_t l = row.passed, m = lead.passed, o, t;
    // With equal checkpoint counts the row tics compare directly. Otherwise both are timed at the
    // last checkpoint they share: 7 passed against the leader's 9 uses index 6. A missing bike
    // gives -1, which fails the test below, so no gap is printed.
    if (l == m) {
      o = row.tic;
      t = lead.tic;
    } else {
      int32_t at = (l < m ? l : m) - 1;
      bike_record *lead_bike = row_bike(lead);
      o = bike ? race_checkpoint_tick(bike, at) : -1;
      t = lead_bike ? race_checkpoint_tick(lead_bike, at) : -1;
    }
    if (o > 0 && t > 0 && t < o) {
      snprintf(text, sizeof text, "%7.3f", (o - t) * tic_seconds);
      text_draw_shadowed(1, 1, 1, 1, text);
    }
  }
  qzglTranslatef(15, 1, 0);
}

void hud_draw_lap_list() {
  game_state_record &g = game_state;
  lap_list_drawn = 1;
  flat_text_state();
  const running_order_entry *rows;
  int32_t count = overlay_listed_rows(&rows);
  // The view is 40 lines high, so its width in the same units follows from the ratio of the view
  // tangents.
  float width = 40 * g.view_tan_x / g.view_tan_y;
  menu_begin_lines(40);
  double c = game_clock * 0.5;
  double whole = std::floor(c);
  // The ticker advances one entry per 2 units of game_clock. At c = 7.25 with 4 rows, 7 modulo 5
  // starts at entry 2, shifted left by a quarter of its width, 5.375. The extra index is the blank
  // gap, and it also keeps the divisor above zero with no rows.
  int32_t k = (int32_t)std::fmod(whole, (double)(count + 1));
  float x = (float)((whole - c) * ENTRY_WIDTH);
  qzglTranslatef(x, -0.25f, 0);
  // x follows the origin that draw_entry moves, so entries repeat until the right edge is covered.
  while (x <= width) {
    draw_entry(rows, count, k);
    k = (k + 1) % (count + 1);
    x += ENTRY_WIDTH;
  }
  menu_end();

  // A fresh block resets the origin, so the lap box is placed from the right edge and not from
  // where the ticker stopped.
  menu_begin_lines(40);
  qzglTranslatef(width - 5, -1.25f, 0);
  int32_t h = count > 0 ? race_laps_for(rows[0].passed) : 0;
  int kind = overlay_lap_box_kind(h);
  if (kind < 2) {
    if (kind == 1)
      widget_fill_rect(1, 1, 1, 1, 0, 1, 5, 0);
    else
      widget_fill_rect(0, 1, 0, 1, 0, 1, 5, 0);
    char text[32];
    // h counts completed laps, so the lap being ridden is h + 1; an empty list shows "Lap 1".
    snprintf(text, sizeof text, "Lap %d", h + 1);
    text_draw_centered(0, 0, 0, 1, 0, 5, text);
  } else {
    // A checkered flag: a white box with four black pieces, each 1.25 wide, alternating between
    // the upper and lower half.
    widget_fill_rect(1, 1, 1, 1, 0, 1, 5, 0);
    widget_fill_rect(0, 0, 0, 1, 0, 1, 1.25f, 0.5f);
    widget_fill_rect(0, 0, 0, 1, 1.25f, 0.5f, 2.5f, 0);
    widget_fill_rect(0, 0, 0, 1, 2.5f, 1, 3.75f, 0.5f);
    widget_fill_rect(0, 0, 0, 1, 3.75f, 0.5f, 5, 0);
  }
  menu_end();
  qzglDisable(GL_BLEND);
  qzglEnable(GL_CULL_FACE);
}
