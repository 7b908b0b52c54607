// The scene renderer: the stages of one 3-D view in their order.
#include "game/scene_render.h"

#include "bike/bike.h"
#include "bike/bike_draw.h"
#include "core/console.h"
#include "game/cameras.h"
#include "state/game_state.h"
#include "game/lighting.h"
#include "game/overlay.h"
#include "state/run_options.h"
#include "state/settings.h"
#include "game/scene.h"
#include "game/scene_billboards.h"
#include "game/scene_flaggers.h"
#include "game/scene_statues.h"
#include "game/script_host.h"
#include "game/sky_draw.h"
#include "state/wheel_log.h"
#include "platform/velk.h"
#include "render/gl.h"
#include "render/imm.h"
#include "render/model.h"
#include "render/tex_anim.h"
#include "render/text.h"
#include "terrain/terrain.h"
#include "terrain/terrain_draw.h"
#include "terrain/terrain_pyramid.h"

#include <cmath>
#include <cstring>

// Indexed by the SCENE_STAGE_ values, so both lists must keep the same order; stage_end hands
// these names to stutter_check.
const char *const scene_stage_names[SCENE_STAGE_COUNT] = {"js",          "rendertex",      "drawterrain", "drawbikes",
                                                          "drawstatues", "drawbillboards", "drawghosts"};
int32_t scene_stage_timing;
double scene_stage_seconds[SCENE_STAGE_COUNT];

float scene_ghost_fade(float d, float F) {
  // The negated test also sends a NaN distance setting to full opacity.
  if (!(F > 0))
    return 1;
  // With F = 20 a rider is invisible up to 10 feet, half opaque at 15 and solid from 20 on.
  float fade = (d - F / 2) / (F - F / 2);
  return fade < 0 ? 0 : fade > 1 ? 1 : fade;
}

namespace {

// When the last timed stage ended; stage_start sets it and each stage_end moves it on, so time
// between two ends counts toward the later stage.
double stage_clock;

double platform_seconds() {
  int32_t s, u;
  velk_time_now(&s, &u);
  return s + u * 1e-6;
}

void stage_start() {
  if (!scene_stage_timing)
    return;
  // Waits for GL work issued earlier, which would otherwise be charged to the first stage.
  qzglFinish();
  stage_clock = platform_seconds();
}

// Ends a stage for two independent users: the stutter check runs whenever its threshold is set,
// while the GL finish and the added seconds need scene_stage_timing. Stages must end in drawing
// order, since each is measured from the end before it.
void stage_end(int stage) {
  if (stutter_threshold != 0)
    stutter_check(scene_stage_names[stage]);
  if (!scene_stage_timing)
    return;
  qzglFinish();
  double now = platform_seconds();
  scene_stage_seconds[stage] += now - stage_clock;
  stage_clock = now;
}

float dot3(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Column j of a row-major rotation.
void column(const float *rotation, int j, float out[3]) {
  for (int r = 0; r < 3; r++)
    out[r] = rotation[3 * r + j];
}

// The draw mode of a slot's bike: seen from outside, or the viewed rider's
// own, without its body or with its first-person body.
int draw_mode(int32_t slot, int32_t viewed_slot) {
  // A viewed_slot of -1 matches no slot, so every bike is then drawn from outside.
  if (slot != viewed_slot)
    return BIKE_VIEW_OUTSIDE;
  return setting_hide_rider.index ? BIKE_VIEW_FIRST_PERSON_HIDDEN : BIKE_VIEW_FIRST_PERSON_BODY;
}

// The bike stage: every bike drawn now unless it is a ghost (a replayed
// rider offline near the first local rider), whose fade goes to fades.
void draw_bikes(const float *camera, int32_t viewed_slot, float *fades) {
  const game_state_record &g = game_state;
  int32_t reference = -1;
  // Stops at the first local rider. Without one, ref stays null and no bike fades.
  for (int32_t i = 0; i < MAX_SLOTS && reference < 0; i++)
    if (g.bikes[i] && g.slot_status[i] == SLOT_LOCAL)
      reference = i;
  const dReal *ref = reference >= 0 ? dBodyGetPosition(bike_frame_body(g.bikes[reference])) : nullptr;
  for (int32_t i = 0; i < MAX_SLOTS; i++) {
    // Every slot gets a value here, since the caller's array starts uninitialised and draw_ghosts
    // reads it later.
    fades[i] = 1;
    if (!g.bikes[i])
      continue;
    // A rider hidden by the network rules (silent, off course, a watching
    // client's own bike) gets fade 0 and is not drawn.
    if (bike_rider_hidden_hook && bike_rider_hidden_hook(i)) {
      fades[i] = 0;
      continue;
    }
    if (!connect_host && ref && g.slot_status[i] == SLOT_REPLAYED) {
      const dReal *p = dBodyGetPosition(bike_frame_body(g.bikes[i]));
      double dx = p[0] - ref[0], dy = p[1] - ref[1], dz = p[2] - ref[2];
      fades[i] = scene_ghost_fade((float)std::sqrt(dx * dx + dy * dy + dz * dz), (float)setting_ghost_fade_distance.value);
      // Fades between 0 and 1 wait for draw_ghosts; a fade of 0 is drawn by neither stage.
      if (fades[i] < 1)
        continue;
    }
    bike_draw(g.bikes[i], draw_mode(i, viewed_slot), camera);
  }
}

// Draws the riders draw_bikes held back. It runs after the opaque stages and the billboards, so
// the half-transparent bikes blend over what is already in the frame.
void draw_ghosts(const float *camera, int32_t viewed_slot, const float *fades) {
  const game_state_record &g = game_state;
  for (int32_t i = 0; i < MAX_SLOTS; i++) {
    if (!g.bikes[i] || !(fades[i] > 0 && fades[i] < 1))
      continue;
    // The opacity is shared by the model renderer's users, so it goes back to 1 after each bike;
    // otherwise later models would be drawn faded too.
    model_opacity = fades[i];
    bike_draw(g.bikes[i], draw_mode(i, viewed_slot), camera);
    model_opacity = 1;
  }
  qzglDisable(GL_BLEND);
}

// "--super-debug": every candidate line of the first lap's sections, fading
// with the squared distance from the camera.
void draw_racing_lines(const float *camera) {
  const game_state_record &g = game_state;
  if (!g.line_sections)
    return;
  qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
  qzglEnable(GL_BLEND);
  qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  qzglDepthMask(GL_FALSE);
  for (int32_t s = 0; s < g.first_lap_sections; s++)
    for (int32_t l = 0; l < AUTOPILOT_LINES_PER_SECTION; l++) {
      // Sections lie one after another, each with AUTOPILOT_LINES_PER_SECTION lines; unused ones
      // have no points and are skipped.
      const autopilot_line &line = g.line_sections[s * AUTOPILOT_LINES_PER_SECTION + l];
      if (!line.points || line.count <= 0)
        continue;
      imm_begin(GL_LINE_STRIP);
      for (int32_t k = 0; k < line.count; k++) {
        const autopilot_point &p = line.points[k];
        float d[3] = {p.x - camera[0], p.y - camera[1], p.z - camera[2]};
        // The squared distance avoids a root: 500 square feet, about 22 feet away, gives 0.5, and
        // beyond about 31 feet the lower limit of 0.0625 keeps the line faintly visible.
        float a = 1 - 0.001f * dot3(d, d);
        imm_color(1, 1, 1, a < 0.0625f ? 0.0625f : a > 1 ? 1 : a);
        imm_vertex3(p.x, p.y, p.z);
      }
      imm_end();
    }
  qzglDepthMask(GL_TRUE);
  qzglDisable(GL_BLEND);
}

// One wheel-log label: a white speech bubble pointing down at its point,
// the text in black inside, turned toward the camera.
void draw_wheel_label(const wheel_log_entry &e, const float *back) {
  float L = 1;
  // Counts text lines; a newline that ends the text opens no further one, so "a\nb\n" gives 2.
  for (const char *c = e.text; *c; c++)
    if (*c == '\n' && c[1])
      L++;
  float W = text_width(e.text);
  // Column-major turn about the vertical axis, taking local x to (back z, 0, -back x). The axis is
  // not normalised, so labels grow narrower as the camera tilts up or down.
  const float turn[16] = {back[2], 0, -back[0], 0, 0, 1, 0, 0, back[0], 0, back[2], 0, 0, 0, 0, 1};
  qzglPushMatrix();
  qzglTranslatef(e.position[0], e.position[1], e.position[2]);
  qzglMultMatrixf(turn);
  qzglScalef(0.5f, 0.5f, 0.5f);
  qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
  imm_color(1, 1, 1, 1);
  // The first point is the fan's centre inside the box, the fifth is the tip on the logged point,
  // and the last repeats the second to close the outline. The box spans heights 1 to L + 1.
  const float fan[9][2] = {{0, L / 2 + 1}, {-W / 2, L + 1}, {-W / 2, 1},    {-1, 1},        {0, 0},
                           {1, 1},         {W / 2, 1},      {W / 2, L + 1}, {-W / 2, L + 1}};
  imm_begin(GL_TRIANGLE_FAN);
  for (int i = 0; i < 9; i++)
    imm_vertex3(fan[i][0], fan[i][1], 0);
  imm_end();
  qzglTranslatef(0, L, 0);
  text_draw_centered(0, 0, 0, 1, -W, W, e.text);
  qzglPopMatrix();
}

// Labels in front of a point 2 feet ahead of the camera, farthest first.
void draw_wheel_log(const float *position, const float *back) {
  int32_t n = wheel_log.count;
  // Two scratch words per entry (one 8-byte element of the key array each).
  if (n <= 0 || (int64_t)wheel_log_keys.count * wheel_log_keys.elem_size < 8 * (int64_t)n)
    return;
  wheel_log_entry *all = (wheel_log_entry *)wheel_log.data;
  int32_t *buffer = (int32_t *)wheel_log_keys.data;
  // Forward is the negative direction on this axis, so taking 2 off moves the limit 2 feet ahead
  // of the camera.
  int32_t camera_key = scene_depth_key((double)dot3(position, back) - 2);
  int32_t k = 0;
  for (int32_t i = 0; i < n; i++) {
    all[i].depth_key = scene_depth_key(dot3(all[i].position, back));
    if (all[i].depth_key < camera_key)
      buffer[k++] = i;
  }
  // The same back-and-forth passes as for the billboards, again ending in the first half of the
  // buffer; k is used directly, so no closing -1 is needed.
  for (int shift = 0; shift < 32; shift += 16) {
    wheel_log_sort_pass(buffer + k, buffer, k, shift);
    wheel_log_sort_pass(buffer, buffer + k, k, shift + 8);
  }
  // Labels show through the ground and bikes; with no depth test, only the farthest-first order
  // makes near ones cover far ones.
  qzglDisable(GL_DEPTH_TEST);
  for (int32_t j = 0; j < k; j++)
    draw_wheel_label(all[buffer[j]], back);
  qzglEnable(GL_DEPTH_TEST);
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Edge fade of a screen coordinate s within the half extent h.
float edge_fade(float s, float h, float m) {
  // The fade runs over the margin m inside each edge: with h = 1 and m = 0.25, s = -0.875 gives
  // 0.5 and s = -1 gives 0.
  if (s < m - h)
    return clampf((h + s) / m, 0, 1);
  if (s > h - m)
    return clampf((h - s) / m, 0, 1);
  return 1;
}

// Whether the flare's source shows in the finished frame, and how strongly:
// bright at its pixel, not hidden in depth, faded toward the window edges.
void flare_visibility(lens_flare &f, const float *position, const float *rotation) {
  const game_state_record &g = game_state;
  // Cleared first, so each early return below leaves the flare undrawn.
  f.visibility = 0;
  float d[3];
  // Only a point flare has a place in the world; for the other kinds source serves as a direction,
  // and the camera position must not be taken off.
  for (int i = 0; i < 3; i++)
    d[i] = f.kind != LENS_FLARE_POINT ? f.source[i] : f.source[i] - position[i];
  float c0[3], c1[3], c2[3];
  column(rotation, 0, c0);
  column(rotation, 1, c1);
  column(rotation, 2, c2);
  float x = dot3(c0, d), y = dot3(c1, d), z = dot3(c2, d);
  float hx = g.view_tan_x, hy = g.view_tan_y;
  // Inside the view pyramid, with z negative ahead: at z = -10 and hx = 1, x must lie within -10
  // to 10. For a positive z the two x tests contradict each other, which drops sources behind the
  // camera.
  if (!(x - hx * z >= 0 && x + hx * z <= 0 && y - hy * z >= 0 && y + hy * z <= 0))
    return;
  // Projects onto the plane at distance 1, the same units as view_tan_x and view_tan_y.
  float sx = -x / z, sy = -y / z;
  f.screen[0] = sx;
  f.screen[1] = sy;
  int width = g.window_width, height = g.window_height;
  // Maps -hx..hx to 0..width. A source exactly on the right edge gives width itself, which the
  // range test below rejects.
  int px = (int)(clampf((sx + hx) * 0.5f / hx, 0, 1) * width);
  int py = (int)(clampf((sy + hy) * 0.5f / hy, 0, 1) * height);
  if (px < 0 || px >= width || py < 0 || py >= height)
    return;
  uint8_t rgb[3] = {};
  // All three channels must be at least 224, so something darker drawn over the source puts the
  // flare out.
  if (!gl_read_rgb(px, py, 1, 1, rgb) || rgb[0] <= 223 || rgb[1] <= 223 || rgb[2] <= 223)
    return;
  // OpenGL ES cannot read depth back: there the bright pixel alone decides.
  if (!gl_is_es) {
    float depth = 0;
    qzglReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    // The distance a point source must show at its pixel, less a quarter foot of slack; z = -100
    // gives about 0.02. The other kinds use a fixed limit instead.
    float need = f.kind != LENS_FLARE_POINT ? 0.4f : clampf((-0.25f - z) * 0.00020001f, 0, 1);
    if (depth_linearize(depth) < need)
      return;
  }
  // The fade margin is 1/32 of the smaller half extent, so it is equally wide on all four edges.
  float m = (hx < hy ? hx : hy) * 0.03125f;
  float vx = edge_fade(sx, hx, m), vy = edge_fade(sy, hy, m);
  f.visibility = vx < vy ? vx : vy;
}

void draw_lens_flares(const float *position, const float *rotation) {
  lens_flare *all = (lens_flare *)lens_flares.data;
  // All sources are tested before any flare is drawn, because the additive quads would brighten
  // the pixels that later tests read back.
  for (int32_t i = 0; i < lens_flares.count; i++)
    flare_visibility(all[i], position, rotation);
  qzglEnable(GL_BLEND);
  qzglBlendFunc(GL_SRC_ALPHA, GL_ONE);
  for (int32_t i = 0; i < lens_flares.count; i++) {
    const lens_flare &f = all[i];
    if (f.visibility == 0)
      continue;
    float sx = f.screen[0], sy = f.screen[1], v = f.visibility;
    // Keeps the loop inside the fixed element arrays when the count is larger.
    int32_t n = f.element_count < LENS_FLARE_ELEMENTS ? f.element_count : LENS_FLARE_ELEMENTS;
    for (int32_t e = 0; e < n; e++) {
      float a = f.placement[e][0], b = f.placement[e][1], s = f.size[e];
      // a moves the element along the line from the screen centre through the source, b at right
      // angles to it. With b = 0, a = 1 sits on the source and a = -1 mirrors it through the
      // centre.
      float cx = a * sx + b * sy, cy = a * sy - b * sx;
      qzglBindTexture(GL_TEXTURE_2D, (GLuint)f.texture[e]);
      render_counters.texture_binds++;
      // Blending is additive with alpha 1, so scaling the colour by the visibility is what fades
      // the element.
      imm_color(f.color[e][0] * v, f.color[e][1] * v, f.color[e][2] * v, 1);
      imm_begin(GL_QUADS);
      imm_texcoord(0, 1);
      imm_vertex3(cx - s, cy + s, -1);
      imm_texcoord(0, 0);
      imm_vertex3(cx - s, cy - s, -1);
      imm_texcoord(1, 0);
      imm_vertex3(cx + s, cy - s, -1);
      imm_texcoord(1, 1);
      imm_vertex3(cx + s, cy + s, -1);
      imm_end();
    }
  }
  qzglDisable(GL_BLEND);
}

}  // namespace

// The order of stages matters: ground texture before terrain, opaque things before billboards and
// ghosts, and lens flares last because they read the finished frame. Depth and matrix state
// carries over from one stage to the next, so moving a stage means checking what the ones around
// it leave set.
void scene_render(const float *position, const float *rotation, float fov, int32_t viewed_slot) {
  game_state_record &g = game_state;
  render_stats = {};
  render_counters = {};

  // Runs before tex_animate so that a texture animation started here is already running when the
  // animations are stepped.
  scene_flaggers_update();
  tex_animate(g.current_tic);

  camera_pose pose = {};
  memcpy(pose.position, position, sizeof pose.position);
  memcpy(pose.rotation, rotation, sizeof pose.rotation);
  pose.fov = fov;
  pose.viewed_slot = viewed_slot;
  camera_view_begin(&pose);
  float right[3], up[3], back[3];
  column(rotation, 0, right);
  column(rotation, 1, up);
  column(rotation, 2, back);
  terrain_record *t = g.terrain;
  // The terrain record takes the viewing direction, so the backward axis is negated.
  if (t)
    for (int i = 0; i < 3; i++) {
      t->camera_pos[i] = position[i];
      t->camera_dir[i] = -back[i];
    }
  for (int i = 0; i < 3; i++) {
    model_light.ambient[i] = lighting.ambient[i];
    model_light.global_ambient[i] = lighting.global_ambient[i];
    model_light.sun_color[i] = lighting.sun_color[i];
  }

  stage_start();
  script_frame();
  stage_end(SCENE_STAGE_JS);

  // The ground texture is painted flat, without depth test or depth writes; the view's own depth
  // state is set again after the projection.
  qzglDisable(GL_DEPTH_TEST);
  qzglDepthFunc(GL_ALWAYS);
  qzglDepthMask(GL_FALSE);
  if (t && t->heights)
    terrain_texture_update(t);
  stage_end(SCENE_STAGE_RENDERTEX);

  scene_set_projection(g.window_width, g.window_height, fov);
  float view[16];
  // Rotation only at this point: the camera's translation follows after the sky, which keeps the
  // sky box centred on the camera.
  sky_view_matrix(rotation, view);
  qzglLoadMatrixf(view);
  gl_set_envmat(rotation);
  qzglEnable(GL_DEPTH_TEST);
  qzglDepthFunc(GL_ALWAYS);
  qzglDepthMask(GL_TRUE);

  if (run_options.fugly) {
    qzglClearColor(0.196078f, 0.6f, 0.8f, 0);
    qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    // The colour buffer is not cleared here, since the sky box is drawn over it.
    qzglClear(GL_DEPTH_BUFFER_BIT);
    sky_draw_box();
  }

  if (fog_density > 0) {
    gl_use_program(GL_SLOT_UNLIT);
    gl_set_fog_density(fog_density);
  }
  qzglTranslatef(-position[0], -position[1], -position[2]);
  const float *sun = lighting.sun_vector;
  // The sun vector in camera space, one dot product per camera axis.
  const float light[3] = {dot3(right, sun), dot3(up, sun), dot3(back, sun)};
  // The light position is set after each gl_use_program call, once for each of the two lit
  // programs.
  gl_use_program(GL_SLOT_NORM_SPEC_LIT);
  gl_set_light_position(light);
  gl_use_program(GL_SLOT_TERRAIN);
  gl_set_light_position(light);
  gl_use_program(GL_SLOT_UNLIT);
  // From here on nearer surfaces hide farther ones; the sky was drawn with the test always
  // passing.
  qzglDepthFunc(GL_LEQUAL);

  if (t && t->heights) {
    terrain_draw_mesh(t);
    render_stats.ground_polygons = t->stat_triangles;
    render_stats.decals = t->stat_decal_quads;  // painted into the ground texture this frame
  }
  stage_end(SCENE_STAGE_DRAWTERRAIN);
  // The ground and then the bikes go to the driver as soon as they are
  // set up: a software rasterizer draws them while the next stage runs.
  qzglFlush();

  float fades[MAX_SLOTS];
  draw_bikes(position, viewed_slot, fades);
  stage_end(SCENE_STAGE_DRAWBIKES);
  qzglFlush();

  statues_draw(position);
  stage_end(SCENE_STAGE_DRAWSTATUES);

  // Without billboards the stage end is skipped too, and any time since the statues falls to the
  // ghosts.
  if (g.billboards.count > 0) {
    render_stats.billboards = scene_draw_billboards(position, rotation, scene_settings.billboard_optimize_lookahead);
    stage_end(SCENE_STAGE_DRAWBILLBOARDS);
  }

  draw_ghosts(position, viewed_slot, fades);
  stage_end(SCENE_STAGE_DRAWGHOSTS);

  // The bikes and statues may have left another program in use, and the lines and labels below are
  // drawn with this one.
  gl_use_program(GL_SLOT_UNLIT);
  if (run_options.verbose == 2)
    draw_racing_lines(position);
  if (fog_density > 0)
    gl_set_fog_density(fog_density);
  draw_wheel_log(position, back);

  // Flares are placed in camera space at distance 1, so the world transform has to go and the
  // depth test must pass everywhere.
  qzglLoadIdentity();
  qzglDepthFunc(GL_ALWAYS);
  if (lens_flares.count > 0 && setting_lens_flare.index)
    draw_lens_flares(position, rotation);
  // Taken last, so the binds of billboards and flares are both included.
  render_stats.texture_changes = render_counters.texture_binds;
}
