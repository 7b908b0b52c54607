// ".zm" models come with shared bikes, riders and statues, in three forms
// (version 1, version 2 with bones, and the older form without a header),
// with "_lod" companion files as their farther levels. A model read from
// any bytes has meshes whose arrays are whole, whose triangles index only
// its vertices and whose bones only its palette; it exports as text and
// frees cleanly. Read through the registry, its levels come sorted by
// distance, whatever the companion files hold.
//
// Input: the first byte picks the way in (bits 0-1: 0 and 1 memory, 2 the
// model file, 3 a companion, both loaded by the registry); the rest is the
// file.
#include "core/file_index.h"
#include "core/stream.h"
#include "fuzz/fuzz_gl.h"
#include "fuzz/fuzz_images.h"
#include "fuzz/fuzz_scratch.h"
#include "render/model.h"
#include "render/zm.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string game;
// A small model that reads: what the model and its level files hold
// between inputs.
const std::string small = "ZM1\n32 1 1 1 1 3 1\n0 0 0 0 1 0 0 0\n1 0 0 0 1 0 1 0\n0 0 1 0 1 0 0 1\n0 1 2\n";

const char *const model_file = "bike.zm";
const char *const level_file = "bike_lod1.zm";

void check_model(const model_record *model) {
  for (const model_record *m = model; m; m = m->next_mesh) {
    if (m->vertex_count < 0 || m->vertex_count > MODEL_MAX_VERTICES || m->triangle_count < 0 ||
        m->triangle_count > MODEL_MAX_TRIANGLES || m->bone_count < 0 || m->bone_count > MODEL_MAX_BONES)
      abort();
    size_t v = (size_t)m->vertex_count;
    fuzz_check_block(m->positions, v * 3 * sizeof(float));
    fuzz_check_block(m->normals, v * 3 * sizeof(float));
    fuzz_check_block(m->tangents, v * 3 * sizeof(float));
    fuzz_check_block(m->texcoords, v * 2 * sizeof(float));
    fuzz_check_block(m->triangles, (size_t)m->triangle_count * 3 * sizeof(int32_t));
    for (int32_t i = 0; i < 3 * m->triangle_count; i++)
      if (m->triangles[i] < 0 || m->triangles[i] >= m->vertex_count)
        abort();
    if ((m->bone_count > 0) != (m->weights != nullptr))
      abort();
    if (m->bone_count > 0) {
      fuzz_check_block(m->weights, v * 4 * sizeof(float));
      for (size_t i = 0; i < 4 * v; i++)
        if (m->bones[i] < 0 || m->bones[i] >= m->bone_count)
          abort();
    }
    if (m != model && m->reflection && !model->reflection)
      abort();  // the first mesh stands for the model
  }
}

// The model as POV-Ray text into a memory file.
void export_model(const model_record *model) {
  char *text = nullptr;
  size_t length = 0;
  FILE *f = open_memstream(&text, &length);
  if (!f)
    return;
  stream *s = stream_open_file(f);
  if (!s) {
    fclose(f);
    free(text);
    return;
  }
  model_export_pov(model, s);
  stream_close(s);
  free(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_scratch::make("zm");
  game = fuzz_scratch::use_as_search_folders();
  // A model and companions: two levels that read, and names that only look
  // like levels.
  for (const char *name : {model_file, level_file, "bike_lod3.zm", "bike_lod-1.5.zm", "bike_lod0x2.zm", "bike_lodx.zm",
                           "bikes_lod2.zm"})
    fuzz_scratch::write_file(game + name, small);
  file_index_build();
  fuzz_gl::install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  int way = data[0] & 3;
  if (way < 2) {
    model_record *model = model_parse_memory(data + 1, size - 1, way ? "@memory.zm" : "memory.zm");
    if (model) {
      check_model(model);
      export_model(model);
      model_free(model);
    }
    return 0;
  }
  // Through the registry: the input is the model or its first level.
  fuzz_scratch::write_file(game + (way == 2 ? model_file : level_file), std::string((const char *)data + 1, size - 1));
  model_record *model = model_load("@bike.zm");
  if (model) {
    if (model_load("@bike.zm") != model || model->lod_distance != 0)
      abort();
    float previous = 0;
    for (const model_record *level = model; level; level = level->lod_next) {
      check_model(level);
      if (level != model && !(level->lod_distance >= previous))
        abort();  // sorted by distance, never before the model itself
      previous = level->lod_distance;
    }
    const float eye[3] = {(float)data[0], 0, 0};
    if (!model_choose_level(model, eye))
      abort();
  } else if (way == 3) {
    abort();  // the model itself was the good file
  }
  model_flush(1);
  if (model_count())
    abort();
  fuzz_scratch::write_file(game + (way == 2 ? model_file : level_file), small);
  return 0;
}
