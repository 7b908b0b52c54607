// "terrain.hf" of a shared track: the header, then the inline samples
// after ':' or else the 16-bit "terrain.png" beside it. A read that
// answers 1 leaves a finite grid within the header's range (the inline
// samples exactly as the file gives them, flat at the minimum when there
// is no image); one that answers 0 is freed by the caller, after which the
// record owns nothing.
//
// Input: bit 0 of the first byte says a "terrain.png" follows; then the
// next two bytes (low first) are the length of the "terrain.hf" part and
// the image is the rest. Headers past 7 bits are only scanned: the grid
// would outgrow a quick run.
#include "fuzz/fuzz_scratch.h"
#include "fuzz/fuzz_terrain.h"
#include "core/mem.h"
#include "render/image_png.h"

#include <cstdint>
#include <string>
#include <unistd.h>

using fuzz_terrain::require;

static std::string folder;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  folder = fuzz_scratch::make("terrain_hf");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (folder.empty())
    LLVMFuzzerInitialize(nullptr, nullptr);
  if (size < 1)
    return 0;
  const uint8_t *hf = data + 1;
  size_t hf_size = size - 1;
  std::string png_path = folder + "/terrain.png";
  int has_png = data[0] & 1;
  if (has_png) {
    if (size < 3)
      return 0;
    hf_size = (size_t)data[1] | (size_t)data[2] << 8;
    hf = data + 3;
    if (hf_size > size - 3)
      hf_size = size - 3;
    fuzz_scratch::write_file(png_path, std::string((const char *)hf + hf_size, size - 3 - hf_size));
  } else {
    unlink(png_path.c_str());
  }

  terrain_hf_header header;
  int body = -1;
  size_t body_at = 0;
  int header_ok = fuzz_terrain::peek_header(hf, hf_size, &header, &body, &body_at);
  if (header_ok) {
    require(terrain_header_valid(&header));
    if (header.bits > 7)
      return 0;
  }

  terrain_record *t = fuzz_terrain::fresh_record();
  stream *s = stream_open_memory(hf, hf_size);
  if (!s)
    abort();
  int ok = terrain_read_heights(t, s, folder.c_str());
  stream_close(s);
  require(!ok || header_ok);
  if (ok) {
    fuzz_terrain::require_heights(t);
    require(t->bits == header.bits && t->spacing == header.spacing && t->height_min == header.height_min &&
            t->height_max == header.height_max && t->change_count == 1);
    size_t n = (size_t)t->side;
    if (body == ':') {
      // Every sample as the file holds it, low byte first.
      require(body_at + 2 * n * n <= hf_size);
      for (size_t i = 0; i < n * n; i++) {
        uint16_t sample = (uint16_t)(hf[body_at + 2 * i] | hf[body_at + 2 * i + 1] << 8);
        require(t->heights[i] == terrain_sample_height(header.height_min, header.height_max, sample));
      }
    } else {
      uint16_t *image = nullptr;
      int w = 0, h = 0;
      int image_ok = has_png && img_read_png_grey16(png_path.c_str(), &image, &w, &h);
      for (size_t z = 0; z < n; z++)
        for (size_t x = 0; x < n; x++) {
          float expect = header.height_min;
          if (image_ok) {
            size_t col = x < (size_t)w ? x : (size_t)w - 1, row = z < (size_t)h ? z : (size_t)h - 1;
            expect = terrain_sample_height(header.height_min, header.height_max, image[row * (size_t)w + col]);
          }
          require(t->heights[z * n + x] == expect);
        }
      mem_free(image);
    }
  } else if (header_ok && body == ':') {
    // Only a short body refuses a good header.
    require(body_at + 2 * (size_t)terrain_side_for_bits(header.bits) * terrain_side_for_bits(header.bits) > hf_size);
  }
  terrain_free(t);
  fuzz_terrain::require_freed(t);
  return 0;
}
