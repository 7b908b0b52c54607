// The GL layer's costs: triangles per second through the immediate-mode
// batch against the same triangles from one static vertex buffer, and
// emulated matrix-stack operations per second. Needs an X display (the
// bench script provides one); the context kind follows VELK_OPTIONS.
#include "platform/velk.h"
#include "render/gl.h"
#include "render/gl_shaders.h"
#include "render/imm.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

const int TRIANGLES = 30000;

// One window for the whole run, made by the first benchmark that needs it.
velk_context *bench_window() {
  static velk_context *ctx;
  static int tried;
  if (!tried) {
    tried = 1;
    velk_set_gl_version(3, 1, VELK_GL_CORE);
    ctx = velk_create_gl_window("Torvale GL bench", 256, 256, 32, 0, 24, 0, 0);
    if (ctx) {
      gl_init(ctx);
      if (!gl_version_sufficient() || !gl_build_shaders()) {
        velk_destroy_gl_window(ctx);
        ctx = nullptr;
      }
    }
    if (ctx) {
      gl_use_program(GL_SLOT_UNLIT);
      qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
      qzglViewport(0, 0, 256, 256);
      qzglMatrixMode(GL_PROJECTION);
      qzglOrtho(0, 256, 0, 256, -1, 1);
      qzglMatrixMode(GL_MODELVIEW);
    }
  }
  return ctx;
}

// Small triangles scattered over the window, as the batch would see them:
// position, texture coordinate and colour per vertex.
const std::vector<imm_batch_vertex> &scene() {
  static std::vector<imm_batch_vertex> v;
  if (v.empty()) {
    uint32_t s = 1;
    auto next = [&] { return (float)((s = s * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
    for (int i = 0; i < TRIANGLES; i++) {
      float x = next() * 250, y = next() * 250;
      float c[4] = {next(), next(), next(), 1};
      const float corner[3][2] = {{0, 0}, {4, 0}, {0, 4}};
      for (auto &p : corner)
        v.push_back({{x + p[0], y + p[1], 0, 1}, {0, 0, 0, 1}, {c[0], c[1], c[2], c[3]}});
    }
  }
  return v;
}

// The scene through the batch, per_primitive triangles between each
// imm_begin and imm_end (TRIANGLES: all of them in one primitive).
void draw_batch(int per_primitive = TRIANGLES) {
  const std::vector<imm_batch_vertex> &v = scene();
  const size_t per = 3 * (size_t)per_primitive;
  for (size_t at = 0; at < v.size(); at += per) {
    imm_begin(GL_TRIANGLES);
    imm_in_primitive = 1;
    for (size_t i = at; i < at + per && i < v.size(); i++) {
      imm_color(v[i].color[0], v[i].color[1], v[i].color[2], v[i].color[3]);
      imm_vertex2(v[i].position[0], v[i].position[1]);
    }
    imm_end();
    imm_in_primitive = 0;
  }
  qzglFinish();
}

struct static_scene {
  GLuint vao, buffer;
};

static_scene make_static_scene() {
  static_scene s = {0, 0};
  const std::vector<imm_batch_vertex> &v = scene();
  qzglGenVertexArrays(1, &s.vao);
  qzglGenBuffers(1, &s.buffer);
  qzglBindVertexArray(s.vao);
  qzglBindBuffer(GL_ARRAY_BUFFER, s.buffer);
  qzglBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(v.size() * sizeof v[0]), v.data(), GL_STATIC_DRAW);
  const GLuint locations[3] = {GL_ATTR_POSITION, GL_ATTR_TEXCOORD, GL_ATTR_COLOR};
  for (int i = 0; i < 3; i++) {
    qzglEnableVertexAttribArray(locations[i]);
    qzglVertexAttribPointer(locations[i], 4, GL_FLOAT, GL_FALSE, sizeof v[0], (const void *)(size_t)(16 * i));
  }
  qzglBindVertexArray(0);
  return s;
}

void draw_static(const static_scene &s) {
  qzglBindVertexArray(s.vao);
  qzglDrawArrays(GL_TRIANGLES, 0, 3 * TRIANGLES);
  qzglBindVertexArray(0);
  qzglFinish();
}

void BM_ImmediateBatchTriangles(benchmark::State &state) {
  if (!bench_window()) {
    state.SkipWithError("no OpenGL window");
    return;
  }
  for (auto _ : state)
    draw_batch();
  state.SetItemsProcessed(state.iterations() * TRIANGLES);
}
BENCHMARK(BM_ImmediateBatchTriangles)->Unit(benchmark::kMillisecond);

void BM_StaticBufferTriangles(benchmark::State &state) {
  if (!bench_window()) {
    state.SkipWithError("no OpenGL window");
    return;
  }
  static_scene s = make_static_scene();
  for (auto _ : state)
    draw_static(s);
  state.SetItemsProcessed(state.iterations() * TRIANGLES);
  qzglDeleteBuffers(1, &s.buffer);
  qzglDeleteVertexArrays(1, &s.vao);
}
BENCHMARK(BM_StaticBufferTriangles)->Unit(benchmark::kMillisecond);

// Both ways in turn inside one run, so the ratio compares like with like:
// batch time over static-buffer time for the same triangles (1 = no cost
// for streaming them every frame), and its inverse, the batch's speed as a
// fraction of the static buffer's. The argument is the triangles of each
// primitive: the whole scene in one, or two (a quad's worth, as sprites,
// text and particles are drawn).
void BM_BatchToStaticRatio(benchmark::State &state) {
  if (!bench_window()) {
    state.SkipWithError("no OpenGL window");
    return;
  }
  static_scene s = make_static_scene();
  double batch_s = 0, static_s = 0;
  typedef std::chrono::steady_clock clock;
  const int per_primitive = (int)state.range(0);
  for (auto _ : state) {
    clock::time_point t0 = clock::now();
    draw_batch(per_primitive);
    clock::time_point t1 = clock::now();
    draw_static(s);
    clock::time_point t2 = clock::now();
    batch_s += std::chrono::duration<double>(t1 - t0).count();
    static_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = (double)state.iterations() * TRIANGLES;
  state.counters["batch_tris_per_s"] = n / batch_s;
  state.counters["static_tris_per_s"] = n / static_s;
  state.counters["ratio"] = batch_s / static_s;
  state.counters["speed_of_static"] = static_s / batch_s;
  qzglDeleteBuffers(1, &s.buffer);
  qzglDeleteVertexArrays(1, &s.vao);
}
BENCHMARK(BM_BatchToStaticRatio)->Arg(TRIANGLES)->Arg(2)->Unit(benchmark::kMillisecond);

// Push, translate, rotate, scale, pop: queued, then replayed.
void BM_MatrixStackOperations(benchmark::State &state) {
  if (!bench_window()) {
    state.SkipWithError("no OpenGL window");
    return;
  }
  const int reps = 1000;
  for (auto _ : state) {
    for (int i = 0; i < reps; i++) {
      qzglPushMatrix();
      qzglTranslatef(1, 2, 3);
      qzglRotatef(30, 0, 1, 0);
      qzglScalef(2, 2, 2);
      qzglPopMatrix();
    }
    gl_queue_run();
  }
  state.SetItemsProcessed(state.iterations() * reps * 5);
}
BENCHMARK(BM_MatrixStackOperations);

}  // namespace
