// A track's "edinfo" (the editor's gradients). After any input every
// gradient holds as many types as points, types 0 or 1, finite numbers
// within 2^20 and strictly ascending distances, and every height the
// gradient brushes could ask of it is finite.
#include "core/stream.h"
#include "editor/editor_gradient.h"
#include "editor/editor_state.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

static void require(bool ok, int line = __builtin_LINE()) {
  if (ok)
    return;
  fprintf(stderr, "check failed at line %d\n", line);
  abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  editor_state_record &e = editor_state;
  e.view_x = e.view_z = 100.0f;
  stream *s = stream_open_memory(data, size);
  if (!s)
    abort();
  edinfo_read(s);
  stream_close(s);
  require(e.gradients.count == 0 || (e.current_gradient == e.gradients.count - 1));
  for (int32_t i = 0; i < e.gradients.count; i++) {
    e.current_gradient = i;
    const editor_gradient *g = gradient_current();
    require(g->points.count == g->types.count);
    const profile_point *p = (const profile_point *)g->points.data;
    const uint8_t *types = (const uint8_t *)g->types.data;
    for (int32_t j = 0; j < g->points.count; j++) {
      require(types[j] <= 1);
      require(std::isfinite(p[j].distance) && std::fabs(p[j].distance) <= 1048576.0f);
      require(std::isfinite(p[j].height) && std::fabs(p[j].height) <= 1048576.0f);
      require(j == 0 || p[j].distance > p[j - 1].distance);
      require(std::isfinite(gradient_slope_at(j)));
    }
    for (float x : {-3000.0f, -1.0f, 0.0f, 0.5f, 17.0f, 250.0f, 1e6f})
      for (float z : {-50.0f, 0.0f, 3.25f, 400.0f}) {
        require(std::isfinite(gradient_linear_height(x, z)));
        require(std::isfinite(gradient_radial_height(x, z)));
      }
  }
  gradient_free_all();
  return 0;
}
