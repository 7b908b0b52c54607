// Models come with tracks and bikes that players make and share: the
// reader must refuse what it cannot read and never keep a triangle that
// reaches outside its vertices or a bone outside the shaders' palette.
#include "render/zm.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  model_record *model = model_parse_memory(data, size, "fuzz.zm");
  for (model_record *m = model; m; m = m->next_mesh) {
    if (m->vertex_count < 0 || m->triangle_count < 0 || m->bone_count < 0 || m->bone_count > MODEL_MAX_BONES)
      abort();
    for (int32_t i = 0; i < 3 * m->triangle_count; i++)
      if ((uint32_t)m->triangles[i] >= (uint32_t)m->vertex_count)
        abort();
    for (int32_t i = 0; m->bone_count > 0 && i < 4 * m->vertex_count; i++)
      if (m->bones[i] < 0 || m->bones[i] >= m->bone_count)
        abort();
  }
  model_free(model);
  return 0;
}
