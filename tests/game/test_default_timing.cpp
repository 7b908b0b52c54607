// The default track's timing and racing lines as the game reads them: the
// gates stand as statues with the stock gate model, texture and shape, the
// timing file reads back to itself, every skill's lines load into every
// section, and the lap plans pick a tested line in every section whose
// transitions the planner accepts, with lap estimates that add up.
#include "bike/autopilot_plan.h"
#include "core/file_index.h"
#include "core/mem.h"
#include "file_roundtrip.h"
#include "game/cameras.h"
#include "game/game_gl_fixture.h"
#include "game/racing_lines.h"
#include "game/statue.h"
#include "game/timing_gates.h"
#include "render/model.h"
#include "render/tex.h"
#include "terrain/sphere_set.h"

#include <cmath>

namespace {

struct DefaultTiming : GameWindowGL {
  void SetUp() override {
    GameWindowGL::SetUp();
    ASSERT_NE(file_index_build(), nullptr);
    game_state.terrain = nullptr;
    game_state.track_folder = (char *)"rabbithill";
    arr_free(&game_state.statues);
    timing_gates_load("@rabbithill/timing_gates");
  }
  void TearDown() override {
    racing_lines_free();
    free_statues();
    game_state.track_folder = nullptr;
    tex_flush(1);
    model_flush(1);
    GameWindowGL::TearDown();
  }
};

// The line of a cell with the given id.
const autopilot_line *line_with_id(int32_t cell, int32_t id) {
  for (int32_t j = 0; j < AUTOPILOT_LINES_PER_SECTION; j++)
    if (game_state.line_sections[cell * AUTOPILOT_LINES_PER_SECTION + j].id == id)
      return &game_state.line_sections[cell * AUTOPILOT_LINES_PER_SECTION + j];
  return nullptr;
}

}  // namespace

TEST_F(DefaultTiming, GatesAndCheckpointsLoad) {
  const game_state_record &g = game_state;
  ASSERT_GE(g.checkpoint_count, 20);
  EXPECT_GE(g.gate_count, 8);
  EXPECT_GE(g.first_lap_sections, 3);
  EXPECT_GE(g.normal_lap_sections, 3);
  EXPECT_LT(g.first_lap_sections, g.first_lap_length);  // some checkpoints are timed only
  // The gates face along the start straight, the way the first checkpoint lies.
  const checkpoint &first = g.checkpoints[g.lap_gates[0] % TIMED_GATE_FLAG];
  for (int32_t i = 0; i < g.gate_count; i++) {
    float a = g.gate_angles[i];
    float fx = -std::sin(a), fz = -std::cos(a);
    EXPECT_GT((first.centre[0] - g.gate_positions[i][0]) * fx + (first.centre[2] - g.gate_positions[i][2]) * fz, 0)
        << "gate " << i;
    const statue *st = statue_at(g.gate_statues[i]);
    ASSERT_NE(st, nullptr);
    ASSERT_NE(st->model, nullptr);
    ASSERT_NE(st->shape, nullptr);
    EXPECT_NE(st->texture, 0);
    EXPECT_STREQ(model_name(st->model), "@startgate.zm");
    EXPECT_STREQ(tex_name((GLuint)st->texture), "@startgate.ppm");
    EXPECT_STREQ(sphere_set_name(st->shape), "@startgate.shp");
  }
  for (int32_t i = 0; i < g.checkpoint_count; i++)
    EXPECT_NEAR(g.checkpoints[i].radius, 20.0f, 1e-4f);
  std::string second = written_text(timing_gates_write);
  EXPECT_EQ(second.find(" null"), std::string::npos) << "stock gates are written in the short form";
  timing_gates_read(nullptr);
  free_statues();
  read_text(second, [](stream *s) { timing_gates_read(s); });
  EXPECT_EQ(written_text(timing_gates_write), second);
}

TEST_F(DefaultTiming, EverySkillPlansTheWholeLap) {
  const game_state_record &g = game_state;
  int32_t f = g.first_lap_sections, n = g.normal_lap_sections, cells = f + n;
  ASSERT_GE(f, 3);
  for (int32_t skill = 0; skill < 3; skill++) {
    racing_lines_alloc();
    ASSERT_EQ(racing_lines_load(skill), 1) << racing_lines_name(skill);
    for (int32_t cell = 0; cell < cells; cell++) {
      int32_t used = 0;
      for (int32_t j = 0; j < AUTOPILOT_LINES_PER_SECTION; j++) {
        const autopilot_line &a = g.line_sections[cell * AUTOPILOT_LINES_PER_SECTION + j];
        if (a.count <= 0)
          continue;
        used++;
        EXPECT_GE(a.count, 3);
        EXPECT_GE(a.tests, AUTOPILOT_MIN_PLAN_TESTS);
        EXPECT_EQ(a.sum_a, a.tests * a.time_a);
        // Samples 32 tics apart up to the first one at or past the end gate.
        EXPECT_LE(a.time_a, (a.count - 1) * AUTOPILOT_SAMPLE_TICS) << "cell " << cell;
        EXPECT_GE(a.time_a, (a.count - 2) * AUTOPILOT_SAMPLE_TICS) << "cell " << cell;
        for (int32_t k = 0; k < a.count; k++)
          ASSERT_LE(std::fabs(a.points[k].speed), 70.0f);
      }
      EXPECT_GE(used, 2) << racing_lines_name(skill) << " cell " << cell;
    }
    for (int32_t kind = 0; kind < AUTOPILOT_PLAN_KINDS; kind++) {
      std::vector<int32_t> ids(cells, 0);
      int32_t first = 0, normal = 0;
      ASSERT_EQ(autopilot_plan_lap(ids.data(), kind, &first, &normal), 1);
      int32_t first_sum = 0, normal_sum = 0;
      for (int32_t cell = 0; cell < cells; cell++) {
        const autopilot_line *a = line_with_id(cell, ids[cell]);
        ASSERT_TRUE(ids[cell] != 0 && a) << racing_lines_name(skill) << " kind " << kind << " cell " << cell;
        // The planned line joins the planned line of the next section.
        int32_t next = cell + 1 < cells ? cell + 1 : f;
        const autopilot_line *b = line_with_id(next, ids[next]);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(autopilot_line_follows(a, b), 1) << racing_lines_name(skill) << " cell " << cell;
        (cell < f ? first_sum : normal_sum) += autopilot_line_cost(a, kind);
      }
      EXPECT_EQ(first, first_sum);
      EXPECT_EQ(normal, normal_sum);
      EXPECT_GT(normal, 60 * 128);  // a lap of the default track takes minutes
      EXPECT_LT(normal, 600 * 128);
    }
    // Read and written again, the file is the same.
    std::string second = written_text(racing_lines_write);
    racing_lines_alloc();
    read_text(second, [](stream *s) { racing_lines_read(s); });
    EXPECT_EQ(written_text(racing_lines_write), second);
  }
}

// The trackside cameras: every checkpoint switches to a camera that stands
// near it, on the ground inside the map, and the cameras come in course order.
TEST_F(DefaultTiming, EveryCheckpointShowsACameraNearIt) {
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
