// The video-mode list behind the "Video Mode" setting: "Default
// Fullscreen" (the desktop mode), "Windowed", then one "%dx%d" entry per
// display mode of the first listed mode's colour depth, in the platform's
// order. Built at start-up before "@config" is read. Main thread only.
#pragma once

#include <cstdint>

struct velk_display_mode;

extern int32_t video_mode_count;
// Width and height of each entry; (0, 0) for the first two.
extern int32_t (*video_mode_sizes)[2];
extern char **video_mode_names;

// Builds the list from modes (ended by a zero width; null lists none) and
// makes it the Video Mode setting's entries.
void video_mode_list_build(const velk_display_mode *modes);
// Frees the list (shutdown).
void video_mode_list_free();
