// A track's "decals": entries read one after another until one does not
// give all six values. Each entry read must take at least one byte (so
// the loop always ends) and hold a NUL-terminated texture name with no
// white space (a NUL byte in the file ends the name early); the check
// the loader makes before it keeps a decal must pass exactly when all
// five numbers are finite.
#include "fuzz/fuzz_terrain.h"
#include "core/stream.h"
#include "terrain/terrain_files.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using fuzz_terrain::require;


extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  stream *s = stream_open_memory(data, size);
  if (!s)
    abort();
  static terrain_decal_entry entry;
  int64_t at = stream_tell(s);
  while (terrain_decal_scan(s, &entry)) {
    int64_t next = stream_tell(s);
    require(next > at && next <= (int64_t)size);
    at = next;
    const float v[5] = {entry.x, entry.z, entry.angle, entry.size, entry.aspect};
    bool finite = true;
    for (float f : v)
      finite = finite && std::isfinite(f);
    require(terrain_decal_entry_finite(&entry) == (int)finite);
    size_t length = strnlen(entry.texture, sizeof entry.texture);
    require(length < sizeof entry.texture);
    for (size_t i = 0; i < length; i++)
      require(!isspace((unsigned char)entry.texture[i]));
  }
  stream_close(s);
  return 0;
}
