#include "game/loading.h"

#include "core/app.h"
#include "core/loading.h"
#include "platform/velk.h"

#include <cstdint>
#include <cstdio>

double loading_longest_gap;
char loading_slowest_step[80];

static char current_step[80];
static double last_frame_time;     // platform seconds of the last loading frame
static int dot_count;              // 0..3
static double last_progress_time;  // 0 = never shown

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
  // The title background with the step text is drawn and presented here
  // once the renderer can draw it; until then the window keeps its last
  // frame and only the bookkeeping runs.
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
