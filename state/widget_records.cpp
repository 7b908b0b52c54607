#include "state/widget_records.h"

#include "core/text.h"

#include <cstring>

static const widget_rect no_rect = {-1, -1, -1, -1};

widget_slider widget_slider_make(const char *label, double value, double step, double min, double max) {
  return {label, value, step, min, max, no_rect, 0, 0};
}

widget_choice widget_choice_make(const char *label, const char *const *names, int32_t count, int32_t index) {
  return {label, names, count, index, no_rect};
}

const char *widget_choice_name(const widget_choice *choice) {
  if (choice->names && choice->index >= 0 && choice->index < choice->count)
    return choice->names[choice->index];
  return nullptr;
}

int widget_choice_select(widget_choice *choice, const char *text) {
  if (!choice->names)
    return 0;
  for (int32_t i = 0; i < choice->count; i++)
    if (choice->names[i] && !strcmp(choice->names[i], text)) {
      choice->index = i;
      return 1;
    }
  return 0;
}

int widget_slider_set_text(widget_slider *slider, const char *text) {
  // In double, as the value is kept: "%f" of a value read back as a float
  // would write 18.799999 where the file said 18.800000.
  double v;
  if (string_scan(text, "%lf", &v) != 1)
    return 0;
  // A NaN compares false both ways; it must not slip past the clamp.
  if (!(v >= slider->min))
    v = slider->min;
  if (v > slider->max)
    v = slider->max;
  slider->value = v;
  return 1;
}

int widget_text_set(widget_text *text, const char *s) {
  int32_t n = 0;
  while (n < text->capacity && s[n]) {
    text->buffer[n] = s[n];
    n++;
  }
  memset(text->buffer + n, 0, (size_t)(text->capacity + 1 - n));
  return 1;
}
