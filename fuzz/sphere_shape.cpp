// Sphere-set shape files (".shp") from shared tracks' statues: the file is
// loaded through the shape cache and copied into an instance as a statue
// would be. Any set that loads must hold 0..4096 spheres of finite values
// and a finite bounding radius, and its instance must transform into
// finite centres.
#include "fuzz/fuzz_scratch.h"
#include "core/mem.h"
#include "terrain/sphere_set.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

static std::string shape_path;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  shape_path = fuzz_scratch::make("sphere_shape") + "/input.shp";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (shape_path.empty())
    LLVMFuzzerInitialize(nullptr, nullptr);
  fuzz_scratch::write_file(shape_path, std::string((const char *)data, size));
  sphere_set *set = sphere_set_instance(shape_path.c_str());
  if (set) {
    if (set->count < 0 || set->count > SPHERE_SET_MAX_COUNT || !std::isfinite(set->bound) || !set->source)
      abort();
    const float position[3] = {1, 2, 3}, rotation[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    sphere_set_transform(set, position, rotation);
    for (int32_t i = 0; i < set->count; i++) {
      const sphere_entry &s = set->spheres[i];
      const float v[7] = {s.centre[0], s.centre[1], s.centre[2], s.radius, s.friction, s.stiffness, s.damping};
      for (float x : v)
        if (!std::isfinite(x))
          abort();
    }
    mem_free(set);
  }
  // Every input is read afresh: the cache would answer the first one.
  sphere_set_free_all();
  return 0;
}
