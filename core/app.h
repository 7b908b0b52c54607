// What start-up keeps of the platform for the services below the game:
// the game window and the open audio output. Core reaches them here so that
// the out-of-memory exit and the loading screen can close or draw them
// without knowing the game. Main thread only.
#pragma once

struct velk_context;

// Records the game window (null when it is closed).
void app_set_window(velk_context *ctx);
// The game window, or null before it is made.
velk_context *app_window();
// Records the open audio output state and the call that closes it (the
// audio front end's close); null forgets it.
void app_set_audio(void *state, void (*close)(void *state));
// The open audio output state, or null.
void *app_audio();
// Closes the recorded audio output, if any, and forgets it.
void app_close_audio();
