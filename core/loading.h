// The loading screen's busy ring, kept turning by long steps such as the
// file index walk. The drawing itself belongs to the renderer, which
// registers it here. Main thread only.
#pragma once

// Counts one busy step, discards every pending input event of the game
// window and, at most once every 1/16 s of the platform clock, draws one
// frame of the busy ring on it (nothing when there is no window or no
// drawable frame). 1 when a close event is pending (it stays queued).
int loading_busy_tick();
// Busy steps counted so far.
int loading_busy_count();
// Sets the drawer of the ring: it sets the projection for the frame size,
// draws the ring for the busy count and flushes the GL queue; the tick
// swaps afterwards. Null draws nothing but still presents the frame.
void loading_set_busy_draw(void (*draw)(int busy_count, int width, int height));

// Drops every pending input event of the game window (none without one),
// except a close event: one is queued again when any was pending, and the
// result is then 1 (else 0).
int loading_discard_input();
