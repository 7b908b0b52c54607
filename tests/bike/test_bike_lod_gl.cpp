// The bike and rider models of the default data with their lower levels
// of detail: the chains the model loader builds from the "_lod" files
// (distances, fewer triangles a level, the same meshes and materials,
// skinned levels on the same bones), and a cr125 with its rider drawn at
// each level's switch distance next to the full model, which must cover
// the same pixels in much the same colours. The comparison is written as
// test_output/bike/bike_levels.png: a row per level, the full model, the
// level and their difference (times 4), cut out around the bike and
// enlarged.
#include "bike_draw_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using bike_gl::output_dir;

// The switch distances of the levels, feet: 2^N for the "_lodN" files.
const float level_distances[] = {16, 32, 64};
const int level_count = 3;

int all_triangles(const model_record *m) {
  int n = 0;
  for (; m; m = m->next_mesh)
    n += m->triangle_count;
  return n;
}

std::vector<float> materials(const model_record *m) {
  std::vector<float> out;
  for (; m; m = m->next_mesh)
    out.push_back(m->material);
  return out;
}

// Per bone, the box around the full model's vertices on it: 6 floats
// (low x y z, high x y z), a box that holds nothing when no vertex is on it.
std::vector<float> bone_boxes(const model_record *model) {
  std::vector<float> box((size_t)model->bone_count * 6);
  for (int b = 0; b < model->bone_count; b++)
    for (int k = 0; k < 3; k++)
      box[b * 6 + k] = 1e9f, box[b * 6 + 3 + k] = -1e9f;
  for (const model_record *m = model; m; m = m->next_mesh)
    for (int v = 0; v < m->vertex_count; v++) {
      int b = m->bones[4 * v];
      for (int k = 0; k < 3; k++) {
        box[b * 6 + k] = std::min(box[b * 6 + k], m->positions[3 * v + k]);
        box[b * 6 + 3 + k] = std::max(box[b * 6 + 3 + k], m->positions[3 * v + k]);
      }
    }
  return box;
}

class BikeLevelsGL : public bike_gl::fixture {
 protected:
  // The game's view: 640 x 480 with 90 degrees across.
  BikeLevelsGL() {
    FW = 640;
    FH = 480;
    view_tan_y = 0.75;
  }
};

TEST_P(BikeLevelsGL, DefaultBikeModelsLoadWithTheirLevelChains) {
  struct {
    const char *name;
    int bones;
  } cases[] = {
      {"@cr125_frame.zm", 0},      {"@kx450f_frame.zm", 0}, {"@cr125_fork_upper.zm", 0},
      {"@cr125_fork_lower.zm", 0}, {"@cr125_swingarm.zm", 0}, {"@front_wheel.zm", 0},
      {"@rear_wheel.zm", 0},       {"@rider_head.zm", 0},     {"@rider_body.zm", 9},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    const model_record *full = model_load(c.name);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->bone_count, c.bones);
    std::vector<float> boxes = c.bones ? bone_boxes(full) : std::vector<float>();
    const model_record *previous = full;
    int levels = 0;
    for (const model_record *level = full->lod_next; level; level = level->lod_next, levels++) {
      SCOPED_TRACE(level->name);
      if (levels < level_count) {
        EXPECT_FLOAT_EQ(level->lod_distance, level_distances[levels]);
      }
      EXPECT_LT(all_triangles(level), all_triangles(previous));
      EXPECT_EQ(materials(level), materials(full)) << "the same meshes in the same order";
      EXPECT_EQ(level->bone_count, full->bone_count);
      // Every vertex of a skinned level wholly on one bone, and within
      // the part of the full model on that bone (give or take the
      // fraction of an inch coarser tubes are widened by).
      int astray = 0;
      for (const model_record *m = level; m && c.bones; m = m->next_mesh)
        for (int v = 0; v < m->vertex_count; v++) {
          int b = m->bones[4 * v];
          astray += m->weights[4 * v] != 1.0f;
          for (int k = 0; k < 3; k++)
            astray += m->positions[3 * v + k] < boxes[b * 6 + k] - 0.05f ||
                      m->positions[3 * v + k] > boxes[b * 6 + 3 + k] + 0.05f;
        }
      EXPECT_EQ(astray, 0);
      previous = level;
    }
    EXPECT_EQ(levels, level_count);
  }
  // Drawn at the eye and small: no levels.
  for (const char *name : {"@rider_body_fp.zm", "@cr125_side_plates.zm", "@cr125_front_plate.zm", "@rider_plate.zm"}) {
    const model_record *m = model_load(name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m->lod_next, nullptr) << name;
  }
}

const float bike_centre[3] = {0, 3.1f, 3.55f};

// A grey-level picture of a square cut out around the frame's centre,
// enlarged to side x side, written into rgb (rows bottom first, stride
// columns pixels) at column x0, row y0.
void paste(const std::vector<uint8_t> &frame, int fw, int fh, int cut, int side, std::vector<uint8_t> *rgb,
           int stride, int x0, int y0) {
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      int sx = fw / 2 - cut / 2 + x * cut / side, sy = fh / 2 - cut / 2 + y * cut / side;
      memcpy(&(*rgb)[((size_t)(y0 + y) * stride + x0 + x) * 3], &frame[((size_t)sy * fw + sx) * 4], 3);
    }
}

// One bike drawn at one distance, the frame averaged over 4 x 4 views a
// quarter of a pixel apart: a bike a few dozen pixels long is judged as
// the eye takes it in, not by which pixel centres its thinnest tubes
// happen to hit. Per pixel, the colour summed over the samples that show
// the bike and the share of such samples; the first view as drawn.
struct averaged_frame {
  std::vector<float> colour, covered;
  std::vector<uint8_t> first;
  int32_t polygons = 0;
};

TEST_P(BikeLevelsGL, EachLevelAtItsSwitchDistanceLooksLikeTheFullModel) {
  bike_record *b = cr125();
  ASSERT_NE(b, nullptr);
  // From ahead and to the right, a little above: both wheels, the
  // spokes, the tank's gloss and the rider in view.
  float dir[3] = {9.5f, 1.9f, -5.05f};
  float l = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  const int side = 240, columns = 3, J = 4;
  std::vector<uint8_t> picture((size_t)side * columns * side * level_count * 3);
  for (int i = 0; i < level_count; i++) {
    SCOPED_TRACE(level_distances[i]);
    // Just past the switch: every part (the wheels and the rider stand
    // up to 3 feet off the centre) at least the level's distance away.
    float d = level_distances[i] + 3, centre_eye[3];
    for (int k = 0; k < 3; k++)
      centre_eye[k] = bike_centre[k] + dir[k] / l * d;
    float m[16], s[3], u[3], f[3];
    look_at(centre_eye, bike_centre, m, s, u, f);
    float pixel = (float)(2 * view_tan_y * d / FH);  // feet across a pixel at the bike
    averaged_frame frames[2];
    for (int lower = 0; lower < 2; lower++) {
      averaged_frame &a = frames[lower];
      a.colour.assign((size_t)FW * FH * 3, 0);
      a.covered.assign((size_t)FW * FH, 0);
      // A bias far below every distance keeps the full model.
      model_settings.lod_bias = lower ? 0 : -100000;
      for (int j = 0; j < J * J; j++) {
        float dx = ((float)(j % J) + 0.5f) / J - 0.5f, dy = ((float)(j / J) + 0.5f) / J - 0.5f, target[3];
        for (int k = 0; k < 3; k++) {
          float shift = (dx * s[k] + dy * u[k]) * pixel;
          eye[k] = centre_eye[k] + shift;
          target[k] = bike_centre[k] + shift;
        }
        begin(target);
        render_counters.polygons = 0;
        bike_draw(b, BIKE_VIEW_OUTSIDE, eye);
        a.polygons = render_counters.polygons;
        std::vector<uint8_t> px = read_frame("");
        for (size_t p = 0; p < (size_t)FW * FH; p++)
          if (differs_from_sky(&px[p * 4])) {
            a.covered[p] += 1.0f / (J * J);
            for (int k = 0; k < 3; k++)
              a.colour[p * 3 + k] += px[p * 4 + k];
          }
        if (j == 0)
          a.first = px;
      }
    }
    EXPECT_LT(frames[1].polygons, frames[0].polygons) << "the level is drawn";
    // The same area covered (within a few percent), in the same colours:
    // the mean colour of the bike and, block by block (8 x 8 pixels, so
    // that an edge moving by a pixel is not counted against it), the
    // share of each block the bike covers.
    double covered[2] = {0, 0}, sum[2][3] = {};
    const int B = 8, bw = FW / B, bh = FH / B;
    std::vector<double> blocks[2];
    for (int lower = 0; lower < 2; lower++) {
      blocks[lower].assign((size_t)bw * bh, 0);
      for (int y = 0; y < FH; y++)
        for (int x = 0; x < FW; x++) {
          size_t p = (size_t)y * FW + x;
          covered[lower] += frames[lower].covered[p];
          blocks[lower][(size_t)(y / B) * bw + x / B] += frames[lower].covered[p] / (B * B);
          for (int k = 0; k < 3; k++)
            sum[lower][k] += frames[lower].colour[p * 3 + k];
        }
    }
    ASSERT_GT(covered[0], 0);
    ASSERT_GT(covered[1], 0);
    EXPECT_NEAR(covered[1], covered[0], 0.04 * covered[0]);
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(sum[1][k] / (covered[1] * J * J), sum[0][k] / (covered[0] * J * J), 4.0) << "channel " << k;
    double worst_block = 0;
    for (size_t q = 0; q < blocks[0].size(); q++)
      worst_block = std::max(worst_block, std::abs(blocks[0][q] - blocks[1][q]));
    EXPECT_LT(worst_block, 0.15);
    // The bike fills about 9 feet of the cut at every distance.
    int cut = std::min(FH, (int)(9 / pixel));
    std::vector<uint8_t> diff(frames[0].first.size());
    for (size_t p = 0; p < diff.size(); p++)
      diff[p] = (uint8_t)std::min(255, 4 * std::abs(frames[0].first[p] - frames[1].first[p]));
    int row = level_count - 1 - i;  // the nearest level on top
    paste(frames[0].first, FW, FH, cut, side, &picture, side * columns, 0, row * side);
    paste(frames[1].first, FW, FH, cut, side, &picture, side * columns, side, row * side);
    paste(diff, FW, FH, cut, side, &picture, side * columns, 2 * side, row * side);
  }
  EXPECT_TRUE(img_write_png_rgb((output_dir() + "bike_levels" + suffix() + ".png").c_str(), picture.data(),
                                side * columns, side * level_count));
}

INSTANTIATE_TEST_SUITE_P(Contexts, BikeLevelsGL, ::testing::ValuesIn(gl_context_kinds), gl_kind_name);

}  // namespace
