// Key, button and axis names come from "@config" files that players share:
// every lookup must refuse what it cannot read, and every name it gives
// for a code must bind back to that code.
#include "platform/velk_input.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char name[256];
  size_t n = size < sizeof name - 1 ? size : sizeof name - 1;
  memcpy(name, data, n);
  name[n] = 0;
  uint32_t code = 0;
  if (velk_bind_key(nullptr, &code, name)) {
    const char *back = velk_key_name(nullptr, code);
    uint32_t again = 0;
    if (back && (!velk_bind_key(nullptr, &again, back) || again != code))
      abort();
  }
  velk_axis_handle *h = velk_open_axis(nullptr, name);
  if (h)
    velk_release_axis(h);
  if (size >= 4) {
    uint32_t any;
    memcpy(&any, data, 4);
    const char *nm = velk_key_name(nullptr, any);
    uint32_t back = 0;
    if (nm && (!velk_bind_key(nullptr, &back, nm) || back != (any & ~0x80000000u)))
      abort();
  }
  return 0;
}
