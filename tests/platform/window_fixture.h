// Helpers shared by the window tests.
#pragma once

#include "platform/velk.h"

// Waits for the first frame of a new window, begun with begin (the OpenGL
// or the software-frame kind): Xvfb maps a window at once, but the map
// still has to arrive. Null when none came within two seconds.
inline velk_frame_info *first_frame(velk_context *ctx, velk_frame_info *(*begin)(velk_context *) = velk_begin_frame) {
  velk_frame_info *frame = nullptr;
  for (int i = 0; i < 200 && !frame; i++) {
    uint32_t code;
    int pressed;
    while (velk_next_event(ctx, &code, &pressed)) {
    }
    frame = begin(ctx);
    if (!frame)
      velk_sleep(0, 10000);
  }
  return frame;
}
