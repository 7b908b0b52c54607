// What start-up keeps of the platform for the services below the game:
// the game window and the open audio output. Core reaches them here so that
// the out-of-memory exit and the loading screen can close or draw them
// without knowing the game. Main thread only.
#pragma once

struct velk_context;
struct velk_audio;

// Records the game window (null when it is closed).
void app_set_window(velk_context *ctx);
// The game window, or null before it is made.
velk_context *app_window();
// Records the open audio output (null when there is none).
void app_set_audio(velk_audio *state);
// The open audio output, or null.
velk_audio *app_audio();
// Closes the recorded audio output with velk_audio_close, if there is one,
// and forgets it.
void app_close_audio();
