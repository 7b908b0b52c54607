// Key sequences into a text field, a choice and a slider, every key to all
// three. Input: four bytes of set-up (text capacity and mode, the choice's
// list and start index, the slider's range and bar), then one key a byte:
// 0xf0.. are the thirteen menu keys, 0xef a drag and 0xee a mouse move
// (each taking the next byte as the mouse's x), the rest the byte itself.
// After every key: the text stays within its capacity with zero bytes after
// the terminator and the cursor in 0..length, the typed letters at most
// 255, the index inside the list, the slider finite and in its range
// (as a step or a click clamps it), also with max = min.
#include "frontend/widget.h"
#include "fuzz/fuzz_require.h"
#include "state/game_state.h"
#include "state/widget_records.h"

#include <cmath>
#include <cstdint>
#include <cstring>

static const char *const names[] = {"Alpha", "beta", "ALPHABET", "", nullptr, "gamma ray", "b", "Beta", "zeta"};
struct range {
  double min, max, step;
};
static const range ranges[8] = {{0, 10, 1},    {0, 0, 1},         {5, 5, 0},      {-1, 1, 0.1},
                                {0, 100, 0},   {0.125, 8, 0.125}, {0.1, 0.3, 0.7}, {1e-3, 1e6, 7}};

static void require_widgets(const widget_text &t, const widget_choice &c, const widget_slider &s) {
  const int32_t length = (int32_t)strnlen(t.buffer, (size_t)t.capacity + 1);
  fuzz_require(length <= t.capacity);
  for (int32_t i = length; i <= t.capacity; i++)
    fuzz_require(t.buffer[i] == 0);
  fuzz_require(t.cursor >= 0 && t.cursor <= length);
  fuzz_require(strnlen(typeahead_text, sizeof typeahead_text) <= WIDGET_TYPEAHEAD_CHARS);
  fuzz_require(c.count == 0 || (c.index >= 0 && c.index < c.count));
  fuzz_require(std::isfinite(s.value));
  // Steps clamp to the single-precision ends, clicks to the exact ones.
  const double lo = std::fmin((float)s.min, s.min), hi = std::fmax((float)s.max, s.max);
  fuzz_require(s.value >= lo && s.value <= hi);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4)
    return 0;
  for (int i = 0; i < 13; i++)
    menu_keys[i] = 300 + i;
  static char buffer[65];
  memset(buffer, 0, sizeof buffer);
  widget_text text = {"Name", 1 + (data[0] & 63), buffer, 0, data[0] >> 7, {0, 0, 200, 20}};
  const int32_t count = (data[1] & 15) % 10;  // names has 9 entries
  widget_choice choice = widget_choice_make("Choice", names, count, 0);
  choice.index = count ? (data[1] >> 4) % count : 0;
  choice.rect = {0, 0, 200, 20};
  const range &r = ranges[data[2] & 7];
  widget_slider slider = widget_slider_make("Slider", r.min, r.step, r.min, r.max);
  slider.rect = {0, 0, 200, 20};
  slider.bar_x0 = 20 + (data[3] & 15) * 4;
  slider.bar_x1 = slider.bar_x0 + (data[3] >> 4) * 10;  // no width when 0
  typeahead_target = nullptr;
  typeahead_text[0] = 0;
  game_state.mouse_x = 100;
  game_state.mouse_y = 10;
  for (size_t at = 4; at < size; at++) {
    int key = data[at];
    if (key >= 0xf0)
      key = menu_keys[(key - 0xf0) % 13];
    else if ((key == 0xef || key == 0xee) && at + 1 < size) {
      game_state.mouse_x = data[++at];
      if (key == 0xee)
        continue;
      key = WIDGET_DRAG;
    }
    widget_text_key(&text, key);
    widget_choice_key(&choice, key);
    widget_slider_key(&slider, key);
    require_widgets(text, choice, slider);
  }
  typeahead_target = nullptr;
  return 0;
}
