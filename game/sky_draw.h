// The sky box: five textured faces of the cube -1..1 around the camera,
// drawn under the camera's rotation alone so the sky never comes nearer.
// Main thread only, GL context current.
#pragma once

// The column-major 4x4 view matrix of a camera rotation (row by row, its
// columns the camera's right, up and backward axes): its transpose, no
// translation.
void sky_view_matrix(const float *rotation, float out[16]);
// Draws the faces north (z = -1), east (x = +1), south (z = +1), west
// (x = -1) and up (y = +1) with the textures of game_state.sky_textures in
// white, with the current program and matrices (the modelview holding the
// rotation only), depth writes and blending off; depth writes go back on.
void sky_draw_box();
