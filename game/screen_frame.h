// The flat quads and the full-window line frame that the loading screen,
// the HUD, the overlay and the menus draw in. Main thread, GL context
// current.
#pragma once

// A flat quad in the current model-view plane from (x0, y0) to (x1, y1) at
// z 0, in the colour given, with the plain white texture bound, blended by
// its alpha (source alpha, one minus source alpha); blending is off again
// afterwards. Vertices run (x0, y0), (x0, y1), (x1, y1), (x1, y0).
void widget_fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1);
// n such quads in one colour, rects[i] = {x0, y0, x1, y1}, drawn in order
// as one primitive: the same picture as n widget_fill_rect calls.
void widget_fill_rects(float r, float g, float b, float a, const float (*rects)[4], int n);

// A full-window line frame on the plane z = -1 (pushes the model-view
// matrix): the window height holds n text lines, the origin is the
// bottom-left corner of the top line, x grows right in line units.
void menu_begin_lines(int n);
// Pops the frame of menu_begin_lines.
void menu_end();
