// The default track's trackside cameras against its timing: every
// checkpoint switches to a camera that stands near it , on the ground
// inside the map, and the cameras come in course order.
#include "core/file_index.h"
#include "core/mem.h"
#include "game/cameras.h"
#include "game/game_gl_fixture.h"
#include "game/statue.h"
#include "game/timing_gates.h"
#include "render/model.h"
#include "render/tex.h"

#include <cmath>

namespace {

struct DefaultCameras : GameWindowGL {
  void SetUp() override {
    GameWindowGL::SetUp();
    ASSERT_NE(file_index_build(), nullptr);
    game_state.terrain = nullptr;
    game_state.track_folder = (char *)"rabbithill";
    arr_free(&game_state.statues);
    timing_gates_load("@rabbithill/timing_gates");
  }
  void TearDown() override {
    for (int32_t i = 0; i < game_state.statues.count; i++)
      mem_free(statue_at(i)->shape);
    arr_free(&game_state.statues);
    game_state.track_folder = nullptr;
    tex_flush(1);
    model_flush(1);
    GameWindowGL::TearDown();
  }
};

TEST_F(DefaultCameras, EveryCheckpointShowsACameraNearIt) {
  const game_state_record &g = game_state;
  ASSERT_GE(g.checkpoint_count, 20);
  ASSERT_EQ(cameras_load("rabbithill", nullptr), 8);
  const track_camera *cams = (const track_camera *)track_cameras.data;
  // The lap's length, near enough: checkpoint to checkpoint round the loop.
  double lap = 0;
  for (int i = 0; i < g.checkpoint_count; i++) {
    const float *a = g.checkpoints[i].centre, *b = g.checkpoints[(i + 1) % g.checkpoint_count].centre;
    lap += std::hypot(a[0] - b[0], a[2] - b[2]);
  }
  int last = 0;
  for (int i = 0; i < g.checkpoint_count; i++) {
    int c = camera_gate_map[i];
    ASSERT_GE(c, 0) << "checkpoint " << i << " has no camera";
    ASSERT_LT(c, track_cameras.count);
    EXPECT_GE(c, last) << "cameras follow the course from the finish line";
    last = c;
    // Within half a camera's stretch of the course (plus its offset to
    // the side and a checkpoint's spacing) of the checkpoint.
    const checkpoint &k = g.checkpoints[i];
    double reach = lap / (2 * track_cameras.count) + 30 + lap / g.checkpoint_count;
    EXPECT_LT(std::hypot(cams[c].x - k.centre[0], cams[c].z - k.centre[2]), reach) << "checkpoint " << i;
  }
  for (int i = g.checkpoint_count; i < CAMERA_GATE_MAP_SIZE; i++)
    ASSERT_EQ(camera_gate_map[i], -1) << i;
  for (int c = 0; c < track_cameras.count; c++) {
    EXPECT_GT(cams[c].x, 0);
    EXPECT_LT(cams[c].x, 1024);
    EXPECT_GT(cams[c].z, 0);
    EXPECT_LT(cams[c].z, 1024);
    EXPECT_GT(cams[c].y, 0) << "above the ground";
    EXPECT_TRUE(cams[c].autofov_size > 0 || (cams[c].fov >= 30 && cams[c].fov <= 100)) << c;
  }
}

}  // namespace
