// A track's "desc": the display name is its first line, ended by CR, LF,
// a zero byte or the end of the input. The name is never null, holds none
// of those bytes, and is the input's first bytes exactly.
#include "core/mem.h"
#include "fuzz/fuzz_require.h"
#include "core/stream.h"
#include "game/track_list.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  stream *s = stream_open_memory(data, size);
  if (!s)
    abort();
  char *name = track_read_display_name(s);
  stream_close(s);
  fuzz_require(name != nullptr);
  size_t n = strlen(name);
  size_t end = 0;
  while (end < size && data[end] != '\r' && data[end] != '\n' && data[end] != 0)
    end++;
  // An empty input may come as a null pointer, which memcmp must not see.
  fuzz_require(n == end && (n == 0 || memcmp(name, data, n) == 0));
  mem_free(name);
  return 0;
}
