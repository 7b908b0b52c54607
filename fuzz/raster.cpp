// PPM, PGM and Z6/Z7 images come with tracks and bikes. Whatever a file
// holds, a reader either refuses it or hands out a whole chain that agrees
// with a plain decoding of the same bytes; the RGB and RGBA readings of one
// file agree with each other.
//
// Input: the first byte picks PGM (odd) or the colour readers (even); the
// rest is the file.
#include "core/mem.h"
#include "core/stream.h"
#include "fuzz/fuzz_images.h"
#include "render/image_mip.h"
#include "render/image_raster.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct header {
  char token[16];
  int width, height, maxval;
};

// The header as the readers see it, from a stream of its own.
int read_header(const uint8_t *data, size_t size, int pgm, header *h, stream **rest) {
  stream *s = stream_open_memory(data, size);
  if (!s)
    return 0;
  if (stream_scanf(s, "%15s", h->token) != 1) {
    stream_close(s);
    return 0;
  }
  h->width = img_header_number(s);
  h->height = img_header_number(s);
  int z = !pgm && (!strcmp(h->token, "Z6") || !strcmp(h->token, "Z7"));
  h->maxval = z ? 255 : img_header_number(s);
  *rest = s;
  return 1;
}

// Level 0 decoded the plain way: raw samples scaled by maxval, ASCII
// samples by the number rule, Z6/Z7 by prediction with missing bytes 255.
// The file's own channels: 1 for PGM, 4 for Z7, else 3.
std::vector<uint8_t> reference(const header &h, stream *s, int pgm, int *channels) {
  int z = !pgm && h.token[0] == 'Z';
  int ch = pgm ? 1 : z && h.token[1] == '7' ? 4 : 3;
  *channels = ch;
  size_t count = (size_t)h.width * h.height * ch;
  std::vector<uint8_t> out(count);
  int raw = pgm ? h.token[1] == '5' : !strcmp(h.token, "P6");
  if (z) {
    stream_getc(s);
    auto at = [&](int x, int y, int c) { return (int)out[((size_t)y * h.width + x) * ch + c]; };
    for (int y = 0; y < h.height; y++)
      for (int x = 0; x < h.width; x++)
        for (int c = 0; c < ch; c++) {
          int b = stream_getc(s);
          int p = y == 0   ? (x == 0 ? 0 : at(x - 1, 0, c))
                  : x == 0 ? at(0, y - 1, c)
                           : at(x - 1, y, c) + at(x, y - 1, c) - at(x - 1, y - 1, c);
          p = p < 0 ? 0 : p > 255 ? 255 : p;
          out[((size_t)y * h.width + x) * ch + c] = (uint8_t)(p + (b < 0 ? 255 : b));
        }
  } else if (raw) {
    stream_getc(s);
    for (size_t i = 0; i < count; i++)
      out[i] = (uint8_t)(stream_getc(s) * 255 / h.maxval);
  } else {
    for (size_t i = 0; i < count; i++)
      out[i] = (uint8_t)((int64_t)img_header_number(s) * 255 / h.maxval);
  }
  return out;
}

// Level 0 of a chain against the reference: channels the file lacks are
// opaque alpha, channels it has beyond the chain's are dropped.
void check_level0(const uint8_t *block, const std::vector<uint8_t> &want, int channels, int want_channels) {
  size_t pixels = want.size() / want_channels;
  for (size_t i = 0; i < pixels; i++)
    for (int c = 0; c < channels; c++) {
      int expect = c < want_channels ? want[i * want_channels + c] : 255;
      if (block[i * channels + c] != expect)
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  int pgm = data[0] & 1;
  data++;
  size--;
  header h;
  stream *probe;
  // A legal size beyond what one run should decode: skipped, not refused.
  if (fuzz_claims_large_image(data, size) || !read_header(data, size, pgm, &h, &probe))
    return 0;
  if (fuzz_image_too_large(h.width, h.height, pgm && h.token[1] != '5')) {
    stream_close(probe);  // PGM takes any token
    return 0;
  }

  if (pgm) {
    stream *s = stream_open_memory(data, size);
    uint8_t *samples = nullptr;
    int w = 0, hh = 0;
    if (s && img_read_pgm(s, &samples, &w, &hh)) {
      if (w != h.width || hh != h.height || !img_size_ok(w, hh, 1) || h.maxval < 1)
        abort();
      int ch;
      std::vector<uint8_t> want = reference(h, probe, 1, &ch);
      if (memcmp(samples, want.data(), want.size()))
        abort();
      mem_free(samples);
    }
    stream_close(s);
    stream_close(probe);
    return 0;
  }

  // The same file read as RGB and as RGBA.
  std::vector<uint8_t> want;
  int have_want = 0, file_channels = 3;
  for (int channels = 3; channels <= 4; channels++) {
    stream *s = stream_open_memory(data, size);
    uint8_t *pixels = nullptr;
    int w = 0, hh = 0;
    int ok = s && img_read_raster(s, channels, &pixels, &w, &hh);
    stream_close(s);
    if (!ok)
      continue;
    if (w != h.width || hh != h.height || !img_size_ok(w, hh, channels))
      abort();
    if (!have_want) {
      want = reference(h, probe, 0, &file_channels);
      have_want = 1;
    }
    check_level0(pixels, want, channels, file_channels);
    fuzz_check_chain(pixels, w, hh, channels);
    mem_free(pixels);
  }
  stream_close(probe);
  return 0;
}
