// ".dpk" archives come with shared tracks and bikes. A header the parser
// accepts must name members that lie wholly inside the archive, one after
// another from the end of the header, with clean names; every member must
// then read back as exactly its own bytes (decompressed for ".gz" ones).
#include "core/file_index.h"
#include "core/mem.h"
#include "core/stream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The header's length: every line up to and including the "-" line.
int64_t header_end(const uint8_t *data, size_t size) {
  size_t start = 0;
  for (size_t i = 0; i < size; i++) {
    if (data[i] != '\n')
      continue;
    if (i - start == 1 && data[start] == '-')
      return (int64_t)i + 1;
    start = i + 1;
  }
  return -1;
}

void check_member(const uint8_t *data, size_t size, const dpk_member *m, int64_t expected_offset) {
  if (!m->name || !m->name[0] || strstr(m->name, "//") || strchr(m->name, '\n'))
    abort();
  if (m->size < 0 || m->offset != expected_offset || m->offset > (int64_t)size ||
      m->size > (int64_t)size - m->offset)
    abort();
  stream *s = stream_open_memory(data + m->offset, (size_t)m->size);
  if (!s)
    return;
  uint8_t buf[512];
  int64_t at = 0;
  for (;;) {
    size_t n = stream_read(s, buf, sizeof buf);
    if (n > sizeof buf || at + (int64_t)n > m->size || memcmp(buf, data + m->offset + at, n))
      abort();
    at += (int64_t)n;
    if (n < sizeof buf)
      break;
  }
  if (at != m->size || stream_getc(s) != -1)
    abort();
  stream_close(s);
  size_t len = strlen(m->name);
  if (len > 3 && !strcmp(m->name + len - 3, ".gz")) {
    // A compressed member is read through the decompressor; only its own
    // bytes may feed it.
    s = stream_open_memory_gzip(data + m->offset, (size_t)m->size);
    if (s) {
      for (int i = 0; i < 64 && stream_read(s, buf, sizeof buf) == sizeof buf; i++) {
      }
      stream_close(s);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  stream *s = stream_open_memory(data, size);
  if (!s)
    return 0;
  growable_array members;
  if (!arr_init(&members, (int32_t)sizeof(dpk_member))) {
    stream_close(s);
    return 0;
  }
  int ok = dpk_parse_header(s, (int64_t)size, &members);
  stream_close(s);
  if (!ok && members.count)
    abort();  // a refused header leaves nothing behind
  if (ok) {
    int64_t offset = header_end(data, size);
    if (offset < 0)
      abort();
    dpk_member *m = (dpk_member *)members.data;
    for (int32_t i = 0; i < members.count; i++) {
      check_member(data, size, &m[i], offset);
      offset += m[i].size;
    }
    for (int32_t i = 0; i < members.count; i++)
      mem_free(m[i].name);
  }
  arr_free(&members);
  return 0;
}
