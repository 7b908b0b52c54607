// editor_draw: the top-down view, the overlays of each mode and the
// control panel. World x runs to the right and world z down the screen;
// every overlay lies on the ground plane and is drawn over the ground
// (depth test GL_ALWAYS).
#include "editor/editor_draw.h"

#include "core/text.h"
#include "editor/editor_brush.h"
#include "editor/editor_decals.h"
#include "editor/editor_gradient.h"
#include "editor/editor_objects.h"
#include "editor/editor_panel.h"
#include "editor/editor_settings.h"
#include "editor/editor_state.h"
#include "frontend/widget.h"
#include "game/billboard.h"
#include "game/scene_statues.h"
#include "game/statue.h"
#include "render/gl.h"
#include "render/gl_queue.h"
#include "render/imm.h"
#include "render/model.h"
#include "render/tex.h"
#include "render/text.h"
#include "state/game_state.h"
#include "terrain/sphere_set.h"
#include "terrain/terrain.h"
#include "terrain/terrain_draw.h"
#include "terrain/terrain_pyramid.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float PI = 3.14159265358979f;
// One 64th of a full turn, the step between neighbouring points of rings and arcs.
constexpr float STEP = PI / 32.0f;
constexpr float DEG = 180.0f / PI;

const float BLACK[4] = {0, 0, 0, 1};
const float WHITE[4] = {1, 1, 1, 1};
const float GREY[4] = {0.5f, 0.5f, 0.5f, 1};
const widget_colour ROW_TEXT = {0.9f, 0.9f, 0.9f, 1};
const widget_colour ROW_BOX = {0, 0, 0, 0.25f};

// Limits of the text kept for editor_panel_row, not of what is drawn: row_text still draws rows
// beyond the 24th, and a kept row is cut to 99 characters.
enum { PANEL_ROWS_MAX = 24, PANEL_ROW_BYTES = 100 };
char panel_rows[PANEL_ROWS_MAX][PANEL_ROW_BYTES];
int32_t panel_row_count;

void colour(const float c[4]) { imm_color(c[0], c[1], c[2], c[3]); }

void white_texture() { qzglBindTexture(GL_TEXTURE_2D, gl_white_texture); }

// Emits two vertices only; the caller must have a GL_LINES batch open.
void line(float x0, float z0, float x1, float z1) {
  imm_vertex3(x0, 0, z0);
  imm_vertex3(x1, 0, z1);
}

// One hundredth of the view height but at least one world unit, so handles keep their screen size
// when zoomed out: 500 gives 5, while 40 gives 1. It is twice editor_pick_radius, so the drawn
// size matches what a click can hit.
float handle_scale(const editor_view_values &v) { return v.view_height / 100.0f > 1.0f ? v.view_height / 100.0f : 1.0f; }

}  // namespace

// ---------------------------------------------------------------- primitives

void editor_draw_circle(float x, float z, float r) {
  // The loop closes itself, so 64 points are enough and the first is not repeated.
  imm_begin(GL_LINE_LOOP);
  for (int i = 0; i < 64; i++) {
    float a = (float)i * 2.0f * PI / 64.0f;
    imm_vertex3(x + r * std::sin(a), 0, z + r * std::cos(a));
  }
  imm_end();
}

void editor_draw_ring(float x, float z, float r, float w) {
  float r0 = r - 0.5f * w, r1 = r + 0.5f * w;
  imm_begin(GL_QUAD_STRIP);
  // Runs to 64 inclusive, unlike the circle, because a quad strip does not close: the last pair
  // repeats the first.
  for (int i = 0; i <= 64; i++) {
    float a = (float)i * STEP, s = std::sin(a), c = std::cos(a);
    imm_vertex3(x + r0 * s, 0, z + r0 * c);
    imm_vertex3(x + r1 * s, 0, z + r1 * c);
  }
  imm_end();
}

// Emits vertices only, between the caller's imm_begin and imm_end, so that several arcs and points
// can share one outline. Angles count from +z towards +x, as in the circle.
void editor_draw_arc(float x, float z, float r, float a0, float a1) {
  // An infinite angle would keep the loops below from ending.
  if (!std::isfinite(a0) || !std::isfinite(a1))
    return;
  // An end below the start is raised by whole turns so the arc runs with increasing angle: 3 to -2
  // becomes 3 to about 4.28.
  while (a1 < a0)
    a1 += 2.0f * PI;
  for (float a = a0; a < a1; a += STEP)
    imm_vertex3(x + r * std::sin(a), 0, z + r * std::cos(a));
  // The end point is added exactly, since the steps need not land on it.
  imm_vertex3(x + r * std::sin(a1), 0, z + r * std::cos(a1));
}

// Two rings on the same centre line. The outer colour covers 0.3125 d to 0.6875 d and the inner
// 0.375 d to 0.625 d, leaving a border of 0.0625 d on both edges.
void editor_draw_point_handle(float x, float z, float d, const float outer[4], const float inner[4]) {
  colour(outer);
  editor_draw_ring(x, z, 0.5f * d, 0.375f * d);
  colour(inner);
  editor_draw_ring(x, z, 0.5f * d, 0.25f * d);
}

// The glyph's shape, wide (1) or inner (0).
static void glyph_shape(int wide) {
  // The shape is in units of the handle size: a ring at the decal or statue itself, a bar, and a
  // second ring 4 units along -z. The wide version is drawn first and shows as a border around the
  // inner one.
  float w = wide ? 0.375f : 0.25f, bar = wide ? 0.1875f : 0.125f;
  editor_draw_ring(0, 0, 0.5f, w);
  editor_draw_ring(0, -4, 0.5f, w);
  imm_begin(GL_QUADS);
  imm_vertex3(-bar, 0, -0.5f);
  imm_vertex3(-bar, 0, -3.5f);
  imm_vertex3(bar, 0, -3.5f);
  imm_vertex3(bar, 0, -0.5f);
  // The arrow head: one quad each side of the bar, pointing along -z.
  const float wide_head[4][2] = {{0, -3.234835f}, {0, -3.765165f}, {-1.2651651f, -2.5f}, {-1, -2.234835f}};
  const float inner_head[4][2] = {{0, -3.3232234f}, {0, -3.6767766f}, {-1.1767766f, -2.5f}, {-1, -2.3232234f}};
  const float(*head)[2] = wide ? wide_head : inner_head;
  // The second pass mirrors x, so a table for one side makes both halves of the head.
  for (int k2 = 0; k2 < 2; k2++)
    for (int k = 0; k < 4; k++)
      imm_vertex3((k2 ? -1.0f : 1.0f) * head[k][0], 0, head[k][1]);
  imm_end();
}

void editor_draw_handle() { glyph_shape(1); }

void editor_draw_handle_inner() { glyph_shape(0); }

// The turn about y carries the far ring from (0, -4) to (-4 sin, -4 cos) of the angle, which
// agrees with handle_of in the decal code. The scale comes last in the calls, so it applies first
// and affects the size but not the position.
void editor_draw_glyph(float x, float z, float angle, float d, const float outer[4], const float inner[4]) {
  qzglPushMatrix();
  qzglTranslatef(x, 0, z);
  qzglRotatef(angle * DEG, 0, 1, 0);
  qzglScalef(d, d, d);
  colour(outer);
  editor_draw_handle();
  colour(inner);
  editor_draw_handle_inner();
  qzglPopMatrix();
}

// ---------------------------------------------------------------- gradients

void gradient_draw(int32_t index) {
  const editor_state_record &e = editor_state;
  editor_gradient *g = (editor_gradient *)arr_at(&editor_state.gradients, index);
  editor_view_values v = editor_view_values_now();
  float d = handle_scale(v);
  // Full opacity is kept for the current gradient while gradients are being placed; in the other
  // modes all gradients are drawn faint.
  int current = index == e.current_gradient && e.mode == EDITOR_MODE_GRADIENT_PLACEMENT;
  float alpha = current ? 1.0f : 0.25f;
  // 1.
  qzglEnable(GL_BLEND);
  qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  imm_color(1, 1, 1, alpha);
  imm_begin(GL_LINES);
  line(g->x1, g->z1, g->x2, g->z2);
  // Only end 1 gets a cross, 4 d from tip to tip, which tells it from end 2; distances along the
  // profile count from this end.
  line(g->x1 - 2 * d, g->z1, g->x1 + 2 * d, g->z1);
  line(g->x1, g->z1 - 2 * d, g->x1, g->z1 + 2 * d);
  imm_end();
  // 2.
  for (int end = 0; end < 2; end++) {
    float x = end ? g->x2 : g->x1, z = end ? g->z2 : g->z1;
    imm_color(0, 0, 0, alpha);
    editor_draw_ring(x, z, 0.5f * d, 0.375f * d);
    imm_color(1, 1, 1, alpha);
    editor_draw_ring(x, z, 0.5f * d, 0.25f * d);
  }
  // 3.
  if (index == e.current_gradient) {
    imm_color(1, 1, 1, 0.25f);
    // The circle around end 1 normally passes through end 2. While the profile is edited and a
    // point is current, it shows that point's distance from end 1 instead.
    float r = std::hypot(g->x2 - g->x1, g->z2 - g->z1);
    if (e.mode == EDITOR_MODE_GRADIENT_EDIT && e.current_point >= 0 && e.current_point < g->points.count)
      r = ((const profile_point *)arr_at(&g->points, e.current_point))->distance;
    editor_draw_circle(g->x1, g->z1, r);
  }
  qzglDisable(GL_BLEND);
}

// Adds the curve from point i up to, but not including, point i + 1 to the caller's open line
// loop; the next segment or the closing vertex supplies the end. From distance 10 to 11 it emits
// 10, 10.25, 10.5 and 10.75. The last point starts no segment, so it draws nothing.
void gradient_draw_curve(int32_t i) {
  editor_gradient *g = gradient_current();
  if (!g || i < 0 || i + 1 >= g->points.count)
    return;
  const profile_point *p = (const profile_point *)g->points.data;
  float span = p[i + 1].distance - p[i].distance;
  // Two points at the same distance give a span of zero; the loop then does not run and nothing is
  // divided by zero.
  for (float s = 0.0f; s < span; s += 0.25f)
    imm_vertex3(p[i].distance + s, 0, -gradient_curve_value(i, s / span));
}

// The profile graph of the current gradient, in its frame at end 1.
static void profile_graph_draw(const editor_view_values &v) {
  const editor_state_record &e = editor_state;
  editor_gradient *g = gradient_current();
  if (!g || g->points.count < 1)
    return;
  const profile_point *p = (const profile_point *)g->points.data;
  int32_t n = g->points.count;
  // The range is counted in tens and covers at least heights 0 to 100. Heights from -25 to 130
  // give lo = -3 and hi = 13, so the background spans -30 to 130.
  float lo = 0.0f, hi = 10.0f;
  for (int32_t i = 0; i < n; i++) {
    lo = std::fmin(lo, std::floor(p[i].height / 10.0f));
    hi = std::fmax(hi, std::ceil(p[i].height / 10.0f));
  }
  // Bounded: a wild profile must not turn one frame into millions of lines.
  lo = std::fmax(lo, -1000.0f);
  hi = std::fmin(hi, 1000.0f);
  float d0 = p[0].distance, d1 = p[n - 1].distance;
  qzglPushMatrix();
  // Only the origin is taken from the gradient, not its direction: distance runs along world x and
  // height along -z, so higher points lie further up the screen.
  qzglTranslatef(g->x1, 0, g->z1);
  qzglEnable(GL_BLEND);
  qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // 1.
  imm_color(1, 1, 1, 0.25f);
  imm_begin(GL_QUADS);
  imm_vertex3(d0, 0, -10 * lo);
  imm_vertex3(d1, 0, -10 * lo);
  imm_vertex3(d1, 0, -10 * hi);
  imm_vertex3(d0, 0, -10 * hi);
  imm_end();
  // 2.
  for (int fine = 0; fine < 2; fine++) {
    float step = fine ? 2.5f : 10.0f;
    imm_color(0, 0, 0, fine ? 0.0625f : 0.25f);
    imm_begin(GL_LINES);
    for (float h = 10 * lo; h <= 10 * hi; h += step)
      line(d0, -h, d1, -h);
    // The vertical lines of a pass are left out when there would be 20000 or more: beyond a length
    // of 50000 for the fine step and 200000 for the coarse one. The horizontal lines are bounded
    // by the limits on lo and hi.
    for (float d = d0; d <= d1 && (d1 - d0) / step < 20000.0f; d += step)
      line(d, -10 * lo, d, -10 * hi);
    imm_end();
  }
  qzglDisable(GL_BLEND);
  // 3.
  colour(BLACK);
  imm_begin(GL_LINE_LOOP);
  // The outline starts on the zero line at the first distance and returns to it at the last, so
  // the loop closes along height 0.
  imm_vertex3(d0, 0, 0);
  const uint8_t *types = (const uint8_t *)g->types.data;
  for (int32_t i = 0; i + 1 < n; i++) {
    // A segment without an entry in the type list is drawn as a straight line.
    if (types && i < g->types.count && types[i] == GRADIENT_CURVE)
      gradient_draw_curve(i);
    else
      imm_vertex3(p[i].distance, 0, -p[i].height);
  }
  // Each segment emits only its start, so the last point has to be added here.
  imm_vertex3(p[n - 1].distance, 0, -p[n - 1].height);
  imm_vertex3(d1, 0, 0);
  imm_end();
  // 4.
  float d = handle_scale(v);
  for (int32_t i = 0; i < n; i++) {
    int cur = i == e.current_point;
    editor_draw_point_handle(p[i].distance, -p[i].height, d, cur ? BLACK : GREY, cur ? WHITE : BLACK);
  }
  qzglPopMatrix();
}

// ---------------------------------------------------------------- overlays

static void brush_outline(const editor_view_values &v) {
  const editor_state_record &e = editor_state;
  colour(WHITE);
  // With a focus of zero the inner outline would shrink to a point, so only the outer one is
  // drawn.
  for (int outer = editor_focus.value > 0.0 ? 0 : 1; outer < 2; outer++) {
    float r = outer ? v.radius : v.focus;
    // A negative x marks that no stroke is under way; then the brush is a plain circle around the
    // cursor.
    if (e.stroke_last[0] >= 0.0f) {
      float lx = e.stroke_last[0], lz = e.stroke_last[1];
      // The direction from the cursor to the previous stroke point. The arc at the cursor covers
      // the half facing away from that point and the other arc the opposite half; the loop joins
      // them with straight sides, outlining everything within r of the segment.
      float a = std::atan2(lx - v.cx, lz - v.cz);
      imm_begin(GL_LINE_LOOP);
      editor_draw_arc(v.cx, v.cz, r, a + 0.5f * PI, a + 1.5f * PI);
      editor_draw_arc(lx, lz, r, a - 0.5f * PI, a + 0.5f * PI);
      imm_end();
    } else {
      editor_draw_circle(v.cx, v.cz, r);
    }
  }
}

static void snap_block(const editor_view_values &v) {
  const terrain_record *t = editor_state.terrain;
  // The grid spacing is doubled until it reaches the amount: spacing 4 with amount 10 gives blocks
  // of 16. The 1e9 bound ends the doubling for a huge amount.
  double d = t->spacing;
  while (d < v.amount && d < 1e9)
    d *= 2.0;
  // Rounding down keeps blocks aligned on both sides of zero. With d = 16, a cursor at x = 37 is
  // in the block from 32 to 48, and one at -3 in the block from -16 to 0.
  float x = (float)(std::floor(v.cx / d) * d), z = (float)(std::floor(v.cz / d) * d), s = (float)d;
  colour(WHITE);
  imm_begin(GL_LINE_LOOP);
  imm_vertex3(x, 0, z);
  imm_vertex3(x + s, 0, z);
  imm_vertex3(x + s, 0, z + s);
  imm_vertex3(x, 0, z + s);
  imm_end();
}

static void gradients_draw() {
  for (int32_t i = 0; i < editor_state.gradients.count; i++)
    gradient_draw(i);
}

static void checkpoints_draw(const editor_view_values &v) {
  const game_state_record &g = game_state;
  float d = handle_scale(v);
  for (int32_t i = 0; i < g.checkpoint_count; i++) {
    const checkpoint &c = g.checkpoints[i];
    int cur = i == editor_state.current_checkpoint;
    // The direction's angle on the ground plane. The arc runs a quarter turn to each side of it
    // and the centre closes the loop, giving a half disc on the side the checkpoint faces.
    float t = std::atan2(c.direction[0], c.direction[2]);
    colour(cur ? WHITE : BLACK);
    imm_begin(GL_LINE_LOOP);
    editor_draw_arc(c.centre[0], c.centre[2], c.radius, t - 0.5f * PI, t + 0.5f * PI);
    imm_vertex3(c.centre[0], 0, c.centre[2]);
    imm_end();
    float len = std::hypot(c.direction[0], c.direction[2]);
    float tx = c.centre[0], tz = c.centre[2];
    // With no horizontal part there is nothing to normalise, and the direction handle stays on the
    // centre.
    if (len > 0.0f) {
      tx += c.direction[0] / len * c.radius;
      tz += c.direction[2] / len * c.radius;
    }
    editor_draw_point_handle(c.centre[0], c.centre[2], d, cur ? BLACK : GREY, cur ? WHITE : BLACK);
    editor_draw_point_handle(tx, tz, d, cur ? BLACK : GREY, cur ? WHITE : BLACK);
    char text[16];
    snprintf(text, sizeof text, "%d", i);
    qzglPushMatrix();
    qzglTranslatef(c.centre[0], 0, c.centre[2]);
    // Tips the upright text onto the ground plane: its up axis becomes -z, which is up on the
    // screen.
    qzglRotatef(-90, 1, 0, 0);
    qzglScalef(25, 25, 25);
    text_draw_white(text);
    qzglPopMatrix();
    // Bound again so that the next checkpoint's lines do not depend on the texture the text left
    // behind.
    white_texture();
  }
}

static void billboards_draw(const editor_view_values &v) {
  const game_state_record &g = game_state;
  float d = handle_scale(v);
  // Billboards before the first script billboard are not shown here. A negative start is treated
  // as 0.
  for (int32_t i = g.first_script_billboard > 0 ? g.first_script_billboard : 0; i < g.billboards.count; i++) {
    const billboard *b = billboard_at(i);
    colour(BLACK);
    // The radius is half the billboard's width, size times aspect.
    editor_draw_circle(b->x, b->z, b->size * b->aspect * 0.5f);
    editor_draw_point_handle(b->x, b->z, d, GREY, BLACK);
  }
  // The selected billboard is drawn a second time after the loop, so that its colours end up on
  // top of any neighbours.
  if (const billboard *b = editor_selected_billboard()) {
    colour(WHITE);
    editor_draw_circle(b->x, b->z, b->size * b->aspect * 0.5f);
    editor_draw_point_handle(b->x, b->z, d, BLACK, WHITE);
  }
}

static void statue_glyphs_draw(const editor_view_values &v) {
  float d = handle_scale(v);
  for (int32_t i = 0; i < game_state.statues.count; i++) {
    const statue *s = statue_at(i);
    int cur = i == editor_state.current_statue;
    editor_draw_glyph(s->x, s->z, s->angle, d, cur ? BLACK : GREY, cur ? WHITE : BLACK);
  }
}

static void decal_glyphs_draw(const editor_view_values &v) {
  const editor_state_record &e = editor_state;
  terrain_record *t = e.terrain;
  if (!decal_list_present())
    return;
  // The grid is asked for a square of 200 by 200 around the cursor, which avoids walking the whole
  // list.
  const growable_array *near = decal_grid_query(t, v.cx - 100.0f, v.cz - 100.0f, v.cx + 100.0f, v.cz + 100.0f);
  const decal *all = (const decal *)t->decal_list.data;
  int32_t count = t->decal_list.count;
  int have_current = e.current_decal >= 0 && e.current_decal < count;
  int limited = editor_hide_different.index == 1;
  float d = handle_scale(v);
  const int32_t *sel = (const int32_t *)e.decal_selection.data;
  for (int32_t k = 0; k < near->count; k++) {
    int32_t i = ((const int32_t *)near->data)[k];
    if (i < 0 || i >= count)
      continue;
    const decal &dc = all[i];
    // Cuts the square down to a circle: a decal offset by (80, 80) is inside the square but about
    // 113 away, so it is skipped.
    if (!(std::hypot(dc.x - v.cx, dc.z - v.cz) < 100.0f))
      continue;
    // The same rule as in the decal picking code: with the limit on and no current decal, no glyph
    // is shown.
    if (limited && (!have_current || dc.colour_texture != all[e.current_decal].colour_texture))
      continue;
    int selected = 0;
    for (int32_t j = 0; j < e.decal_selection.count && !selected; j++)
      selected = sel[j] == i;
    // Being current takes precedence over being selected, so exactly one of the three colourings
    // applies.
    if (i == e.current_decal)
      editor_draw_glyph(dc.x, dc.z, dc.angle, d, BLACK, WHITE);
    else if (selected)
      editor_draw_glyph(dc.x, dc.z, dc.angle, d, BLACK, GREY);
    else
      editor_draw_glyph(dc.x, dc.z, dc.angle, d, GREY, BLACK);
  }
}

static void collidable_draw() {
  white_texture();
  qzglDisable(GL_BLEND);
  colour(BLACK);
  for (int32_t i = 0; i < game_state.statues.count; i++) {
    const statue *s = statue_at(i);
    if (!s->shape)
      continue;
    // The shape's source is used when it has one; its spheres are then placed by the statue's
    // orientation and position below.
    const sphere_set *local = s->shape->source ? s->shape->source : s->shape;
    for (int32_t k = 0; k < local->count; k++) {
      float c[3], r;
      if (!sphere_set_sphere(local, k, c, &r))
        break;
      // Only the first and third rows of the rotation are needed, since the height does not show
      // from above. The radius is drawn unchanged.
      const float *m = s->orientation;
      float x = m[0] * c[0] + m[1] * c[1] + m[2] * c[2] + s->x;
      float z = m[6] * c[0] + m[7] * c[1] + m[8] * c[2] + s->z;
      editor_draw_circle(x, z, r);
    }
  }
}

static void wireframes_draw() {
  colour(BLACK);
  for (int32_t i = 0; i < game_state.statues.count; i++) {
    const statue *s = statue_at(i);
    if (!s->model)
      continue;
    const float *m = s->orientation;
    // Column-major for GL: the rotation's rows become columns.
    const float matrix[16] = {m[0], m[3], m[6], 0, m[1], m[4], m[7], 0, m[2], m[5], m[8], 0, s->x, s->y, s->z, 1};
    // A statue without a texture gets the white one, so it does not pick up the texture of the
    // statue drawn before it.
    qzglBindTexture(GL_TEXTURE_2D, s->texture ? (GLuint)s->texture : gl_white_texture);
    qzglPushMatrix();
    qzglMultMatrixf(matrix);
    model_draw_wireframe(s->model);
    qzglPopMatrix();
  }
}

// ---------------------------------------------------------------- panel

static void row_text(const char *text) {
  // Keeps a copy of the row for editor_panel_row. When the table is full the row is still drawn,
  // just not kept.
  if (panel_row_count < PANEL_ROWS_MAX)
    snprintf(panel_rows[panel_row_count++], PANEL_ROW_BYTES, "%s", text);
  widget_draw_title(text, &ROW_TEXT, &ROW_BOX, 20.0f, 0.0f);
}

int32_t editor_panel_row_count() { return panel_row_count; }

// Points into a table that the next panel draw overwrites, so a caller that needs the text longer
// must copy it. An index outside the kept rows gives an empty string.
const char *editor_panel_row(int32_t i) { return i >= 0 && i < panel_row_count ? panel_rows[i] : ""; }

// The modes each mode-row widget is shown in.
static int shown_in(int32_t index, int32_t mode) {
  switch (index) {
  case PANEL_BILLBOARD_SPACING:
  case PANEL_HEIGHT:
    return mode == EDITOR_MODE_BILLBOARDS;
  case PANEL_NEW_GRADIENT:
  case PANEL_COPY_GRADIENT:
    return mode == EDITOR_MODE_GRADIENT_PLACEMENT;
  case PANEL_SEGMENT_TYPE:
  case PANEL_GRANULARITY:
  case PANEL_SET_FROM_TERRAIN:
  case PANEL_FLATTEN:
    return mode == EDITOR_MODE_GRADIENT_EDIT;
  case PANEL_SET_SWITCH:
  case PANEL_CLEAR_SWITCH:
    return mode == EDITOR_MODE_TIMING_GATE;
  case PANEL_TILE:
    return mode == EDITOR_MODE_TILEMAP;
  case PANEL_SHOW_WIREFRAME:
  case PANEL_SHOW_COLLIDABLE:
  case PANEL_SNAP_TO_GRADIENT:
    return mode == EDITOR_MODE_STATUES;
  case PANEL_DECAL_SPACING:
  case PANEL_ORIENTATION:
  case PANEL_HIDE_DIFFERENT:
  case PANEL_LEVEL:
    return mode == EDITOR_MODE_DECALS;
  // Whatever is not listed above belongs to the fixed part of the panel and keeps its rectangle in
  // every mode.
  default:
    return 1;
  }
}

// Walks down the panel. Each row method draws at the current origin and then advances, so the
// order of the calls is the order of the rows. The index given to a widget must be its own panel
// index, as it is compared with hover to light it up.
struct panel_layout {
  float origin[2], scale[2];
  int32_t hover;
  // Panel units have y pointing up, so a positive dy moves down. An ordinary row takes 1.5 units.
  void next(float dy = 1.5f) { menu_advance(origin, scale, 0, -dy); }
  void slider(widget_slider *s, int32_t index) {
    widget_draw_slider(s, hover == index, origin, scale, 20.0f, 0.0f, 0.5f);
    next();
  }
  void choice(widget_choice *c, int32_t index) {
    widget_draw_choice(c, hover == index, origin, scale, 20.0f, 0.0f, 0.5f);
    next();
  }
  void button(int32_t index) {
    widget_draw_button(&editor_panel_buttons[index], hover == index, origin, scale, 20.0f, 0.0f);
    next();
  }
  void text(const char *t) {
    row_text(t);
    next();
  }
};

static void tile_rows(panel_layout &p) {
  const terrain_record *t = editor_state.terrain;
  p.slider(&editor_tile, PANEL_TILE);
  double value = editor_tile.value;
  // Clamped to 0..255 before it indexes the tile names; a value that is not a number also ends up
  // as 0.
  int tile = value > 0.0 ? (value < 255.0 ? (int)value : 255) : 0;
  p.text(t->tile_names[tile]);
  // The atlas holds o x o tiles, o the smallest power of two with o^2 at
  // least the tile count.
  int o = 1;
  // Twenty tiles need o = 8, because 4 x 4 holds only 16.
  while (o * o < t->tile_count)
    o *= 2;
  // Tiles are numbered along the rows: with o = 8, tile 13 is in column 5 of row 1.
  float c = (float)(tile % o), r = (float)(tile / o);
  // The edges are pulled in by a sixteenth of a tile, so texture filtering does not bring in the
  // neighbouring tiles.
  float u0 = (c + 0.0625f) / o, u1 = (c + 0.9375f) / o, v0 = (r + 0.0625f) / o, v1 = (r + 0.9375f) / o;
  qzglBindTexture(GL_TEXTURE_2D, t->tile_atlas_texture ? t->tile_atlas_texture : gl_white_texture);
  imm_color(1, 1, 1, 1);
  imm_begin(GL_QUADS);
  imm_texcoord(u0, v0);
  imm_vertex2(0, 1);
  imm_texcoord(u0, v1);
  imm_vertex2(0, -3);
  imm_texcoord(u1, v1);
  imm_vertex2(4, -3);
  imm_texcoord(u1, v0);
  imm_vertex2(4, 1);
  imm_end();
  white_texture();
  // The picture is 4 units high, so the next row needs a longer step than usual.
  p.next(4.5f);
}

static void mode_rows(panel_layout &p, const editor_view_values &v) {
  editor_state_record &e = editor_state;
  char text[PANEL_ROW_BYTES];
  switch (e.mode) {
  case EDITOR_MODE_BILLBOARDS: {
    p.slider(&editor_billboard_spacing, PANEL_BILLBOARD_SPACING);
    p.slider(&editor_billboard_height, PANEL_HEIGHT);
    const billboard *b = editor_selected_billboard();
    const char *name = b && b->texture ? tex_name((GLuint)b->texture) : nullptr;
    // No selected billboard shows as "[none]"; a selected one without a texture or a texture name
    // shows an empty row. The row is there either way, so the rows below do not jump.
    p.text(b ? (name ? name : "") : "[none]");
    break;
  }
  case EDITOR_MODE_GRADIENT_PLACEMENT:
    p.button(PANEL_NEW_GRADIENT);
    p.button(PANEL_COPY_GRADIENT);
    if (editor_gradient *g = gradient_current()) {
      snprintf(text, sizeof text, "Length: %.2f", std::hypot(g->x2 - g->x1, g->z2 - g->z1));
      p.text(text);
    }
    break;
  case EDITOR_MODE_GRADIENT_EDIT: {
    p.choice(&editor_segment_type, PANEL_SEGMENT_TYPE);
    p.slider(&editor_granularity, PANEL_GRANULARITY);
    p.next(3.0f);
    p.button(PANEL_SET_FROM_TERRAIN);
    p.button(PANEL_FLATTEN);
    editor_gradient *g = gradient_current();
    if (g && e.current_point >= 0 && e.current_point < g->points.count) {
      int32_t i = e.current_point;
      const uint8_t *types = (const uint8_t *)g->types.data;
      int curve = types && i < g->types.count && types[i] == GRADIENT_CURVE;
      // For a straight segment the slope is asked for at the next point. A curve is asked for at
      // the point itself, and so is the last point, which has no next one.
      float slope = curve || i + 1 >= g->points.count ? gradient_slope_at(i) : gradient_slope_at(i + 1);
      snprintf(text, sizeof text, "Slope: %.3f", slope);
      p.text(text);
      snprintf(text, sizeof text, "Height: %.2f", ((const profile_point *)arr_at(&g->points, i))->height);
      p.text(text);
    }
    break;
  }
  case EDITOR_MODE_TIMING_GATE:
    p.text(gate_switch_text());
    p.button(PANEL_SET_SWITCH);
    p.button(PANEL_CLEAR_SWITCH);
    break;
  case EDITOR_MODE_TILEMAP:
    tile_rows(p);
    break;
  case EDITOR_MODE_STATUES:
    p.choice(&editor_show_wireframe, PANEL_SHOW_WIREFRAME);
    p.choice(&editor_show_collidable, PANEL_SHOW_COLLIDABLE);
    p.button(PANEL_SNAP_TO_GRADIENT);
    break;
  case EDITOR_MODE_DECALS:
    p.slider(&editor_decal_spacing, PANEL_DECAL_SPACING);
    p.choice(&editor_orientation, PANEL_ORIENTATION);
    p.choice(&editor_hide_different, PANEL_HIDE_DIFFERENT);
    p.choice(&editor_level, PANEL_LEVEL);
    break;
  default:
    break;
  }
  (void)v;
}

// Draws the panel and rebuilds its hit rectangles and kept rows in the same pass, so what can be
// clicked follows what was drawn.
static void panel_draw(const editor_view_values &v) {
  editor_state_record &e = editor_state;
  const game_state_record &g = game_state;
  // A window without height counts as one pixel high, which keeps the scale from becoming zero.
  int H = g.window_height > 0 ? g.window_height : 1;
  panel_row_count = 0;
  // Widgets of other modes: cleared rectangles hit nothing.
  for (int32_t i = 0; i < PANEL_DUMMY; i++)
    if (!shown_in(i, e.mode))
      widget_rect_clear(editor_panel_rect(i));
  // 1. The whole strip, last in the hit list.
  *editor_panel_rect(PANEL_DUMMY) = {0, 0, (int32_t)(20.0f * H / 64.0f), H};
  qzglMatrixMode(GL_MODELVIEW);
  qzglLoadIdentity();
  // Puts the origin at the top left corner and makes the window 64 units high, whatever its size
  // in pixels; y points up, so rows have negative y.
  qzglTranslatef(-g.view_tan_x, g.view_tan_y, -1);
  qzglScalef(g.view_tan_y / 32.0f, g.view_tan_y / 32.0f, g.view_tan_y / 32.0f);
  qzglEnable(GL_BLEND);
  qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  white_texture();
  // 2.
  widget_fill_rect(0, 0, 0, 0.5f, 0, 0, 21, -64);
  imm_begin(GL_QUADS);
  // The colour is interpolated across this quarter unit, fading the strip's right edge from half
  // black to clear.
  imm_color(0, 0, 0, 0.5f);
  imm_vertex2(21, 0);
  imm_vertex2(21, -64);
  imm_color(0, 0, 0, 0);
  imm_vertex2(21.25f, -64);
  imm_vertex2(21.25f, 0);
  imm_end();
  // Blending is set again so that the widgets do not depend on the state widget_fill_rect leaves.
  qzglEnable(GL_BLEND);
  qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // 3.
  panel_layout p = {{0, 0}, {H / 64.0f, -H / 64.0f}, e.hover};
  qzglPushMatrix();
  // Moves in from the corner by half a unit and down by one row before the first button.
  menu_advance(p.origin, p.scale, 0.5f, -1.5f);
  for (int32_t i = 0; i < 16; i++) {
    // Indices 0 to 15 serve both as mode numbers and as panel indices, so one loop variable can be
    // compared with the hovered widget and with the current mode.
    widget_draw_button(&editor_mode_buttons[i], e.hover == i || e.mode == i, p.origin, p.scale, 20.0f, 0.0f);
    p.next();
  }
  p.choice(&editor_submode, PANEL_SUBMODE);
  p.button(PANEL_SAVE);
  p.slider(&editor_zoom, PANEL_ZOOM);
  p.slider(&editor_strength, PANEL_STRENGTH);
  p.slider(&editor_focus, PANEL_FOCUS);
  p.slider(&editor_radius, PANEL_RADIUS);
  char text[PANEL_ROW_BYTES];
  snprintf(text, sizeof text, "Actual Radius: %.2f (%.2f)", v.radius, v.focus);
  p.text(text);
  snprintf(text, sizeof text, "Actual Strength: %.3f", v.amount);
  p.text(text);
  mode_rows(p, v);
  // 4, 5.
  snprintf(text, sizeof text, "%.2f %.2f %.2f", v.cx, editor_height_at(v.cx, v.cz), v.cz);
  p.text(text);
  // With no status set an empty row is drawn, so a null pointer never reaches the text code.
  p.text(e.status ? e.status : "");
  qzglPopMatrix();
  qzglDisable(GL_BLEND);
  // The rectangles just changed (a mode's rows come or go): the next key
  // or tic finds the widget under the mouse afresh, so a widget no longer
  // drawn can no longer take a click where it stood, moved mouse or not.
  e.last_mouse_x = INT32_MIN;
}

// ---------------------------------------------------------------- the frame

void editor_draw() {
  editor_state_record &e = editor_state;
  const game_state_record &g = game_state;
  terrain_record *t = e.terrain;
  // Without a terrain nothing is drawn, not even the panel.
  if (!t)
    return;
  editor_view_values v = editor_view_values_now();
  // 1. Level of detail and the ground texture sharpen around the cursor.
  t->camera_pos[0] = v.cx;
  t->camera_pos[1] = 0.0f;
  t->camera_pos[2] = v.cz;
  t->camera_dir[0] = t->camera_dir[1] = t->camera_dir[2] = 0.0f;
  qzglDisable(GL_DEPTH_TEST);
  qzglDepthMask(GL_FALSE);
  if (t->heights)
    for (int i = 0; i < 8; i++)
      terrain_texture_update(t);
  // Depth writes must be on again before the clear below, because glClear leaves the depth buffer
  // untouched while they are masked.
  qzglDepthMask(GL_TRUE);
  // 2.
  qzglViewport(0, 0, g.window_width, g.window_height);
  qzglMatrixMode(GL_PROJECTION);
  qzglLoadIdentity();
  // A parallel projection: height does not change where a point appears on the screen.
  qzglOrtho(-g.view_tan_x, g.view_tan_x, -g.view_tan_y, g.view_tan_y, -1000, 1000);
  // 3.
  qzglMatrixMode(GL_MODELVIEW);
  qzglLoadIdentity();
  static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  gl_set_envmat(identity);
  qzglEnable(GL_DEPTH_TEST);
  // The depth test stays enabled with GL_ALWAYS instead of being switched off, since GL writes no
  // depth while the test is disabled, and the statues are later compared with the ground's depth.
  qzglDepthFunc(GL_ALWAYS);
  qzglClearColor(0.196078f, 0.6f, 0.8f, 0);
  qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // 4.
  float s = (float)(g.view_tan_y * std::exp2(editor_zoom.value) * 2.0 / (t->extent > 0 ? t->extent : 1.0f));
  // GL applies these calls from the last to the first: the view centre goes to the origin, the
  // world is scaled, lowered by one and tipped so that +z runs down the screen and height points
  // at the viewer. With extent 4096 and zoom 2, the window height shows 1024 world units.
  qzglRotatef(90, 1, 0, 0);
  qzglTranslatef(0, -1, 0);
  qzglScalef(s, s, s);
  qzglTranslatef(-e.view_x, 0, -e.view_z);
  // 5. The sun turned with the view.
  const float *sun = lighting.sun_vector;
  // The same quarter turn about x as the view gets: (x, y, z) becomes (x, -z, y). If one is
  // changed, the other has to follow.
  const float light[3] = {sun[0], -sun[2], sun[1]};
  for (int i = 0; i < 3; i++) {
    model_light.ambient[i] = lighting.ambient[i];
    model_light.global_ambient[i] = lighting.global_ambient[i];
    model_light.sun_color[i] = lighting.sun_color[i];
  }
  // The light position is set once with each of these two programs current, before anything is
  // drawn with them.
  gl_use_program(GL_SLOT_NORM_SPEC_LIT);
  gl_set_light_position(light);
  gl_use_program(GL_SLOT_TERRAIN);
  gl_set_light_position(light);
  gl_use_program(GL_SLOT_UNLIT);
  if (t->heights)
    terrain_draw_mesh(t);
  gl_use_program(GL_SLOT_UNLIT);
  // 6.
  qzglDepthFunc(GL_LEQUAL);
  // This choice is not tied to a mode: its row appears only for statues, but once switched on the
  // wireframes are drawn in every mode. The collidable spheres below are limited to the statue
  // mode.
  if (editor_show_wireframe.index == 1)
    wireframes_draw();
  static const float above[3] = {0, 1000, 0};
  statues_draw(above);
  gl_use_program(GL_SLOT_UNLIT);
  // 7.
  if (e.mode == EDITOR_MODE_STATUES && editor_show_collidable.index == 1)
    collidable_draw();
  // 8.
  qzglDepthFunc(GL_ALWAYS);
  // The overlays start from a fixed state: no blending and the white texture. With the depth test
  // passing everything, whatever is drawn later lies on top.
  qzglDisable(GL_BLEND);
  white_texture();
  switch (e.mode) {
  case EDITOR_MODE_SNAP:
    snap_block(v);
    break;
  case EDITOR_MODE_LINEAR_PAINT:
  case EDITOR_MODE_LINEAR_ADD:
  case EDITOR_MODE_RADIAL_PAINT:
  case EDITOR_MODE_RADIAL_ADD:
    gradients_draw();
    brush_outline(v);
    break;
  case EDITOR_MODE_RAISE:
  case EDITOR_MODE_LOWER:
  case EDITOR_MODE_SMOOTH:
  case EDITOR_MODE_SMUDGE:
  case EDITOR_MODE_TILEMAP:
    brush_outline(v);
    break;
  case EDITOR_MODE_GRADIENT_PLACEMENT:
    gradients_draw();
    break;
  case EDITOR_MODE_GRADIENT_EDIT:
    // Without a current gradient this mode shows no overlay at all, not even the other gradients.
    if (gradient_current()) {
      gradients_draw();
      profile_graph_draw(v);
    }
    break;
  case EDITOR_MODE_TIMING_GATE:
    checkpoints_draw(v);
    break;
  case EDITOR_MODE_BILLBOARDS:
    billboards_draw(v);
    break;
  case EDITOR_MODE_STATUES:
    statue_glyphs_draw(v);
    break;
  case EDITOR_MODE_DECALS:
    decal_glyphs_draw(v);
    break;
  default:
    break;
  }
  imm_color(1, 1, 1, 1);
  // Has to come after the overlays: it loads its own modelview matrix in place of the world view,
  // and it must cover them.
  panel_draw(v);
  imm_color(1, 1, 1, 1);
  // Undoes the overlays' GL_ALWAYS, so later drawing finds an ordinary depth comparison.
  qzglDepthFunc(GL_LEQUAL);
}
