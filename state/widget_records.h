// Widget records: each setting of the program is one static choice, slider
// or text record that carries its label and its default from program
// start, and the settings and setup files read and write them through the
// setting operations here. The game reads the records; drawing them and
// their keys are the front end's (frontend/widget.h). Main thread only.
#pragma once

#include <cstdint>

// Hit rectangle in window pixels (y down), filled when the widget is drawn;
// all -1 hits nothing.
struct widget_rect {
  int32_t x0, y0, x1, y1;
};

// A choice among named entries, saved as the name of the chosen one.
struct widget_choice {
  const char *label;
  const char *const *names;  // some lists are filled at run time
  int32_t count;
  int32_t index;  // 0 .. count - 1
  widget_rect rect;
};

// A number with a step and a range.
struct widget_slider {
  const char *label;
  double value;
  double step;
  double min, max;
  widget_rect rect;
  int32_t bar_x0, bar_x1;
};

// An editable text of at most capacity characters; every byte after the
// terminator up to position capacity is zero.
struct widget_text {
  const char *label;
  int32_t capacity;
  char *buffer;  // capacity + 1 bytes
  int32_t cursor;
  int32_t insert;  // 1 inserts typed characters, else they overwrite
  widget_rect rect;
};

// Records with their rect cleared (all -1: nothing is hit until drawn).
widget_slider widget_slider_make(const char *label, double value, double step, double min, double max);
widget_choice widget_choice_make(const char *label, const char *const *names, int32_t count, int32_t index);
// The name of the chosen entry; null when the list is not built or the
// index lies outside it.
const char *widget_choice_name(const widget_choice *choice);

// Chooses the first entry named exactly text (case-sensitive); 1, or 0 with
// the choice unchanged when none is or the list is empty.
int widget_choice_select(widget_choice *choice, const char *text);
// Reads one number ("%lf", kept in double) and sets the value to it clamped
// to the range; 1, or 0 with the value unchanged when no number is read.
int widget_slider_set_text(widget_slider *slider, const char *text);
// Copies at most capacity characters of s, zero-filling the rest of the
// buffer; the cursor stays. Always 1.
int widget_text_set(widget_text *text, const char *s);
