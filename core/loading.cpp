// The busy ring of the loading screen.
#include "core/loading.h"

#include "core/app.h"
#include "platform/velk.h"

// The ring turns at 16 frames a second: smooth enough, and the steps that
// tick it stay bound by the disk, not by drawing.
static const int64_t BUSY_FRAME_US = 62500;

static int busy_count;
static int64_t busy_last_us = -1;
static void (*busy_draw)(int busy_count, int width, int height);

static int64_t now_us() {
  int32_t s, u;
  velk_time_now(&s, &u);
  return (int64_t)s * 1000000 + u;
}

void loading_set_busy_draw(void (*draw)(int busy_count, int width, int height)) { busy_draw = draw; }

int loading_busy_count() { return busy_count; }

int loading_discard_input() {
  velk_context *window = app_window();
  if (!window)
    return 0;
  uint32_t code;
  int pressed;
  // Input given while loading is not meant for what comes after it; a
  // close (the close box) is, and goes back into the queue for the frame
  // loop, however many loads come first.
  int close = 0;
  while (velk_next_event(window, &code, &pressed))
    if (code == VELK_CLOSE && pressed)
      close = 1;
  if (close)
    velk_event_post_now(window, VELK_CLOSE, 1);
  return close;
}

int loading_busy_tick() {
  busy_count++;
  velk_context *window = app_window();
  if (!window)
    return 0;
  int close = loading_discard_input();
  int64_t now = now_us();
  if (busy_last_us >= 0 && now - busy_last_us < BUSY_FRAME_US)
    return close;
  busy_last_us = now;
  velk_frame_info *frame = velk_begin_frame(window);
  if (!frame)
    return close;
  if (busy_draw)
    busy_draw(busy_count, frame->width, frame->height);
  velk_swap(window);
  return close;
}
