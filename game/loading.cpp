#include "game/loading.h"

#include "core/app.h"
#include "core/loading.h"
#include "state/settings.h"
#include "game/screen_frame.h"
#include "state/game_state.h"
#include "game/input_dispatch.h"
#include "game/scene.h"
#include "game/splash.h"
#include "platform/velk.h"
#include "render/gl.h"
#include "render/gl_queue.h"
#include "render/imm.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

double loading_longest_gap;
char loading_slowest_step[80];

static char current_step[80];
static double last_frame_time;     // platform seconds of the last loading frame
static int dot_count;              // 0..3
static double last_progress_time;  // 0 = never shown
static double first_busy_time;     // 0 = the busy row was never drawn

void loading_forget() {
  loading_longest_gap = 0;
  loading_slowest_step[0] = 0;
  current_step[0] = 0;
  last_frame_time = last_progress_time = first_busy_time = 0;
  dot_count = 0;
}

static double clock_seconds() {
  int32_t s, u;
  velk_time_now(&s, &u);
  return s + u * 1e-6;
}

void loading_show(const char *text) {
  if (!text)
    text = "";
  // Key presses made during a load must not act once it is over.
  loading_discard_input();
  // Nor may a key or button held when the load began stay held after it.
  for (driving_binding &d : driving_bindings)
    d.value = 0;
  left_button_held = 0;
  // Without a window whose programs are built (before start-up made them,
  // or on a context too old to have them) only the bookkeeping runs; a
  // hidden window changes nothing.
  velk_context *window = app_window();
  if (window && gl_program_id(1)) {
    velk_frame_info *frame = velk_begin_frame(window);
    if (!frame)
      return;
    scene_set_projection(frame->width, frame->height, (float)setting_fov.value);
    splash_draw(text);
    qzglFlush();
    velk_swap(window);
  }
  double now = clock_seconds();
  // The gap just ended was spent on the step shown before this one. Before
  // the first loading frame there is no gap: the time since the system
  // started is no loading delay.
  if (last_frame_time > 0 && now - last_frame_time > loading_longest_gap) {
    loading_longest_gap = now - last_frame_time;
    snprintf(loading_slowest_step, sizeof loading_slowest_step, "%s", current_step);
  }
  last_frame_time = clock_seconds();
  snprintf(current_step, sizeof current_step, "%s", text);
}

void loading_status(const char *text) {
  loading_show(text);
  if (text && text[0])
    velk_log("%s\n", text);
}

void loading_status_reset(const char *text) {
  loading_status(text);
  dot_count = 0;
}

void loading_progress(const char *text) {
  if (last_progress_time != 0 && clock_seconds() - last_progress_time <= 0.125)
    return;
  static const char *const dots[4] = {"", ".", "..", "..."};
  char shown[80];
  snprintf(shown, sizeof shown, "%.64s%s", text, dots[dot_count]);
  dot_count = (dot_count + 1) % 4;
  loading_show(shown);
  last_progress_time = clock_seconds();
}

void loading_done(const char *text) {
  char shown[80];
  snprintf(shown, sizeof shown, "%.64s...done", text);
  loading_show(shown);
}

const char *loading_current_step() { return current_step; }

void loading_busy_draw(uint32_t count) {
  float v = game_state.view_tan_y, w = game_state.view_tan_x;
  gl_use_program(1);
  qzglMatrixMode(GL_MODELVIEW);
  qzglLoadIdentity();
  qzglDisable(GL_DEPTH_TEST);
  qzglPushMatrix();
  qzglTranslatef(0, 0, -1);
  qzglDisable(GL_BLEND);
  widget_fill_rect(0.25f, 0.25f, 0.25f, 1, -w, v, w, -v);
  // A soft glow behind the row, closing on its first rim point at the top.
  qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
  imm_begin(GL_TRIANGLE_FAN);
  imm_color(0.5f, 0.5f, 0.5f, 1);
  imm_vertex2(0, 0);
  imm_color(0.25f, 0.25f, 0.25f, 1);
  for (int i = 0; i <= 16; i++) {
    double a = i * M_PI / 8;
    imm_vertex2((float)(2 * v * sin(a)), (float)(2 * v * cos(a)));
  }
  imm_end();
  // The enlarged half of the row runs along it once every 2 s; the row
  // fades in over a quarter second, a quarter second after its first frame.
  double t = clock_seconds();
  int phase = (int)floor((t / 2 - floor(t / 2)) * 64);
  double fade = 0;
  if (first_busy_time == 0)
    first_busy_time = t;
  else
    fade = std::fmin(std::fmax((t - first_busy_time - 0.25) * 4, 0.0), 1.0);
  // The faces and shadows are translucent.
  qzglEnable(GL_BLEND);
  qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (int j = 0; j < 32; j++) {
    float x = v * (1 - j / 16.0f);
    int big = ((j + phase) >> 5) & 1;
    float s = big ? 0.0234375f * v : 0.017578125f * v;
    float f = big ? 0.017578125f * v : 0.01318359375f * v;
    float grey = (count >> j) & 1 ? 0.875f : 0.75f;
    widget_fill_rect(0, 0, 0, (float)(fade * 0.1), x - s, s, x + s, -s);
    widget_fill_rect(grey, grey, grey, (float)fade, x - f, f, x + f, -f);
  }
  qzglPopMatrix();
}

// The drawer of the busy ring's frames: the tick begins the frame and
// swaps it.
static void busy_frame(int busy_count, int width, int height) {
  scene_set_projection(width, height, (float)setting_fov.value);
  loading_busy_draw((uint32_t)busy_count);
  qzglFlush();
}

void loading_screen_start() {
  loading_set_busy_draw(busy_frame);
  // The terrain load and its tile readers show their steps here.
  terrain_loading = {loading_status_reset, loading_progress, loading_done};
}
