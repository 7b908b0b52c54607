#include "game/sky_draw.h"

#include "state/game_state.h"
#include "render/gl.h"
#include "render/imm.h"

namespace {

// Corners of each face as seen from inside: top-left, bottom-left,
// bottom-right, top-right. The sky generator paints its images for this
// layout (tools/gen_sky.cpp).
const float sky_faces[5][4][3] = {
    {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}},  // north
    {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},      // east
    {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},      // south
    {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},  // west
    {{1, 1, -1}, {1, 1, 1}, {-1, 1, 1}, {-1, 1, -1}},      // up
};
// Inset by a texel's worth so the clamped edges never show a seam.
const float sky_texcoords[4][2] = {
    {1.0f / 128, 1.0f / 128}, {1.0f / 128, 127.0f / 128}, {127.0f / 128, 127.0f / 128}, {127.0f / 128, 1.0f / 128}};

}  // namespace

void sky_view_matrix(const float *rotation, float out[16]) {
  for (int j = 0; j < 4; j++)
    for (int i = 0; i < 4; i++)
      out[4 * j + i] = i < 3 && j < 3 ? rotation[3 * j + i] : (i == j ? 1.0f : 0.0f);
}

void sky_draw_box() {
  qzglDepthMask(GL_FALSE);
  qzglDisable(GL_BLEND);
  imm_color(1, 1, 1, 1);
  for (int f = 0; f < 5; f++) {
    qzglBindTexture(GL_TEXTURE_2D, (GLuint)game_state.sky_textures[f]);
    imm_begin(GL_QUADS);
    for (int c = 0; c < 4; c++) {
      imm_texcoord(sky_texcoords[c][0], sky_texcoords[c][1]);
      imm_vertex3(sky_faces[f][c][0], sky_faces[f][c][1], sky_faces[f][c][2]);
    }
    imm_end();
  }
  qzglDepthMask(GL_TRUE);
}
