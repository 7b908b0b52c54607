// Image decoding: a 2048x2048 RGBA PNG through the game's reader (stream
// callbacks, chain block, mip levels) against libpng's own simplified
// reader on the same bytes, and building a full mip chain alone.
#include "core/mem.h"
#include "render/image_mip.h"
#include "render/image_png.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const int SIDE = 2048;

// A picture that compresses like a texture: smooth gradients with a little
// grain and an alpha ramp, so inflate and the row filters both have work.
const std::string &png_bytes() {
  static std::string bytes;
  if (!bytes.empty()) return bytes;
  std::vector<uint8_t> px((size_t)SIDE * SIDE * 4);
  uint32_t grain = 1;
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++) {
      grain = grain * 1103515245u + 12345u;
      uint8_t *p = &px[((size_t)y * SIDE + x) * 4];
      p[0] = (uint8_t)(x / 8 + (grain >> 29));
      p[1] = (uint8_t)(y / 8);
      p[2] = (uint8_t)((x + y) / 16);
      p[3] = (uint8_t)(255 - y / 8);
    }
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = SIDE;
  image.height = SIDE;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr);
  bytes.resize(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, px.data(), 0, nullptr)) {
    fprintf(stderr, "bench_image: cannot make the PNG: %s\n", image.message);
    bytes.clear();
  }
  bytes.resize(size);
  return bytes;
}

const char *png_path() {
  static std::string path;
  if (path.empty()) {
    path = "/tmp/torvale_bench_image_" + std::to_string(SIDE) + ".png";
    FILE *f = fopen(path.c_str(), "wb");
    if (f) {
      fwrite(png_bytes().data(), 1, png_bytes().size(), f);
      fclose(f);
    }
  }
  return path.c_str();
}

size_t decode_ours_memory() {
  uint8_t *pixels;
  int w, h, channels;
  char *info;
  const std::string &bytes = png_bytes();
  if (!img_decode_png(bytes.data(), bytes.size(), "bench.png", &pixels, &w, &h, &channels, &info)) return 0;
  size_t n = img_mip_chain_bytes(w, h, channels);
  benchmark::DoNotOptimize(pixels[n - 1]);
  mem_free(pixels);
  mem_free(info);
  return n;
}

size_t decode_ours_file() {
  uint8_t *pixels;
  int w, h, channels;
  char *info;
  if (!img_read_png(png_path(), &pixels, &w, &h, &channels, &info)) return 0;
  size_t n = img_mip_chain_bytes(w, h, channels);
  mem_free(pixels);
  mem_free(info);
  return n;
}

size_t decode_libpng() {
  const std::string &bytes = png_bytes();
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return 0;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return 0;
  benchmark::DoNotOptimize(px.back());
  return px.size();
}

template <typename F> double seconds(F f) {
  auto t0 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(f());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

// Decode, level 0 and every smaller level (what a texture load costs).
static void BM_PngDecodeOurs(benchmark::State &state) {
  png_bytes();
  for (auto _ : state) benchmark::DoNotOptimize(decode_ours_memory());
  state.SetItemsProcessed(state.iterations() * SIDE * SIDE);
}
BENCHMARK(BM_PngDecodeOurs)->Unit(benchmark::kMillisecond);

// The same from a file through a stream.
static void BM_PngDecodeOursFile(benchmark::State &state) {
  png_path();
  for (auto _ : state) benchmark::DoNotOptimize(decode_ours_file());
  state.SetItemsProcessed(state.iterations() * SIDE * SIDE);
}
BENCHMARK(BM_PngDecodeOursFile)->Unit(benchmark::kMillisecond);

// libpng's simplified reader: level 0 only.
static void BM_PngDecodeLibpngSimplified(benchmark::State &state) {
  png_bytes();
  for (auto _ : state) benchmark::DoNotOptimize(decode_libpng());
  state.SetItemsProcessed(state.iterations() * SIDE * SIDE);
}
BENCHMARK(BM_PngDecodeLibpngSimplified)->Unit(benchmark::kMillisecond);

// Both in each iteration; the counter is our time over libpng's (the mip
// levels included in ours, so 1.0 is not the break-even point: see
// BM_MipChainRgba for their share).
static void BM_PngDecodeRatio(benchmark::State &state) {
  png_bytes();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ours += seconds(decode_ours_memory);
    theirs += seconds(decode_libpng);
  }
  state.counters["ours_over_libpng"] = ours / theirs;
}
BENCHMARK(BM_PngDecodeRatio)->Unit(benchmark::kMillisecond);

// Every level below a 2048x2048 level 0 (alpha-weighted RGBA, box RGB).
static void BM_MipChain(benchmark::State &state) {
  int channels = (int)state.range(0);
  std::vector<uint8_t> block(img_mip_chain_bytes(SIDE, SIDE, channels));
  uint32_t x = 7;
  for (size_t i = 0; i < (size_t)SIDE * SIDE * channels; i++) {
    x = x * 1103515245u + 12345u;
    block[i] = (uint8_t)(x >> 16);
  }
  for (auto _ : state) {
    img_build_mips(block.data(), SIDE, SIDE, channels);
    benchmark::DoNotOptimize(block.back());
  }
  state.SetItemsProcessed(state.iterations() * SIDE * SIDE);
}
BENCHMARK(BM_MipChain)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
