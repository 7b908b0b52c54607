// Compressed members come inside shared tracks and archives. A gzip stream
// must deliver exactly what zlib decodes from the data after the header,
// whatever mix of byte, line and block reads takes it, then end cleanly;
// damaged or cut data only ends it early.
//
// Input: the first byte seeds the mix of reads; the rest is the gzip file.
#include "core/stream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace {

// Decompressed bytes compared per input: enough for many windows and
// input blocks without making each run slow.
const size_t OUTPUT_CAP = 96 * 1024;
// The reference decodes further than one last read can take the stream
// past OUTPUT_CAP.
const size_t REFERENCE_CAP = OUTPUT_CAP + 64 * 1024;

// What zlib alone makes of the data: raw deflate after the header that the
// stream would skip in its first input block, up to the first stream end
// or error. *trailer_bad is 1 when the deflate data ended and the 8 bytes
// after it are not the CRC-32 and the length of what it decoded.
std::vector<uint8_t> reference_decode(const uint8_t *data, size_t size, int *ok, int *trailer_bad) {
  *trailer_bad = 0;
  std::vector<uint8_t> out;
  size_t first = size < (size_t)STREAM_GZIP_INPUT ? size : (size_t)STREAM_GZIP_INPUT;
  size_t header = 0;
  *ok = size > 0 && gzip_parse_header(data, first, &header);
  if (!*ok)
    return out;
  if (header > first)
    abort();
  z_stream z;
  memset(&z, 0, sizeof z);
  if (inflateInit2(&z, -15) != Z_OK)
    abort();
  out.resize(REFERENCE_CAP);
  z.next_in = (Bytef *)(data + header);
  z.avail_in = (uInt)(size - header);
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  int r = Z_OK;
  while (z.avail_out > 0 && (r = inflate(&z, Z_NO_FLUSH)) == Z_OK) {
  }
  out.resize(out.size() - z.avail_out);
  if (r == Z_STREAM_END) {
    uint32_t crc = (uint32_t)crc32(0, out.data(), (uInt)out.size());
    const uint8_t *t = z.next_in;
    uint32_t want_crc = 0, want_length = 0;
    for (int i = 3; z.avail_in >= 8 && i >= 0; i--) {
      want_crc = want_crc << 8 | t[i];
      want_length = want_length << 8 | t[4 + i];
    }
    *trailer_bad = z.avail_in < 8 || want_crc != crc || want_length != (uint32_t)out.size();
  }
  inflateEnd(&z);
  return out;
}

struct mix {
  uint32_t state;
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  mix m = {data[0] * 2654435761u + 1};
  data++;
  size--;

  int ok = 0, trailer_bad = 0;
  std::vector<uint8_t> want = reference_decode(data, size, &ok, &trailer_bad);
  stream *s = stream_open_memory_gzip(data, size);
  if (!ok) {
    // A header the parser refuses never opens.
    if (s)
      abort();
    return 0;
  }
  if (!s)
    return 0;  // zlib could not start: out of memory only

  std::vector<uint8_t> got;
  std::vector<uint8_t> block;
  int ended = 0;
  while (!ended && got.size() <= OUTPUT_CAP) {
    size_t before = got.size();
    switch (m.next() % 6) {
    case 0:
    case 1:
    case 2: {
      int c;
      if (m.next() % 3) {
        c = stream_getc(s);
      } else {
        c = stream_peekc(s);
        if (c != stream_peekc(s) || c != stream_getc(s))
          abort();
      }
      if (c < -1 || c > 255)
        abort();
      if (c < 0)
        ended = 1;
      else
        got.push_back((uint8_t)c);
      break;
    }
    case 3: {
      // Small reads go through the window; large ones decompress straight
      // into the buffer.
      size_t n = m.next() % 4 ? m.next() % 1500 : 1000 + m.next() % 40000;
      block.resize(n + 1);
      size_t r = stream_read(s, block.data(), n);
      if (r > n)
        abort();
      got.insert(got.end(), block.begin(), block.begin() + (long)r);
      if (n && r < n)
        ended = 1;
      break;
    }
    default: {
      int room = 2 + (int)(m.next() % 300);
      char line[304];
      if (!stream_read_line(s, line, room)) {
        ended = 1;
        break;
      }
      // Bytes up to and including a line feed, at most room - 1. A NUL in
      // the data cuts what strlen sees, so count through the stream.
      size_t n = (size_t)(stream_tell(s) - (int64_t)got.size());
      if (n == 0 || n > (size_t)room - 1)
        abort();
      got.insert(got.end(), (uint8_t *)line, (uint8_t *)line + n);
      if (line[n])
        abort();
      for (size_t i = 0; i + 1 < n; i++)
        if (line[i] == '\n')
          abort();
      break;
    }
    }
    if (stream_tell(s) != (int64_t)got.size() || got.size() < before)
      abort();
  }

  // Every byte delivered is zlib's; the end comes exactly where zlib's
  // output ends (earlier only when the trailer's check fails, which the
  // damaged flag then tells), and after the end nothing more comes.
  size_t common = got.size() < want.size() ? got.size() : want.size();
  if (common && memcmp(got.data(), want.data(), common))
    abort();
  if (ended) {
    if (stream_damaged(s) != trailer_bad)
      abort();
    if (trailer_bad ? got.size() > want.size() : got.size() != want.size())
      abort();
    uint8_t b;
    if (stream_getc(s) != -1 || stream_read(s, &b, 1) != 0)
      abort();
  } else if (got.size() > want.size()) {
    abort();  // the stream went on past zlib's end
  }
  if (stream_seek(s, 0))
    abort();  // gzip data never seeks
  stream_close(s);

  // The header parser on every prefix length of its own header.
  size_t header = 0;
  size_t length = size < 64 ? size : 64;
  for (size_t n = 0; n <= length; n++)
    if (gzip_parse_header(data, n, &header) && header > n)
      abort();
  return 0;
}
