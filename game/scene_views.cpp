// Camera poses handed to the scene renderer.
#include "game/scene_views.h"

#include "bike/bike.h"
#include "game/cameras.h"
#include "state/game_state.h"
#include "game/scene_render.h"

namespace {

void render_pose(const camera_pose &pose) {
  scene_render(pose.position, pose.rotation, pose.fov, pose.viewed_slot);
}

}  // namespace

void scene_render_first_person(dBodyID rider_body, int32_t viewed_slot) {
  camera_pose pose;
  camera_first_person(rider_body, viewed_slot, &pose);
  render_pose(pose);
}

void scene_render_chase(bike_record *bike, int follow) {
  dBodyID frame = bike_frame_body(bike);
  camera_pose pose;
  camera_chase(frame, follow, &pose);
  render_pose(pose);
  // ODE returns a pointer to the body's own vector, whose dReal may be double, so each component
  // is narrowed to float. The store follows the draw, so scene_render runs before this update.
  const dReal *v = dBodyGetLinearVel(frame);
  for (int i = 0; i < 3; i++)
    game_state.camera_velocity[i] = (float)v[i];
}

int scene_render_trackside() {
  camera_pose pose;
  // Held until the view is drawn, so the caller can lay its list over the finished scene.
  int track_camera_shown = camera_trackside(&pose);
  render_pose(pose);
  return track_camera_shown;
}

void scene_render_quat(const float *position, const float *quaternion, float fov) {
  camera_pose pose;
  for (int i = 0; i < 3; i++)
    pose.position[i] = position[i];
  camera_rotation_quat(quaternion, pose.rotation);
  pose.fov = fov;
  // Slots start at 0, so -1 names no rider as the viewed one.
  pose.viewed_slot = -1;
  render_pose(pose);
}
