// Statues drawn in their ordinary and reflection passes.
#include "game/scene_statues.h"

#include "state/settings.h"
#include "state/game_state.h"
#include "state/run_options.h"
#include "game/statue.h"
#include "render/gl.h"
#include "render/gl_queue.h"
#include "render/model.h"
#include "render/zm.h"

#include <cmath>

namespace {

// Binds id on texture unit `unit` unless it is bound there already.
void bind_on_change(int unit, GLuint id, GLuint *bound) {
  if (*bound == id)
    return;
  qzglActiveTexture(GL_TEXTURE0 + unit);
  qzglBindTexture(GL_TEXTURE_2D, id);
  render_counters.texture_binds++;
  *bound = id;
}

void unbind_unit(int unit) {
  qzglActiveTexture(GL_TEXTURE0 + unit);
  qzglBindTexture(GL_TEXTURE_2D, 0);
  render_counters.texture_binds++;
}

int drawable(const statue *s) { return s && s->model && s->texture; }

// The farthest vertex of any mesh of any level of detail from the model's
// origin, in model units; -1 when a mesh keeps no positions to measure.
double model_reach(const model_record *model) {
  double reach2 = 0;
  for (const model_record *level = model; level; level = level->lod_next)
    for (const model_record *mesh = level; mesh; mesh = mesh->next_mesh) {
      if (!mesh->positions && mesh->vertex_count > 0)
        return -1;
      for (int32_t v = 0; v < mesh->vertex_count; v++) {
        const float *p = mesh->positions + 3 * v;
        double d2 = (double)p[0] * p[0] + (double)p[1] * p[1] + (double)p[2] * p[2];
        reach2 = d2 > reach2 ? d2 : reach2;
      }
    }
  return std::sqrt(reach2);
}

}  // namespace

int statue_outside_view(const statue *s, const double planes[6][4]) {
  // A posed statue's bones may carry vertices anywhere: always drawn; so is
  // a model whose extent is unknown.
  double reach = model_reach(s->model);
  if (s->pose_bones > 0 || reach < 0)
    return 0;
  // The orientation's Frobenius norm bounds how far it can stretch a vertex.
  double stretch2 = 0;
  for (float r : s->orientation)
    stretch2 += (double)r * r;
  // A foot of slack beside float rounding; facing statues turn about y
  // only, which keeps their reach.
  double radius = reach * std::sqrt(stretch2 > 1 ? stretch2 : 1) + 1;
  for (int i = 0; i < 6; i++) {
    const double *q = planes[i];
    double scale = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    if (q[0] * s->x + q[1] * s->y + q[2] * s->z + q[3] < -radius * scale)
      return 1;
  }
  return 0;
}

float statue_draw_instance(statue *s, const float *camera, int reflection) {
  float d[3] = {camera[0] - s->x, camera[1] - s->y, camera[2] - s->z};
  double distance = std::sqrt((double)d[0] * d[0] + (double)d[1] * d[1] + (double)d[2] * d[2]);
  double detail = setting_model_detail.value;
  if (detail <= 10) {
    double cut = detail * detail * 20;
    if (distance > cut)
      return (float)(cut * cut);
  }
  if (s->facing_distance != 0) {
    double far = distance * run_options.lod_scale, facing = (double)s->facing_distance - run_options.lod_bias;
    float flat = std::sqrt(d[0] * d[0] + d[2] * d[2]);
    if (far * far > facing * facing && flat > 0) {
      float cx = d[0] / flat, cz = d[2] / flat;
      const float turned[9] = {cz, 0, cx, 0, 1, 0, -cx, 0, cz};
      for (int i = 0; i < 9; i++)
        s->orientation[i] = turned[i];
    }
  }
  const float *r = s->orientation;
  // Row-major rotation applied to model coordinates, as a column-major matrix.
  const float m[16] = {r[0], r[3], r[6], 0, r[1], r[4], r[7], 0, r[2], r[5], r[8], 0, s->x, s->y, s->z, 1};
  const float position[3] = {s->x, s->y, s->z};
  qzglPushMatrix();
  qzglMultMatrixf(m);
  if (reflection)
    model_draw_reflection(s->model, camera, position, r, s->pose_a, s->pose_b, s->pose_rotations, s->pose_bones);
  else
    model_draw(s->model, camera, position, r, s->pose_a, s->pose_b, s->pose_rotations, s->pose_bones);
  qzglPopMatrix();
  return 0;
}

void statues_draw(const float *camera) {
  growable_array &all = game_state.statues;
  // Statues wholly outside the view cost a draw each and show nothing.
  double planes[6][4];
  gl_view_planes(planes);
  gl_use_program(GL_SLOT_NORM_SPEC_LIT);
  qzglEnable(GL_BLEND);
  qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  GLuint bound[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  for (int32_t i = 0; i < all.count; i++) {
    statue *s = statue_at(i);
    if (!drawable(s) || statue_outside_view(s, planes))
      continue;
    bind_on_change(0, (GLuint)s->texture, &bound[0]);
    bind_on_change(1, s->normal_texture ? (GLuint)s->normal_texture : gl_flat_normal_texture, &bound[1]);
    bind_on_change(2, s->specular_texture ? (GLuint)s->specular_texture : gl_white_texture, &bound[2]);
    model_specular_flag = s->specular_texture != 0;
    qzglActiveTexture(GL_TEXTURE0);
    statue_draw_instance(s, camera, 0);
  }
  model_specular_flag = 0;
  unbind_unit(2);
  unbind_unit(1);
  qzglActiveTexture(GL_TEXTURE0);

  gl_use_program(GL_SLOT_NORM_ENV);
  qzglBlendFunc(GL_ONE, GL_ONE);
  qzglBindTexture(GL_TEXTURE_2D, (GLuint)game_state.sky_textures[5]);
  qzglActiveTexture(GL_TEXTURE0 + 1);
  GLuint normal = 0xFFFFFFFFu;
  for (int32_t i = 0; i < all.count; i++) {
    statue *s = statue_at(i);
    if (!drawable(s) || !model_has_reflection(s->model) || statue_outside_view(s, planes))
      continue;
    GLuint want = s->normal_texture ? (GLuint)s->normal_texture : gl_flat_normal_texture;
    if (want != normal) {
      qzglBindTexture(GL_TEXTURE_2D, want);
      render_counters.texture_binds++;
      normal = want;
    }
    statue_draw_instance(s, camera, 1);
  }
  unbind_unit(1);
  unbind_unit(0);
  qzglDisable(GL_BLEND);
  gl_use_program(GL_SLOT_UNLIT);
}
