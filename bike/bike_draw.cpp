// Bike and rider drawing (see bike_draw.h).
#include "bike/bike_draw.h"

#include "bike/autopilot_lines.h"
#include "bike/bike.h"
#include "bike/bike_pose.h"
#include "state/game_state.h"
#include "state/run_options.h"
#include "render/gl.h"
#include "render/imm.h"
#include "render/model.h"

namespace {

// The three units of the lit program: colour (0), normal map (1),
// specular map (2); a missing map is the flat normal or plain white.
void bind_texture_set(uint32_t texture, uint32_t normal_map, uint32_t specular_map) {
  // The units are bound from 2 down to 0 so that unit 0 is the active one on return.
  qzglActiveTexture(GL_TEXTURE2);
  qzglBindTexture(GL_TEXTURE_2D, specular_map ? specular_map : gl_white_texture);
  // Records whether the bike really has a specular map, which the binding alone no longer shows
  // once white has taken the place of a missing one.
  model_specular_flag = specular_map != 0;
  qzglActiveTexture(GL_TEXTURE1);
  qzglBindTexture(GL_TEXTURE_2D, normal_map ? normal_map : gl_flat_normal_texture);
  qzglActiveTexture(GL_TEXTURE0);
  qzglBindTexture(GL_TEXTURE_2D, texture ? texture : gl_white_texture);
}

// A missing model, or one without a reflection in the reflection pass, is skipped before the
// matrix push, so push and pop stay paired on each path.
void draw_rigid(const model_record *model, dBodyID body, const float *eye, int reflection) {
  if (!model || (reflection && !model_has_reflection(model)))
    return;
  float position[3], rotation[9];
  body_push_transform(body, position, rotation);
  if (reflection)
    model_draw_reflection_rigid(model, eye, position, rotation);
  else
    model_draw_rigid(model, eye, position, rotation);
  qzglPopMatrix();
}

void draw_skinned(const model_record *model, const bike_info *info, const bike_rider_pose &pose, const float *eye,
                  int reflection) {
  if (!model || (reflection && !model_has_reflection(model)))
    return;
  // The bones carry the rider into the world: no transform of its own.
  const float *rest = &info->bone_rest[0][0], *at = &pose.bone_positions[0][0], *frames = &pose.bone_frames[0][0];
  // The pointers give the bone tables as flat runs of floats, BIKE_BONES entries each. Rest
  // positions come from the model info, current positions and frames from the pose, all in the
  // same bone order.
  if (reflection)
    model_draw_reflection(model, eye, pose.position, pose.rotation, rest, at, frames, BIKE_BONES);
  else
    model_draw(model, eye, pose.position, pose.rotation, rest, at, frames, BIKE_BONES);
}

void draw_head(const model_record *model, const float head[16], const float *eye, int reflection) {
  if (!model || (reflection && !model_has_reflection(model)))
    return;
  const float position[3] = {head[12], head[13], head[14]};
  // The head matrix is stored by columns, as OpenGL wants it, with the position in elements 12 to
  // 14. The rotation is picked out by rows (0, 4, 8 first) to match what body_push_transform hands
  // to the same draw calls.
  const float rotation[9] = {head[0], head[4], head[8], head[1], head[5], head[9], head[2], head[6], head[10]};
  qzglPushMatrix();
  qzglMultMatrixf(head);
  if (reflection)
    model_draw_reflection_rigid(model, eye, position, rotation);
  else
    model_draw_rigid(model, eye, position, rotation);
  qzglPopMatrix();
}

void draw_line_markers(const bike_record *bike) {
  qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
  qzglDisable(GL_BLEND);
  // One batch of quads holds all markers, because debug_marker_draw only emits colours and
  // vertices and relies on its caller to begin and end.
  imm_begin(GL_QUADS);
  imm_in_primitive = 1;
  const autopilot_point *points = (const autopilot_point *)bike->path.data;
  // A path without data gives an empty batch.
  for (int32_t i = 0; points && i < bike->path.count; i++) {
    const autopilot_point &p = points[i];
    const float at[3] = {p.x, p.y, p.z};
    static const float current[3] = {1, 1, 1}, airborne[3] = {0.5f, 0.5f, 1}, ground[3] = {0.5f, 0.5f, 0.5f};
    // The point the autopilot is at stands out in white and twice as high; a negative speed marks
    // a point as airborne, drawn bluish, and the rest are grey.
    if (i == bike->autopilot.path_index)
      debug_marker_draw(at, current, 0.25f);
    else
      debug_marker_draw(at, p.speed < 0 ? airborne : ground, 0.125f);
  }
  imm_in_primitive = 0;
  imm_end();
}

// A square of half-side r at height y about (x, z), facing up (or down).
void marker_square(float x, float y, float z, float r, int up) {
  // The first two edges run along +z and then +x, whose cross product points to +y, so the square
  // faces up. The other branch goes round the opposite way and faces down.
  if (up) {
    imm_vertex3(x - r, y, z - r);
    imm_vertex3(x - r, y, z + r);
    imm_vertex3(x + r, y, z + r);
    imm_vertex3(x + r, y, z - r);
  } else {
    imm_vertex3(x - r, y, z - r);
    imm_vertex3(x + r, y, z - r);
    imm_vertex3(x + r, y, z + r);
    imm_vertex3(x - r, y, z + r);
  }
}

}  // namespace

// Leaves a matrix pushed on the stack: the caller must pop it after drawing.
void body_push_transform(dBodyID body, float position[3], float rotation[9]) {
  const dReal *p = dBodyGetPosition(body), *R = dBodyGetRotation(body);
  float m[16] = {0};
  for (int r = 0; r < 3; r++) {
    position[r] = (float)p[r];
    for (int c = 0; c < 3; c++) {
      // ODE keeps a rotation as rows of four, the fourth being padding, hence the stride of 4. The
      // 3 x 3 copy drops the padding and stays in rows, while the OpenGL matrix is stored by
      // columns: R[6] (row 1, column 2) goes to rotation[5] and to m[9].
      rotation[r * 3 + c] = (float)R[r * 4 + c];
      m[c * 4 + r] = (float)R[r * 4 + c];
    }
  }
  m[15] = 1;
  qzglPushMatrix();
  // Translation comes before rotation in the calls, so a vertex is first turned about the body's
  // origin and then moved to its place.
  qzglTranslatef(position[0], position[1], position[2]);
  qzglMultMatrixf(m);
}

void debug_marker_draw(const float point[3], const float colour[3], float height) {
  float x = point[0], y = point[1], z = point[2];
  imm_color(0, 0, 0, 1);
  // The black squares reach 1.5 out and the coloured ones only 1, which leaves a dark rim from
  // above and below. The height keeps the colours clear of the black: at y = 10 and height 0.25
  // they lie at 10.25 and 9.75.
  marker_square(x, y, z, 1.5f, 1);
  marker_square(x, y, z, 1.5f, 0);
  imm_color(colour[0], colour[1], colour[2], 1);
  marker_square(x, y + height, z, 1, 1);
  marker_square(x, y - height, z, 1, 0);
}

void bike_draw(const bike_record *bike, int view_type, const float eye[3]) {
  // The frame body alone is tested; the other parts' bodies are taken to exist along with it.
  if (!bike || !bike->bodies[BIKE_FRAME])
    return;
  const bike_info *info = bike_info_of(bike);
  const dBodyID *body = bike->bodies;
  // In the rider's own view, with the rider on the bike, the parts under
  // and behind the seat would only fill the view.
  int seated_view = (view_type == BIKE_VIEW_FIRST_PERSON_HIDDEN || view_type == BIKE_VIEW_FIRST_PERSON_BODY) &&
                    bike->crash_timer == 0;
  int outside = view_type == BIKE_VIEW_OUTSIDE;
  int rider_drawn = view_type != BIKE_VIEW_FIRST_PERSON_HIDDEN;
  const model_record *rider_model = bike->rider_model;
  // The first-person model is optional; without it the normal rider model is drawn in this view
  // too.
  if (view_type == BIKE_VIEW_FIRST_PERSON_BODY && bike->rider_fp_model)
    rider_model = bike->rider_fp_model;

  // One pose serves the rider, helmet and rider plate in both passes, so the reflections lie
  // exactly on the surfaces drawn before.
  bike_rider_pose pose;
  bike_rider_pose_compute(bike, &pose);
  float head[16];
  bike_head_matrix(bike, &pose, head);

  // Bike parts, wheels, rider and helmet, lit and blended.
  gl_use_program(GL_SLOT_NORM_SPEC_LIT);
  qzglEnable(GL_BLEND);
  qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Parts are grouped by texture set, so a part must be drawn before the next set is bound.
  bind_texture_set(bike->bike_texture, bike->bike_normal_map, bike->bike_specular_map);
  draw_rigid(bike->frame_model, body[BIKE_FRAME], eye, 0);
  draw_rigid(bike->fork_upper_model, body[BIKE_FORK_UPPER], eye, 0);
  draw_rigid(bike->fork_lower_model, body[BIKE_FORK_LOWER], eye, 0);
  if (!seated_view)
    draw_rigid(bike->swingarm_model, body[BIKE_SWINGARM], eye, 0);
  bind_texture_set(bike->wheel_texture, bike->wheel_normal_map, bike->wheel_specular_map);
  draw_rigid(bike->front_wheel_model, body[BIKE_FRONT_WHEEL], eye, 0);
  if (!seated_view)
    draw_rigid(bike->rear_wheel_model, body[BIKE_REAR_WHEEL], eye, 0);
  if (rider_drawn && bike->rider_model) {
    bind_texture_set(bike->rider_texture, bike->rider_normal_map, bike->rider_specular_map);
    draw_skinned(rider_model, info, pose, eye, 0);
  }
  if (outside && bike->head_model) {
    bind_texture_set(bike->head_texture, bike->head_normal_map, bike->head_specular_map);
    draw_head(bike->head_model, head, eye, 0);
  }

  // Number plates.
  bind_texture_set(bike->number_texture, 0, 0);
  // The front plate moves with the upper fork and the side plates with the frame, so they need no
  // bodies of their own.
  draw_rigid(bike->front_plate_model, body[BIKE_FORK_UPPER], eye, 0);
  draw_rigid(bike->side_plates_model, body[BIKE_FRAME], eye, 0);
  if (outside)
    draw_skinned(bike->rider_plate_model, info, pose, eye, 0);

  // Reflections, added on top with the sky as the environment.
  qzglBlendFunc(GL_ONE, GL_ONE);
  // Unit 1 is not touched here and keeps the flat normal map bound for the plates.
  qzglActiveTexture(GL_TEXTURE2);
  qzglBindTexture(GL_TEXTURE_2D, 0);
  qzglActiveTexture(GL_TEXTURE0);
  qzglBindTexture(GL_TEXTURE_2D, (GLuint)game_state.sky_textures[5]);
  gl_use_program(GL_SLOT_NORM_ENV);
  draw_rigid(bike->frame_model, body[BIKE_FRAME], eye, 1);
  draw_rigid(bike->fork_upper_model, body[BIKE_FORK_UPPER], eye, 1);
  // Fork lower and front wheel lose only their reflection in the seated view; their lit drawing
  // above still takes place.
  if (!seated_view) {
    draw_rigid(bike->fork_lower_model, body[BIKE_FORK_LOWER], eye, 1);
    draw_rigid(bike->swingarm_model, body[BIKE_SWINGARM], eye, 1);
    draw_rigid(bike->front_wheel_model, body[BIKE_FRONT_WHEEL], eye, 1);
    draw_rigid(bike->rear_wheel_model, body[BIKE_REAR_WHEEL], eye, 1);
  }
  if (rider_drawn && bike->rider_model)
    draw_skinned(rider_model, info, pose, eye, 1);
  if (outside)
    draw_head(bike->head_model, head, eye, 1);
  draw_rigid(bike->front_plate_model, body[BIKE_FORK_UPPER], eye, 1);
  draw_rigid(bike->side_plates_model, body[BIKE_FRAME], eye, 1);
  if (outside)
    draw_skinned(bike->rider_plate_model, info, pose, eye, 1);

  // Leaves unit 1 empty, unit 0 active and the unlit program in use, which the line markers below
  // need. The blend function is not put back.
  qzglActiveTexture(GL_TEXTURE1);
  qzglBindTexture(GL_TEXTURE_2D, 0);
  qzglActiveTexture(GL_TEXTURE0);
  gl_use_program(GL_SLOT_UNLIT);

  // Comes last because the markers switch blending off and bind their own texture.
  if (run_options.verbose == 2)
    draw_line_markers(bike);
}
