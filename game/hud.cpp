/*
 * Draws the race HUD as flat layers over a finished view: dials, pit board, lean arc, track map
 * and the opening title. hud_draw is the entry point; it sets the shared GL state once and then
 * calls one drawing function per layer. Each layer opens its own frame with begin_frame on the
 * plane z = -1, nests moves and scales inside it, and must pop the matrix again before the next
 * layer starts. Race facts come from game_state and the bikes and are only read here. The small
 * value functions (needle angle, lap text, closing gaps, title fade) hold the arithmetic apart
 * from the drawing.
 */
#include "game/hud.h"

#include "bike/bike.h"
#include "bike/bike_laps.h"
#include "bike/bike_step.h"
#include "state/settings.h"
#include "game/screen_frame.h"
#include "state/game_state.h"
#include "game/race_results.h"
#include "game/series.h"
#include "game/track_load.h"
#include "render/gl.h"
#include "render/gl_queue.h"
#include "render/imm.h"
#include "render/text.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------- helpers

void hud_vertex3(float x, float y, float z) {
  // Makes room before the vertex is added: a batch already holding IMM_MAX_VERTICES, counting
  // finished and still open primitives, is flushed first. Shapes here emit vertices through this
  // function so that they need no size check of their own.
  if (imm_batch.vertex_total + imm_batch.vertex_count >= IMM_MAX_VERTICES)
    imm_flush();
  imm_vertex3(x, y, z);
}

void hud_vertex2(float x, float y) { hud_vertex3(x, y, 0); }
void hud_vertex2_back(float x, float y) { hud_vertex3(x, y, -1); }

// A ring sector between radius 0.5 and 1 from angle a to b, in radians clockwise from straight up,
// since x takes the sine and y the cosine. The two colours are blended across the ring by the
// vertices.
void hud_draw_arc(float a, float b, const float inner[4], const float outer[4]) {
  // About 32 segments to a half turn: a quarter turn gives n = 15, hence 16 segments and 17 vertex
  // pairs. With a equal to b, n is 0 and the divisor n + 1 still holds, leaving one segment
  // without area.
  int n = (int)(std::fabs(a - b) * 31 / M_PI);
  imm_begin(GL_QUAD_STRIP);
  for (int i = 0; i <= n + 1; i++) {
    float angle = a + i * (b - a) / (n + 1);
    float s = std::sin(angle), c = std::cos(angle);
    imm_color(inner[0], inner[1], inner[2], inner[3]);
    hud_vertex2(0.5f * s, 0.5f * c);
    imm_color(outer[0], outer[1], outer[2], outer[3]);
    hud_vertex2(s, c);
  }
  imm_end();
}

void hud_draw_box() {
  imm_begin(GL_LINES);
  static const float corners[5][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
  for (int i = 0; i < 4; i++) {
    hud_vertex2(corners[i][0], corners[i][1]);
    hud_vertex2(corners[i + 1][0], corners[i + 1][1]);
  }
  // The zero line across the middle; graph traces are clamped to the same -1..1 square.
  hud_vertex2(1, 0);
  hud_vertex2(-1, 0);
  imm_end();
}

// Opaque, with texture row 0 at y0. On return blending is off and no texture is bound, so a caller
// that goes on drawing must bind its own.
void hud_draw_textured_quad(uint32_t texture, float x0, float y0, float x1, float y1) {
  gl_use_program(GL_SLOT_UNLIT);
  qzglDisable(GL_BLEND);
  qzglBindTexture(GL_TEXTURE_2D, texture);
  imm_begin(GL_QUADS);
  imm_color(1, 1, 1, 1);
  imm_texcoord(0, 0);
  hud_vertex2(x0, y0);
  imm_texcoord(0, 1);
  hud_vertex2(x0, y1);
  imm_texcoord(1, 1);
  hud_vertex2(x1, y1);
  imm_texcoord(1, 0);
  hud_vertex2(x1, y0);
  imm_end();
  qzglBindTexture(GL_TEXTURE_2D, 0);
}

// ---------------------------------------------------------------- values

float hud_needle_degrees(float rpm) { return (rpm * 0.000046875f - 0.375f) * 360.0f; }

// Texture corner of the gear's cell in a 3 x 3 grid filled row by row: gear 5 gives column 2, row
// 1, so (2/3, 1/3). Gear 9 wraps round to the first cell.
void hud_shifter_cell(int32_t gear, float *s0, float *t0) {
  // Negative gears do not exist; keep the cell inside the grid anyway.
  int32_t g = gear < 0 ? 0 : gear;
  *s0 = (float)(g % 3) / 3.0f;
  *t0 = (float)((g / 3) % 3) / 3.0f;
}

void hud_lap_time_text(char *buffer, size_t size, const char *label, float seconds) {
  // Whole milliseconds first, so tenths are cut off and never round a second up: 83.5 s becomes
  // 83500 ms, 1 minute, 23 s and 5 tenths, printed "1:23.5".
  int ms = (int)(seconds * 1000);
  int minutes = ms / 60000;
  snprintf(buffer, size, "%s%d:%02d.%d", label, minutes, ms / 1000 - 60 * minutes, (ms % 1000) / 100);
}

void hud_lap_lines(const race_log &log, char *last, char *best, size_t size) {
  last[0] = best[0] = 0;
  int32_t n = race_laps_for(log.passed);
  // The first lap is not shown as "Last"; the line starts with the second finished lap. A time of
  // 0 stands for none and leaves its text empty, which the caller takes as no line.
  float last_time = n > 1 ? race_log_lap_time(log, n) : 0;
  int32_t b = results_best_lap(log);
  float best_time = b > 0 ? race_log_lap_time(log, b) : 0;
  if (last_time > 0) {
    hud_lap_time_text(last, size, "Last - ", last_time);
    strncat(last, " ", size - strlen(last) - 1);
  }
  if (best_time > 0)
    hud_lap_time_text(best, size, "Best - ", best_time);
}

// For a rider with c checkpoints passed and one ahead with o, finds the index of the leading
// rider's latest checkpoint as this rider last passed it, whole laps taken off. -1 when this rider
// is still on the first lap or is not behind.
int32_t hud_closing_index(int32_t c, int32_t o) {
  int32_t first = game_state.first_lap_length, normal = game_state.normal_lap_length;
  if (normal <= 0 || c < first || c >= o)
    return -1;
  // The result always falls in c - normal .. c - 1, a checkpoint this rider has already passed.
  // With normal = 8, c = 20 and o = 23, k is 0 and the index 14; with o = 30, k is 1 and the index
  // 13.
  int32_t k = (o - c - 1) / normal;
  return o - 1 - normal * (k + 1);
}

// Seconds by which the rider ahead in the order (at tic u) trails this one (at tic t) past the
// same checkpoint. Only gaps above 0 and up to 3 s count, and only if this rider's pass is at most
// 15 s older than its latest checkpoint. At 128 tics a second, u - t = 192 gives 1.5.
int hud_closing_gap(int32_t t, int32_t u, int32_t own, float *gap) {
  if (t < 0 || u < t || (own - t) * tic_seconds > 15)
    return 0;
  float g = (float)((u - t) * tic_seconds);
  if (!(g > 0 && g <= 3))
    return 0;
  *gap = g;
  return 1;
}


// The slot's row in the running order; the count when it has none.
static int32_t order_row(int32_t slot) {
  const game_state_record &g = game_state;
  for (int32_t i = 0; i < g.running_count; i++)
    if (g.running_order[i].slot == slot)
      return i;
  return g.running_count;
}

// Lists riders who are ahead in the order yet close behind on the track, about to lap this one, in
// running order. Returns the text's length; the buffer is a valid empty string whenever the result
// is 0.
int hud_closing_line(int32_t slot, char *buffer, size_t size) {
  const game_state_record &g = game_state;
  buffer[0] = 0;
  int32_t row = order_row(slot);
  if (slot < 0 || slot >= MAX_SLOTS || !g.bikes[slot] || row >= g.running_count || row == 0 || g.running_count < 2)
    return 0;
  const bike_record *me = g.bikes[slot];
  // The rider's own tic comes from the running order, the same source as the tics of those ahead,
  // so the two can be compared.
  int32_t c = race_checkpoints_passed(me), own = g.running_order[row].tic;
  size_t length = 0;
  for (int32_t j = 0; j < row; j++) {
    const running_order_entry &ahead = g.running_order[j];
    int32_t index = hud_closing_index(c, ahead.passed);
    if (index < 0)
      continue;
    float gap;
    if (!hud_closing_gap(race_checkpoint_tick(me, index), ahead.tic, own, &gap))
      continue;
    const bike_record *other = ahead.slot >= 0 && ahead.slot < MAX_SLOTS ? g.bikes[ahead.slot] : nullptr;
    char part[64];
    int n = snprintf(part, sizeof part, " %.5s (%.1f) ", other ? bike_number(other) : "", gap);
    // Strictly below size, so that the n + 1 bytes copied next, terminator included, fit. An entry
    // that does not fit ends the list whole instead of being cut.
    if (n < 0 || length + n >= 1023 || length + n >= size)
      break;
    memcpy(buffer + length, part, (size_t)n + 1);
    length += n;
  }
  return (int)length;
}

// Opaque for the first 2 s, then a linear fade to 0 at 3 s: t = 2.25 gives 0.75.
float hud_title_alpha(double t) {
  double c = 3 - t;
  return (float)(c < 0 ? 0 : c > 1 ? 1 : c);
}

// ---------------------------------------------------------------- frames

// Push, identity, the corner at (x, y) on the plane z = -1, and a uniform
// scale of view_tan_y x factor.
static void begin_frame(float x, float y, double factor) {
  qzglPushMatrix();
  qzglLoadIdentity();
  qzglTranslatef(x, y, -1);
  // Scaling by view_tan_y makes sizes a share of half the view's height, so layers keep their
  // proportions at any field of view or window shape.
  float s = (float)(game_state.view_tan_y * factor);
  qzglScalef(s, s, s);
}

static void blend_on() {
  qzglEnable(GL_BLEND);
  qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Plain shapes use the same program as textured ones; with a white texture bound only their vertex
// colour shows.
static void white_texture() { qzglBindTexture(GL_TEXTURE_2D, gl_white_texture); }

static float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// One trace of the graph as a strip, oldest sample first; with colour_trace
// every vertex takes (m, 1 - m, 0) from that trace, else white.
static void graph_strip(const float *trace, float factor, const float *colour_trace) {
  int32_t start = suspension_graph.write_position;
  if (start < 0 || start >= SUSPENSION_SAMPLES)
    return;  // nothing sampled yet
  imm_begin(GL_LINE_STRIP);
  imm_color(1, 1, 1, 1);
  for (int i = 0; i < SUSPENSION_SAMPLES; i++) {
    // write_position is the oldest entry of the ring, so reading on from it and wrapping at the
    // end runs left to right in time.
    int k = (start + i) % SUSPENSION_SAMPLES;
    if (colour_trace) {
      float m = colour_trace[k];
      imm_color(m, 1 - m, 0, 1);
    }
    hud_vertex2(2.0f * i / (float)SUSPENSION_SAMPLES - 1, clampf(factor * trace[k], -1, 1));
  }
  imm_end();
}

static void draw_graphs() {
  const float(*t)[SUSPENSION_SAMPLES] = suspension_graph.traces;
  game_state_record &g = game_state;
  blend_on();
  white_texture();
  begin_frame(g.view_tan_x, -g.view_tan_y, HUD_TACH_SCALE);
  // The origin is the lower right corner and the tachometer covers the 2 units next to it; the
  // shock box is centred 4 units left and the fork box 3 further.
  qzglTranslatef(-4, 1, 0);
  imm_color(1, 1, 1, 1);
  hud_draw_box();
  graph_strip(t[SUSPENSION_SHOCK_POSITION], 1, nullptr);
  graph_strip(t[SUSPENSION_SHOCK_SPEED], -1, t[SUSPENSION_SHOCK_TRACE]);
  qzglTranslatef(-3, 0, 0);
  imm_color(1, 1, 1, 1);
  hud_draw_box();
  graph_strip(t[SUSPENSION_FORK_POSITION], 1, nullptr);
  graph_strip(t[SUSPENSION_FORK_SPEED], -0.25f, t[SUSPENSION_FORK_TRACE]);
  qzglDisable(GL_BLEND);
  // From the fork box's centre to its upper right corner, where the labels start, in units of 1/12
  // of a box unit.
  qzglTranslatef(1, 1, 0);
  qzglScalef(1.0f / 12, 1.0f / 12, 1.0f / 12);
  // The moves add up from label to label. After three steps of -2, the fourth entry's 36 / 12 = 3
  // units lead to the shock box and its +4 back to the height of the first label. The green and
  // red match the ends of the colour blend in graph_strip.
  static const struct {
    float dx, dy;
    float rgb[3];
    const char *text;
  } labels[] = {
      {0, -2, {1, 1, 1}, " Fork Position"},       {0, -2, {0, 1, 0}, " Fork Speed (High)"},
      {0, -2, {1, 0, 0}, " Fork Speed (Low)"},    {36, 4, {1, 1, 1}, " Swingarm Position"},
      {0, -2, {0, 1, 0}, " Shock Speed (High)"}, {0, -2, {1, 0, 0}, " Shock Speed (Low)"},
  };
  for (const auto &l : labels) {
    qzglTranslatef(l.dx, l.dy, 0);
    text_draw(l.rgb[0], l.rgb[1], l.rgb[2], 1, l.text);
  }
  qzglDisable(GL_BLEND);
  qzglPopMatrix();
}

// The tachometer, its needle and the shifter, all in the tachometer's frame.
static void draw_tach(const bike_record *bike) {
  game_state_record &g = game_state;
  begin_frame(g.view_tan_x, -g.view_tan_y, HUD_TACH_SCALE);
  qzglTranslatef(-1, 1, 0);
  blend_on();
  qzglBindTexture(GL_TEXTURE_2D, (GLuint)g.tach_texture);
  imm_begin(GL_QUADS);
  imm_color(1, 1, 1, 1);
  imm_texcoord(0, 0);
  hud_vertex2(-1, 1);
  imm_texcoord(0, 1);
  hud_vertex2(-1, -1);
  imm_texcoord(1, 1);
  hud_vertex2(1, -1);
  imm_texcoord(1, 0);
  hud_vertex2(1, 1);
  imm_end();
  qzglDisable(GL_BLEND);

  white_texture();
  // The needle turns in a matrix of its own, so the shifter drawn afterwards stays upright. The
  // axis (0, 0, -1) makes positive angles clockwise.
  qzglPushMatrix();
  qzglRotatef(hud_needle_degrees(bike_rpm(bike)), 0, 0, -1);
  imm_begin(GL_TRIANGLES);
  imm_color(0.75f, 0, 0, 1);
  hud_vertex2(0, 0.75f);
  hud_vertex2(-0.1f, 0.25f);
  hud_vertex2(0.1f, 0.25f);
  imm_end();
  qzglPopMatrix();

  // Drawn after the needle, because its square reaches up to 1/3 and covers the needle's base at
  // 0.25.
  blend_on();
  qzglBindTexture(GL_TEXTURE_2D, (GLuint)g.shifter_texture);
  float s0, t0, third = 1.0f / 3;
  hud_shifter_cell(bike_gear(bike), &s0, &t0);
  imm_begin(GL_QUADS);
  imm_color(1, 1, 1, 1);
  imm_texcoord(s0, t0);
  hud_vertex2(-third, third);
  imm_texcoord(s0, t0 + third);
  hud_vertex2(-third, -third);
  imm_texcoord(s0 + third, t0 + third);
  hud_vertex2(third, -third);
  imm_texcoord(s0 + third, t0);
  hud_vertex2(third, third);
  imm_end();
  qzglDisable(GL_BLEND);
  qzglPopMatrix();
}

void hud_draw_race_info(int32_t slot) {
  game_state_record &g = game_state;
  if (slot < 0 || slot >= MAX_SLOTS || !g.bikes[slot])
    return;
  const bike_record *bike = g.bikes[slot];
  race_log log = race_log_of(bike);
  int32_t row = order_row(slot), n = race_laps_for(log.passed);

  blend_on();
  begin_frame(-g.view_tan_x, -g.view_tan_y, HUD_PITBOARD_SCALE);
  qzglBindTexture(GL_TEXTURE_2D, (GLuint)pitboard_texture);
  imm_begin(GL_QUADS);
  imm_color(1, 1, 1, 1);
  // Only the rows 0.1875 to 0.875 of the image are drawn, each at y = 1 - t, which keeps the
  // picture undistorted in the unit square.
  imm_texcoord(0, 0.1875f);
  hud_vertex2(0, 0.8125f);
  imm_texcoord(0, 0.875f);
  hud_vertex2(0, 0.125f);
  imm_texcoord(1, 0.875f);
  hud_vertex2(1, 0.125f);
  imm_texcoord(1, 0.1875f);
  hud_vertex2(1, 0.8125f);
  imm_end();

  char text[128];
  // From here the moves and scales accumulate, each text line placed relative to the one before.
  // After the 1.25 scale a step of 1 is a larger line, so reordering these calls shifts everything
  // below.
  qzglTranslatef(0.37109375f, 0.6796875f, 0);
  qzglScalef(0.0703125f, 0.0703125f, 0.0703125f);
  text_draw(0, 0, 0, 1, bike_number(bike));
  qzglTranslatef(0, -2, 0);
  qzglScalef(1.25f, 1.25f, 1.25f);
  if (time_trial_mode)
    snprintf(text, sizeof text, "P%d", row + 1);
  else
    snprintf(text, sizeof text, "L%d P%d", n + 1, row + 1);
  text_draw(0, 0, 0, 1, text);
  qzglTranslatef(0, -1, 0);
  int32_t gap = 0;
  if (g.running_count >= 2) {
    // The leader's gap to the second row; the others' (negative) gap of
    // the row in front behind them.
    int32_t a = row == 0 ? 0 : row, b = row == 0 ? 1 : row - 1;
    gap = race_time_gap_live(g.running_order, g.running_count, a, b);
  }
  // The sign is always printed; a rider alone in the order shows "+0.0".
  snprintf(text, sizeof text, "%+.1f ", gap * tic_seconds);
  text_draw(0, 0, 0, 1, text);
  qzglTranslatef(-2, -1, 0);
  char last[64], best[64];
  // Time trials take their laps from the tic counters, races from the rider's own log.
  if (time_trial_mode) {
    last[0] = best[0] = 0;
    if (last_lap_tics > 0) {
      hud_lap_time_text(last, sizeof last, "Last - ", (float)(last_lap_tics * tic_seconds));
      strcat(last, " ");
    }
    if (best_lap_tics > 0)
      hud_lap_time_text(best, sizeof best, "Best - ", (float)(best_lap_tics * tic_seconds));
  } else {
    hud_lap_lines(log, last, best, sizeof last);
  }
  // The step down happens only after a printed line, so a missing "Last" leaves no gap above
  // "Best".
  if (last[0]) {
    text_draw(0, 0, 0, 1, last);
    qzglTranslatef(0, -1, 0);
  }
  if (best[0]) {
    text_draw(0, 0, 0, 1, best);
    qzglTranslatef(0, -1, 0);
  }
  qzglPopMatrix();

  static char line[1024];
  if (hud_closing_line(slot, line, sizeof line) > 0) {
    begin_frame(-g.view_tan_x, -g.view_tan_y, 1.0 / 15);
    // The bar's width in its own units of 1/30 of the view height: 30 x view_tan_x / view_tan_y,
    // about 53.3 for a 16:9 view.
    float width = 2 * g.view_tan_x / (g.view_tan_y / 15);
    widget_fill_rect(0, 0.5f, 1, 0.5f, 0, 1, width, 0);
    text_draw_centered(1, 1, 1, 1, 0, width, line);
    qzglPopMatrix();
  }
  qzglDisable(GL_BLEND);
}

void hud_rider_text(int32_t slot) {
  game_state_record &g = game_state;
  if (slot < 0 || slot >= MAX_SLOTS || g.slot_status[slot] != SLOT_REPLAYED || !rider_names[slot] ||
      !rider_names[slot][0])
    return;
  hud_banner_line(rider_names[slot], 28);
}

void hud_banner_line(const char *text, int line) {
  const game_state_record &g = game_state;
  menu_begin_lines(30);
  qzglTranslatef(0, (float)-line, 0);
  text_draw_centered_shadowed(1, 1, 1, 1, 0, 30 * g.view_tan_x / g.view_tan_y, text);
  menu_end();
  qzglDisable(GL_BLEND);
}

// Row-major 3x3 of a body's rotation (ODE's 3x4 rows).
static void body_rotation(dBodyID body, float r[9]) {
  const dReal *m = dBodyGetRotation(body);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      r[3 * i + j] = (float)m[4 * i + j];
}

static void draw_lean(const bike_record *bike) {
  game_state_record &g = game_state;
  dBodyID body = bike_frame_body(bike);
  const dReal *p = dBodyGetPosition(body);
  float n[3], r[9];
  terrain_normal_at(g.terrain, (float)p[0], (float)p[2], n);
  // Turned into the bike's frame, the ground normal gives the lean directly: u is 0 when the bike
  // stands square to the ground, on a slope as well as on the flat.
  body_rotation(body, r);
  // Into the body's frame: the transpose of its rotation.
  float bx = r[0] * n[0] + r[3] * n[1] + r[6] * n[2];
  float by = r[1] * n[0] + r[4] * n[1] + r[7] * n[2];
  float u = std::atan2(bx, by);
  static const float grey_in[4] = {0, 0, 0, 0}, grey_out[4] = {0, 0, 0, 0.25f};
  static const float red_in[4] = {1, 0, 0, 0}, red_out[4] = {1, 0, 0, 0.25f};
  // Beyond pi / 5, 36 degrees, the arc turns from black to red.
  int steep = std::fabs(u) > 0.6283185307179586f;
  begin_frame(0, 0, HUD_LEAN_SCALE);
  blend_on();
  white_texture();
  // The wedge opens upward from the horizontal by |u|, on the left for u >= 0 and on the right
  // otherwise; the end angles are ordered to suit.
  if (u >= 0)
    hud_draw_arc(u - (float)M_PI_2, -(float)M_PI_2, steep ? red_in : grey_in, steep ? red_out : grey_out);
  else
    hud_draw_arc((float)M_PI_2, u + (float)M_PI_2, steep ? red_in : grey_in, steep ? red_out : grey_out);
  qzglDisable(GL_BLEND);
  qzglPopMatrix();
}

// Without a hook nobody is hidden.
static int rider_hidden(int32_t slot) { return bike_rider_hidden_hook && bike_rider_hidden_hook(slot); }

// A flat square on the map plane (y = 0) centred at (x, z).
static void map_square(float x, float z, float half) {
  imm_begin(GL_QUADS);
  hud_vertex3(x - half, 0, z - half);
  hud_vertex3(x - half, 0, z + half);
  hud_vertex3(x + half, 0, z + half);
  hud_vertex3(x + half, 0, z - half);
  imm_end();
}

static void map_triangle(float x0, float z0, float x1, float z1, float x2, float z2) {
  hud_vertex3(x0, 0, z0);
  hud_vertex3(x1, 0, z1);
  hud_vertex3(x2, 0, z2);
}

static void draw_map(int32_t slot) {
  game_state_record &g = game_state;
  // The extent divides every position below, so a map without a positive one is not drawn.
  if (!track_map_texture_id || !g.terrain || !(g.terrain->extent > 0))
    return;
  float scale = (float)setting_map_scale.value, extent = g.terrain->extent;
  blend_on();
  begin_frame(g.view_tan_x, g.view_tan_y, scale * HUD_MAP_SCALE);
  qzglTranslatef(-1, 0, 0);
  // Lays the map's x-z plane onto the screen with +z pointing down, so positions divided by the
  // extent can be used as they are; the unit square hangs from the upper right corner.
  qzglRotatef(90, 1, 0, 0);
  qzglBindTexture(GL_TEXTURE_2D, track_map_texture_id);
  imm_begin(GL_QUADS);
  imm_color(1, 1, 1, 1);
  imm_texcoord(0, 0);
  hud_vertex3(0, 0, 0);
  imm_texcoord(0, 1);
  hud_vertex3(0, 0, 1);
  imm_texcoord(1, 1);
  hud_vertex3(1, 0, 1);
  imm_texcoord(1, 0);
  hud_vertex3(1, 0, 0);
  imm_end();
  white_texture();
  imm_color(0, 0, 0, 1);
  // All black squares come first, at twice the size of the coloured ones, so each marker gets a
  // border that cannot cover another rider's colour. Dividing by scale keeps markers the same size
  // on screen at any map scale.
  for (int32_t s = 0; s < MAX_SLOTS; s++)
    if (g.bikes[s] && !rider_hidden(s)) {
      const dReal *p = dBodyGetPosition(bike_frame_body(g.bikes[s]));
      map_square((float)p[0] / extent, (float)p[2] / extent, 0.015625f / scale);
    }
  // From last to first, so the leader's marker ends on top. Finished is tested before the leader's
  // green, so a leader who has finished is grey.
  for (int32_t i = g.running_count - 1; i >= 0; i--) {
    int32_t s = g.running_order[i].slot;
    if (s < 0 || s >= MAX_SLOTS || !g.bikes[s] || rider_hidden(s))
      continue;
    if (race_bike_finished(g.bikes[s]))
      imm_color(0.25f, 0.25f, 0.25f, 1);
    else if (i == 0)
      imm_color(0, 1, 0, 1);
    else
      imm_color(1, 1, 1, 1);
    const dReal *p = dBodyGetPosition(bike_frame_body(g.bikes[s]));
    map_square((float)p[0] / extent, (float)p[2] / extent, 0.0078125f / scale);
  }
  if (slot >= 0 && slot < MAX_SLOTS && g.bikes[slot]) {
    dBodyID body = bike_frame_body(g.bikes[slot]);
    const dReal *p = dBodyGetPosition(body);
    float r[9];
    body_rotation(body, r);
    // Forward is the body's negative z axis, dropped onto the ground plane. Heading 0 faces -z, up
    // the map, and +x gives -90 degrees. A bike pointing straight up or down has no direction on
    // the map and takes 0.
    float fx = -r[2], fz = -r[8];
    float len = std::sqrt(fx * fx + fz * fz);
    float heading = len > 0 ? std::atan2(-fx / len, -fz / len) : 0;
    // l equals m + u, so the black arrow stands out around the red one by u as an outline; it has
    // to be drawn first.
    float l = 0.03515625f / scale, m = 0.0234375f / scale, u = 0.01171875f / scale;
    qzglPushMatrix();
    qzglTranslatef((float)p[0] / extent, 0, (float)p[2] / extent);
    qzglRotatef(heading * (float)(180 / M_PI), 0, 1, 0);
    imm_begin(GL_TRIANGLES);
    imm_color(0, 0, 0, 1);
    map_triangle(0, -l, -l, l, l, l);
    map_triangle(0, -l, -m / 2 - u, 2 * m + u, m / 2 + u, 2 * m + u);
    imm_color(1, 0, 0, 1);
    map_triangle(0, -m, -m, m, m, m);
    map_triangle(0, -m, -m / 2, 2 * m, m / 2, 2 * m);
    imm_end();
    qzglPopMatrix();
  }
  qzglDisable(GL_BLEND);
  qzglPopMatrix();
}

static void draw_title() {
  game_state_record &g = game_state;
  double t = g.current_tic * tic_seconds;
  if (t >= 3)
    return;
  float c = hud_title_alpha(t);
  // Dividing by view_tan_y cancels the factor in begin_frame, leaving a fixed scale of 0.1, so the
  // text range -10..10 spans -1..1 on the plane.
  begin_frame(0, 0, 0.1 / g.view_tan_y);
  char text[256];
  // Outside a series the title is the track's name with the race length under it; within one, the
  // event's title alone, and nothing if the event index is out of range or has no title.
  if (series_racing < 0 || series_racing >= series_count) {
    text_draw_centered_shadowed(1, 1, 1, c, -10, 10, g.track_name ? g.track_name : "");
    qzglTranslatef(0, -1, 0);
    race_length_text(text, sizeof text);
    text_draw_centered_shadowed(1, 1, 1, c, -10, 10, text);
  } else {
    const series &s = series_list[series_racing];
    if (series_racing_event >= 0 && series_racing_event < s.event_count && s.events[series_racing_event].title)
      text_draw_centered_shadowed(1, 1, 1, c, -10, 10, s.events[series_racing_event].title);
  }
  qzglDisable(GL_BLEND);
  qzglPopMatrix();
}

void hud_draw(int32_t slot) {
  game_state_record &g = game_state;
  gl_use_program(GL_SLOT_UNLIT);
  qzglMatrixMode(GL_MODELVIEW);
  qzglDisable(GL_DEPTH_TEST);
  // Flat layers, some drawn mirrored by their frames: no face is culled.
  qzglDisable(GL_CULL_FACE);
  // A bad or empty slot skips the rider's layers, but the map and the title are still drawn.
  const bike_record *bike = slot >= 0 && slot < MAX_SLOTS ? g.bikes[slot] : nullptr;
  if (bike) {
    if (suspension_graph_on)
      draw_graphs();
    draw_tach(bike);
    hud_draw_race_info(slot);
    hud_rider_text(slot);
    if (setting_lean_indicator.index && g.terrain)
      draw_lean(bike);
  }
  draw_map(slot);
  draw_title();
  // Leaves white texture and colour behind, so that the last layer's state does not tint what is
  // drawn next.
  white_texture();
  imm_color(1, 1, 1, 1);
  qzglEnable(GL_CULL_FACE);
}
