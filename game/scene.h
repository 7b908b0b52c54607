// Scene set-up shared by the 3-D views and the loading screen. Main thread
// only, GL context current.
#pragma once

// Sets the viewport to the drawable, a perspective projection whose
// horizontal field of view is fov degrees at 4:3 and narrower (wider
// windows keep the vertical extent of a 4:3 view), and
// game_state.view_tan_x / view_tan_y, the half extents of the view at
// distance 1, with the lighting record's near and far planes; leaves the
// modelview matrix selected and set to identity.
void scene_set_projection(int width, int height, float fov);
// The half extents scene_set_projection gives for that drawable and fov.
void scene_view_extents(int width, int height, float fov, float *tan_x, float *tan_y);
