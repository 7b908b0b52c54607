// The title screen: shown by the frame loop while no track is loaded and
// by the loading screen under its step text. Draws into the current frame
// after scene_set_projection. Main thread only, GL context current.
#pragma once

// Black, the title picture (or the game's name when there is none) centred
// 2:1 on the view, the message on the first of 25 lines when it is not
// empty, and the build text in the bottom-right corner.
void splash_draw(const char *message);
// The build text right-aligned to the bottom-right corner in grey with a
// shadow, one line 1/32 of the window height (the menus' background too).
void splash_draw_build_text();
