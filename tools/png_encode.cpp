// A small PNG writer for the data builder (see png_encode.h).
#include "tools/png_encode.h"

#include <vector>
#include <zlib.h>

static void put_u32(std::string *out, uint32_t v) {
  out->push_back((char)(v >> 24));
  out->push_back((char)(v >> 16));
  out->push_back((char)(v >> 8));
  out->push_back((char)v);
}

// Length, type, data, then the CRC of type and data (big-endian fields).
static void put_chunk(std::string *out, const char *type, const std::string &data) {
  put_u32(out, (uint32_t)data.size());
  std::string body = std::string(type, 4) + data;
  out->append(body);
  put_u32(out, (uint32_t)crc32(0, (const Bytef *)body.data(), (uInt)body.size()));
}

int png_encode_rgba(const uint8_t *rgba, int width, int height, std::string *out) {
  if (!rgba || width <= 0 || height <= 0 || width > 65536 || height > 65536)
    return 0;
  size_t row = (size_t)width * 4;
  // Each row is preceded by its filter byte: 0, no filter. The sheets are
  // mostly flat runs, which deflate handles well on its own.
  std::vector<uint8_t> raw;
  raw.reserve((row + 1) * (size_t)height);
  for (int y = 0; y < height; y++) {
    raw.push_back(0);
    raw.insert(raw.end(), rgba + row * (size_t)y, rgba + row * (size_t)(y + 1));
  }
  uLongf packed_size = compressBound((uLong)raw.size());
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), (uLong)raw.size(), 9) != Z_OK)
    return 0;
  static const char signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  out->append(signature, 8);
  std::string header;
  put_u32(&header, (uint32_t)width);
  put_u32(&header, (uint32_t)height);
  header.push_back(8);  // bits per channel
  header.push_back(6);  // RGBA
  header.push_back(0);  // deflate
  header.push_back(0);  // adaptive filtering
  header.push_back(0);  // no interlace
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", std::string((const char *)packed.data(), packed_size));
  put_chunk(out, "IEND", std::string());
  return 1;
}
