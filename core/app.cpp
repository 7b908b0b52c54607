// The platform handles that start-up keeps.
#include "core/app.h"

static velk_context *window;
static void *audio_state;
static void (*audio_close)(void *state);

void app_set_window(velk_context *ctx) { window = ctx; }

velk_context *app_window() { return window; }

void app_set_audio(void *state, void (*close)(void *state)) {
  audio_state = state;
  audio_close = state ? close : nullptr;
}

void *app_audio() { return audio_state; }

void app_close_audio() {
  void *state = audio_state;
  void (*close)(void *) = audio_close;
  // Forget first: a close that runs out of memory must not come back here.
  audio_state = nullptr;
  audio_close = nullptr;
  if (state && close)
    close(state);
}
