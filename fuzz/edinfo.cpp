// A track's "edinfo" (the editor's gradients), in an editor started once on
// a small made grid (33 points a side, spacing 1, a sloped hill). Input:
// four floats (16 bytes, any bits; those finite and within 2^20 are used
// as two world points), then the file. After the read every gradient holds
// as many types as points, types 0 or 1, finite numbers (heights within
// 2^20, distances within 2^22) and strictly ascending distances; every
// profile height, linear and radial height at fixed and fuzzed points is
// finite; so after "Set From Terrain" and one Placement drag step. Written, read and written twice more, the
// last two files are equal (the first re-read may drop points whose
// distances print alike).
#include "core/stream.h"
#include "editor/editor_gradient.h"
#include "editor/editor_settings.h"
#include "editor/editor_state.h"
#include "fuzz/fuzz_require.h"
#include "fuzz/fuzz_scratch.h"
#include "state/game_state.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

static const float LIMIT = 1048576.0f;            // 2^20: ends and heights
static const float DISTANCE_LIMIT = 4194304.0f;  // 2^22: an axis between such ends

static void start_editor() {
  static terrain_record terrain;
  fuzz_scratch::start_once("edinfo");
  if (terrain_grid_create(&terrain, 4, 1.0f) != 1)
    abort();
  const int n = terrain.side;
  for (int z = 0; z < n; z++)
    for (int x = 0; x < n; x++)
      terrain.heights[z * n + x] = 0.25f * x + 4.0f * std::sin(0.3f * z);
  game_state_record &g = game_state;
  g.window_width = g.window_height = n - 1;
  g.track_folder = nullptr;  // no track: editor_start reads no "edinfo"
  g.mouse_x = g.mouse_y = (n - 1) / 2;
  editor_zoom.value = 0.0;
  editor_start(&terrain);
}

static void require_gradients(const std::vector<std::pair<float, float>> &points) {
  editor_state_record &e = editor_state;
  fuzz_require(e.gradients.count == 0 || (e.current_gradient >= 0 && e.current_gradient < e.gradients.count));
  const int32_t current = e.current_gradient;
  for (int32_t i = 0; i < e.gradients.count; i++) {
    e.current_gradient = i;
    const editor_gradient *g = gradient_current();
    fuzz_require(g->points.count == g->types.count);
    const profile_point *p = (const profile_point *)g->points.data;
    const uint8_t *types = (const uint8_t *)g->types.data;
    for (int32_t j = 0; j < g->points.count; j++) {
      fuzz_require(types[j] <= 1);
      fuzz_require(std::isfinite(p[j].distance) && std::fabs(p[j].distance) <= DISTANCE_LIMIT);
      fuzz_require(std::isfinite(p[j].height) && std::fabs(p[j].height) <= LIMIT);
      fuzz_require(j == 0 || p[j].distance > p[j - 1].distance);
      fuzz_require(std::isfinite(gradient_slope_at(j)));
      fuzz_require(std::isfinite(gradient_profile_height(p[j].distance)));
      if (j > 0) {
        const float mid = 0.5f * (p[j - 1].distance + p[j].distance);
        fuzz_require(std::isfinite(gradient_profile_height(mid)));
      }
    }
    for (float d : {-LIMIT, -1.0f, 0.0f, 0.5f, 1e3f, LIMIT})
      fuzz_require(std::isfinite(gradient_profile_height(d)));
    std::vector<std::pair<float, float>> at = points;
    for (float x : {-3000.0f, -1.0f, 0.0f, 0.5f, 17.0f, 250.0f, 1e6f})
      for (float z : {-50.0f, 0.0f, 3.25f, 400.0f})
        at.push_back({x, z});
    for (const auto &q : at) {
      fuzz_require(std::isfinite(gradient_linear_height(q.first, q.second)));
      fuzz_require(std::isfinite(gradient_radial_height(q.first, q.second)));
    }
  }
  e.current_gradient = current;
}

static std::string written() {
  stream *s = stream_open("@edinfo", "wb");
  fuzz_require(s != nullptr);
  fuzz_require(edinfo_write(s) == 1);
  stream_close(s);
  return fuzz_scratch::read_named("@edinfo");
}

static void read_text(const std::string &text) {
  gradient_free_all();
  stream *s = stream_open_memory(text.data(), text.size());
  fuzz_require(s != nullptr);
  edinfo_read(s);
  stream_close(s);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static int started = (start_editor(), 1);
  (void)started;
  if (size < 16)
    return 0;
  float f[4];
  memcpy(f, data, sizeof f);
  std::vector<std::pair<float, float>> points;
  for (int i = 0; i < 4; i += 2)
    if (std::isfinite(f[i]) && std::isfinite(f[i + 1]) && std::fabs(f[i]) <= LIMIT && std::fabs(f[i + 1]) <= LIMIT)
      points.push_back({f[i], f[i + 1]});

  read_text(std::string((const char *)data + 16, size - 16));
  require_gradients(points);

  if (editor_state.current_gradient >= 0) {
    gradient_set_from_terrain();
    require_gradients(points);
    // One Placement drag step from end 1 to a fuzzed point (or the centre).
    const editor_gradient *g = gradient_current();
    const float px = points.empty() ? 16.0f : points[0].first, pz = points.empty() ? 16.0f : points[0].second;
    gradient_placement_press(g->x1, g->z1);
    gradient_placement_drag(px, pz);
    gradient_placement_release();
    require_gradients(points);
  }

  const std::string first = written();
  read_text(first);
  require_gradients(points);
  const std::string second = written();
  read_text(second);
  const std::string third = written();
  if (second != third) {
    fprintf(stderr, "second write:\n%s\nthird write:\n%s\n", second.c_str(), third.c_str());
    fuzz_require(false);
  }
  gradient_free_all();
  return 0;
}
