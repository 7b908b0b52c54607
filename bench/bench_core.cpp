// The file layer's speed against the C library and zlib: the pattern reader
// against sscanf, gzip reading through a stream against gzread, and the file
// index over 10,000 files. Every fixture is made in a temporary folder.
#include "core/file_index.h"
#include "core/mem.h"
#include "core/paths.h"
#include "core/stream.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// A temporary folder removed at exit.
struct bench_dir {
  std::string path;
  bench_dir() {
    // mkdtemp fills in the six X's in place and returns null on failure; the fixtures then go
    // straight into /tmp, which the destructor must leave alone.
    char pattern[] = "/tmp/torvale-bench-XXXXXX";
    path = mkdtemp(pattern) ? pattern : "/tmp";
  }
  ~bench_dir() {
    // FTW_DEPTH visits a folder's contents before the folder itself, so remove finds it empty, and
    // FTW_PHYS keeps the walk from following symbolic links out of the tree.
    if (path != "/tmp")
      nftw(
          path.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
          FTW_DEPTH | FTW_PHYS);
  }
};

bench_dir &scratch() {
  static bench_dir dir;
  return dir;
}

void write_file(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f)
    return;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Racing-line text as the game keeps it: a header, then one point a line.
const std::string &line_file() {
  static std::string path;
  // An empty path means the file has not been made yet. Benchmarks call this function before their
  // loops, so that writing the text stays out of the timing.
  if (path.empty()) {
    path = scratch().path + "/lines_expert";
    std::string text = "ct03 20000\n";
    char buf[128];
    for (int i = 0; i < 20000; i++) {
      snprintf(buf, sizeof buf, "%.4f %.4f %.4f %.3f %.5f\n", i * 0.731 - 812.5, 12.25 + (i % 97) * 0.0625,
               1040.0 - i * 0.113, 30.0 + (i % 50) * 0.7, ((i % 21) - 10) * 0.031);
      text += buf;
    }
    write_file(path, text);
  }
  return path;
}

// Reads the count in the header but does not rely on it: the loop ends at the first read that
// yields fewer than five numbers, normally the end of the file after 20000 points.
int scan_with_stream() {
  stream *s = stream_open(line_file().c_str(), "rb");
  int count = 0, points = 0;
  float x, y, z, speed, lean;
  stream_scanf(s, "ct03 %d", &count);
  while (stream_scanf(s, "%f %f %f %f %f", &x, &y, &z, &speed, &lean) == 5)
    points++;
  stream_close(s);
  return points;
}

// sscanf works on a string, so each line is first copied out with fgets, and that copying is part
// of the time compared.
int scan_with_sscanf() {
  FILE *f = fopen(line_file().c_str(), "rb");
  char line[256];
  int count = 0, points = 0;
  float x, y, z, speed, lean;
  if (fgets(line, sizeof line, f))
    sscanf(line, "ct03 %d", &count);
  while (fgets(line, sizeof line, f) && sscanf(line, "%f %f %f %f %f", &x, &y, &z, &speed, &lean) == 5)
    points++;
  fclose(f);
  return points;
}

// A 32 MiB gzip file of mixed text, as large terrain files are.
const std::string &gzip_file() {
  static std::string path;
  if (path.empty()) {
    path = scratch().path + "/terrain.hf.gz";
    gzFile g = gzopen(path.c_str(), "wb6");
    char buf[128];
    unsigned v = 12345;
    // Makes 1048576 lines of 29 bytes (columns of 8, 6 and 12, two spaces and a newline), which is
    // 30408704 bytes before compression.
    for (int i = 0; i < (32 << 20) / 32; i++) {
      v = v * 1103515245u + 12345u;
      int n = snprintf(buf, sizeof buf, "%08x %6u %12d\n", v >> 4, (v >> 8) % 1000, i);
      gzwrite(g, buf, (unsigned)n);
    }
    gzclose(g);
  }
  return path;
}

// Returns the unpacked size. chunk must not exceed the 65536 bytes of buf, which the largest
// benchmark argument just fills.
size_t read_gzip_stream(size_t chunk) {
  static char buf[65536];
  std::string name = gzip_file();
  name.resize(name.size() - 3);  // opened through its ".gz" variant
  stream *s = stream_open(name.c_str(), "rb");
  size_t total = 0, n;
  while ((n = stream_read(s, buf, chunk)) > 0)
    total += n;
  stream_close(s);
  return total;
}

size_t read_gzip_zlib(size_t chunk) {
  static char buf[65536];
  gzFile g = gzopen(gzip_file().c_str(), "rb");
  size_t total = 0;
  // Signed, because gzread returns -1 on an error and 0 at the end; either one ends the loop.
  int n;
  while ((n = gzread(g, buf, (unsigned)chunk)) > 0)
    total += (size_t)n;
  gzclose(g);
  return total;
}

// Wall time of one call of f, on a clock that never steps back. The result goes through
// DoNotOptimize so that the compiler cannot drop the work.
template <typename F> double seconds(F f) {
  auto t0 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(f());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

static void BM_ScanLinesStream(benchmark::State &state) {
  line_file();
  for (auto _ : state)
    benchmark::DoNotOptimize(scan_with_stream());
  state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_ScanLinesStream)->Unit(benchmark::kMillisecond);

static void BM_ScanLinesSscanf(benchmark::State &state) {
  line_file();
  for (auto _ : state)
    benchmark::DoNotOptimize(scan_with_sscanf());
  state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_ScanLinesSscanf)->Unit(benchmark::kMillisecond);

// Both readers in each iteration; the counter is the stream's time over
// the C library's (below 1 is faster).
static void BM_ScanRatio(benchmark::State &state) {
  line_file();
  double ours = 0, theirs = 0;
  // Running the readers in turn lets a slow spell of the machine fall on both sums. The
  // benchmark's own time is the two together; only the counter compares them.
  for (auto _ : state) {
    ours += seconds(scan_with_stream);
    theirs += seconds(scan_with_sscanf);
  }
  state.counters["stream_over_sscanf"] = ours / theirs;
}
BENCHMARK(BM_ScanRatio)->Unit(benchmark::kMillisecond);

static void BM_GzipStreamRead(benchmark::State &state) {
  gzip_file();
  size_t bytes = 0;
  for (auto _ : state)
    bytes += read_gzip_stream((size_t)state.range(0));
  state.SetBytesProcessed((int64_t)bytes);
}
BENCHMARK(BM_GzipStreamRead)->Arg(1000)->Arg(65536)->Unit(benchmark::kMillisecond);

static void BM_GzipZlibRead(benchmark::State &state) {
  gzip_file();
  size_t bytes = 0;
  for (auto _ : state)
    bytes += read_gzip_zlib((size_t)state.range(0));
  state.SetBytesProcessed((int64_t)bytes);
}
BENCHMARK(BM_GzipZlibRead)->Arg(1000)->Arg(65536)->Unit(benchmark::kMillisecond);

static void BM_GzipRatio(benchmark::State &state) {
  gzip_file();
  size_t chunk = (size_t)state.range(0);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ours += seconds([&] { return read_gzip_stream(chunk); });
    theirs += seconds([&] { return read_gzip_zlib(chunk); });
  }
  state.counters["stream_over_gzread"] = ours / theirs;
}
BENCHMARK(BM_GzipRatio)->Arg(1000)->Arg(65536)->Unit(benchmark::kMillisecond);

// 10,000 loose files in 100 folders, and one archive of 500 members.
static void BM_FileIndexBuild(benchmark::State &state) {
  std::string game = scratch().path + "/game";
  // mkdir returns 0 only when it makes the folder, so repeat calls of this benchmark reuse the
  // files instead of writing them all again.
  if (mkdir(game.c_str(), 0777) == 0) {
    for (int d = 0; d < 100; d++) {
      std::string dir = game + "/tracks/t" + std::to_string(d);
      make_parent_dirs((dir + "/").c_str());
      for (int f = 0; f < 100; f++)
        write_file(dir + "/file" + std::to_string(f), "x");
    }
    std::string header, data;
    for (int m = 0; m < 500; m++) {
      // Each header line is a size and a name, and a lone "-" ends the list. The data follows in
      // the same order, so member 3 is bytes 12 to 15 after the header.
      header += "4 packed/member" + std::to_string(m) + "\n";
      data += "abcd";
    }
    write_file(game + "/data.dpk", header + "-\n" + data);
  }
  setenv("QZ_HOME", game.c_str(), 1);
  setenv("XDG_DATA_HOME", (scratch().path + "/xdg").c_str(), 1);
  // Comes after both variables are set, so that the folders are worked out again from the new
  // values and not kept from an earlier benchmark.
  search_folders_free();
  int names = 0;
  for (auto _ : state) {
    // Freeing first makes each iteration build from nothing; the freeing and the count of names
    // below are timed with the build.
    file_index_free();
    const char **list = file_index_build();
    for (names = 0; list && list[names]; names++) {
    }
  }
  state.counters["names"] = names;
  file_index_free();
}
BENCHMARK(BM_FileIndexBuild)->Unit(benchmark::kMillisecond);
