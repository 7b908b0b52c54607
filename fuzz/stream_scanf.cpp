// The pattern reader sees every text file the game loads: headers of
// images, animations, models, terrain and sound tables. Each pattern the
// code uses is run here over fuzzed input with targets of exactly the
// declared sizes, so a conversion that stores past its width shows up.
//
// Input: the first byte picks a pattern, the rest is the stream. The last
// entry takes its pattern from the input itself (up to a NUL byte), with
// every conversion suppressed, to reach odd scan sets and modifiers.
#include "core/mem.h"
#include "core/stream.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A string target must be terminated within its declared width.
void check_string(const char *s, size_t width) {
  if (strnlen(s, width + 1) > width)
    abort();
}

// One pattern as the code calls it: returns the reader's result.
typedef int (*scan_call)(stream *s);

// stream_scan through a va_list, as the variadic entry does, with the
// result checked against the pattern's number of conversions.
__attribute__((format(scanf, 3, 4))) int scan(stream *s, int conversions, const char *pattern, ...) {
  va_list ap;
  va_start(ap, pattern);
  int n = stream_scan(s, pattern, ap);
  va_end(ap);
  if (n < -1 || n > conversions)
    abort();
  return n;
}

// "%n" stores what this call consumed.
void check_used(int used, int64_t before, stream *s) {
  if (used != -1 && used != stream_tell(s) - before)
    abort();
}

const scan_call calls[] = {
    [](stream *s) {
      int v = 0;
      return scan(s, 1, "%d", &v);
    },
    [](stream *s) {
      int v = 0;
      return scan(s, 1, "%d ", &v);
    },
    [](stream *s) {
      int v = 0;
      int n = scan(s, 1, " %4d", &v);
      if (n == 1 && (v < -999 || v > 9999))
        abort();
      return n;
    },
    [](stream *s) {
      int v[2] = {};
      return scan(s, 2, "%d %d", &v[0], &v[1]);
    },
    [](stream *s) {
      int v[3] = {};
      return scan(s, 3, "%d %d %d", &v[0], &v[1], &v[2]);
    },
    [](stream *s) {
      int v[4] = {};
      return scan(s, 4, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]);
    },
    [](stream *s) {
      int v = 0;
      return scan(s, 1, "ct03 %d", &v);
    },
    [](stream *s) {
      int v[2] = {};
      return scan(s, 2, "SOUNDTABLE %d %d", &v[0], &v[1]);
    },
    [](stream *s) {
      char word[16];
      int n = scan(s, 1, "%15s", word);
      if (n == 1)
        check_string(word, 15);
      return n;
    },
    [](stream *s) {
      int v = 0;
      char word[1024];
      int n = scan(s, 2, "%d %1023s", &v, word);
      if (n == 2)
        check_string(word, 1023);
      return n;
    },
    [](stream *s) {
      float v = 0;
      char word[1024];
      int n = scan(s, 2, "%f %1023s", &v, word);
      if (n == 2)
        check_string(word, 1023);
      return n;
    },
    [](stream *s) {
      char hash[2];
      int n = scan(s, 1, " %1[#]%*[^\n]", hash);
      if (n == 1 && (hash[0] != '#' || hash[1]))
        abort();
      return n;
    },
    [](stream *s) {
      int64_t before = stream_tell(s);
      int used = -1;
      int n = scan(s, 0, " #%*[^\n]%n", &used);
      check_used(used, before, s);
      return n;
    },
    [](stream *s) {
      float v = 0;
      return scan(s, 1, "%f", &v);
    },
    [](stream *s) {
      double v = 0;
      return scan(s, 1, "%lf", &v);
    },
    [](stream *s) {
      long double v = 0;
      return scan(s, 1, "%Lf", &v);
    },
    [](stream *s) {
      float f[2] = {};
      return scan(s, 2, "%f %f", &f[0], &f[1]);
    },
    [](stream *s) {
      float f[3] = {};
      return scan(s, 3, "%f %f %f", &f[0], &f[1], &f[2]);
    },
    [](stream *s) {
      float f[3] = {};
      return scan(s, 3, "%f,%f,%f", &f[0], &f[1], &f[2]);
    },
    [](stream *s) {
      float f[3] = {};
      int64_t before = stream_tell(s);
      int used = -1;
      int n = scan(s, 3, "%f %f %f %n", &f[0], &f[1], &f[2], &used);
      check_used(used, before, s);
      return n;
    },
    [](stream *s) {
      float f[4] = {};
      return scan(s, 4, "%f %f %f %f", &f[0], &f[1], &f[2], &f[3]);
    },
    [](stream *s) {
      float f[5] = {};
      return scan(s, 5, "%f %f %f %f %f", &f[0], &f[1], &f[2], &f[3], &f[4]);
    },
    [](stream *s) {
      float f[8] = {};
      return scan(s, 8, "%f %f %f %f %f %f %f %f", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]);
    },
    [](stream *s) {
      float f[3] = {};
      int v[2] = {};
      return scan(s, 5, "%f %f %f %d %d", &f[0], &f[1], &f[2], &v[0], &v[1]);
    },
    [](stream *s) {
      float f[5] = {};
      int v[2] = {};
      return scan(s, 7, "%f %f %f %f %f %d %d", &f[0], &f[1], &f[2], &f[3], &f[4], &v[0], &v[1]);
    },
    [](stream *s) {
      float f[3] = {};
      int v = 0;
      return scan(s, 4, "%d %f %f %f ", &v, &f[0], &f[1], &f[2]);
    },
    [](stream *s) {
      int v = 0;
      return scan(s, 1, "%x", &v);
    },
    [](stream *s) {
      int v = 0;
      int n = scan(s, 1, "%2x", &v);
      if (n == 1 && (v < -0xf || v > 0xff))
        abort();
      return n;
    },
    [](stream *s) {
      int v = 0;
      short h = 0;
      return scan(s, 2, "%i %ho", &v, &h);
    },
    [](stream *s) {
      char name[64];
      int v = 0;
      int n = scan(s, 2, "%63[^.].key[%d]", name, &v);
      if (n >= 1)
        check_string(name, 63);
      return n;
    },
    [](stream *s) {
      char name[64];
      int v = 0;
      int n = scan(s, 2, "%63s axis %d", name, &v);
      if (n >= 1)
        check_string(name, 63);
      return n;
    },
    [](stream *s) {
      char four[4];
      return scan(s, 1, "%4c", four);
    },
    [](stream *s) {
      int32_t v = stream_read_int(s);
      (void)v;
      return 1;
    },
    [](stream *s) {
      int64_t before = stream_tell(s);
      int used = stream_scan_comment(s);
      if (used < 0 || used != stream_tell(s) - before)
        abort();
      stream_skip_comments(s);
      return used > 0 ? 1 : 0;
    },
    [](stream *s) {
      long v = 0;
      long long w = 0;
      int64_t before = stream_tell(s);
      long used = -1;
      int n = scan(s, 2, "%ld %llx%ln", &v, &w, &used);
      check_used(used == -1 ? -1 : (int)used, before, s);
      return n;
    },
    [](stream *s) {
      signed char c = 0;
      signed char used = -1;
      return scan(s, 1, "%hhi%hhn", &c, &used);
    },
};

const size_t call_count = sizeof calls / sizeof calls[0];

// A pattern from the input: every conversion gets "*", so no target is
// taken whatever the pattern holds.
int scan_free_pattern(const uint8_t *data, size_t size) {
  char pattern[512];
  size_t used = 0, p = 0;
  while (used < size && data[used] && p < sizeof pattern - 3) {
    char c = (char)data[used++];
    pattern[p++] = c;
    if (c == '%')
      pattern[p++] = '*';
  }
  pattern[p] = 0;
  if (used < size)
    used++;  // the NUL that ended the pattern
  stream *s = stream_open_memory(data + used, size - used);
  if (!s)
    return 0;
  for (int i = 0; i < 64; i++) {
    int64_t before = stream_tell(s);
    int n = stream_scanf(s, pattern, nullptr);  // no target is ever taken
    if (n < -1 || n > 0)
      abort();
    if (stream_tell(s) < before || stream_tell(s) > (int64_t)(size - used))
      abort();
    if (n < 0 || stream_tell(s) == before)
      break;
  }
  stream_close(s);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  size_t pick = data[0] % (call_count + 1);
  if (pick == call_count)
    return scan_free_pattern(data + 1, size - 1);
  stream *s = stream_open_memory(data + 1, size - 1);
  if (!s)
    return 0;
  // Loaders call a pattern over and over until it stops matching.
  int64_t total = (int64_t)size - 1;
  for (size_t i = 0; i < size + 2; i++) {
    int64_t before = stream_tell(s);
    int n = calls[pick](s);
    int64_t after = stream_tell(s);
    if (after < before || after > total)
      abort();
    if (n <= 0 || after == before)
      break;
  }
  stream_close(s);
  return 0;
}
