// Rider descriptors as a server sends them ("model|gear|bike|wheel|helmet",
// the number line and the name line). The first byte picks the slot (255:
// one outside the roster); the rest is the text, NUL bytes and all. After
// each parse every interned field is a text no longer than the input, the
// number holds at most 3 characters with zero bytes after them, and no
// other slot changed. The interned table is emptied between inputs.
#include "core/text.h"
#include "fuzz/fuzz_require.h"
#include "game/net_hooks.h"
#include "net/net_roster.h"
#include "state/game_state.h"

#include <cstdint>
#include <cstring>
#include <vector>

static const char *const *fields(int32_t slot, int i) {
  const char *const *tables[6] = {&roster_model[slot],         &roster_rider_texture[slot],
                                  &roster_bike_texture[slot],  &roster_wheel_texture[slot],
                                  &roster_head_texture[slot],  &rider_names[slot]};
  return tables[i];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const int32_t slot = data[0] == 255 ? MAX_SLOTS + (data[0] & 1) : data[0] % MAX_SLOTS;
  std::vector<char> text(data + 1, data + size);
  text.push_back(0);
  const size_t input_length = strlen(text.data());
  net_roster_clear();
  for (int32_t i = 0; i < MAX_SLOTS; i++)
    rider_names[i] = nullptr;
  rider_descriptor_parse(slot, text.data());
  // The parse may only cut the text in place, never write past it.
  fuzz_require(text.back() == 0);
  for (int32_t s = 0; s < MAX_SLOTS; s++) {
    const char *number = roster_number[s];
    if (s != slot) {
      for (int i = 0; i < 6; i++)
        fuzz_require(*fields(s, i) == nullptr);
      for (int b = 0; b < ROSTER_NUMBER_BYTES; b++)
        fuzz_require(number[b] == 0);
      continue;
    }
    for (int i = 0; i < 6; i++) {
      const char *f = *fields(s, i);
      fuzz_require(!f || strlen(f) <= input_length);
      fuzz_require(!f || !strchr(f, '\n'));
      fuzz_require(i == 5 || !f || !strchr(f, '|'));
    }
    // The model is always set; the name only with a second line feed.
    fuzz_require(*fields(s, 0) != nullptr);
    size_t n = strnlen(number, ROSTER_NUMBER_BYTES);
    fuzz_require(n <= ROSTER_NUMBER_BYTES - 1);
    for (size_t b = n; b < ROSTER_NUMBER_BYTES; b++)
      fuzz_require(number[b] == 0);
  }
  // At most the six fields are new texts.
  fuzz_require(string_intern_count() <= 6);
  net_roster_clear();
  for (int32_t i = 0; i < MAX_SLOTS; i++)
    rider_names[i] = nullptr;
  string_intern_reset_for_tests();
  return 0;
}
