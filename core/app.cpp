// The platform handles that start-up keeps.
#include "core/app.h"

#include "platform/velk_audio.h"

static velk_context *window;
static velk_audio *audio;

void app_set_window(velk_context *ctx) { window = ctx; }

velk_context *app_window() { return window; }

void app_set_audio(velk_audio *state) { audio = state; }

velk_audio *app_audio() { return audio; }

void app_close_audio() {
  velk_audio *state = audio;
  // Forget first: a close that runs out of memory must not come back here.
  audio = nullptr;
  if (state)
    velk_audio_close(state);
}
