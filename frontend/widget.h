// The widget toolkit of the menus and the editor's control panel: the 4:3
// panel transform, drawing each widget record with its colours (every
// draw also refreshes the record's hit rectangle), hit tests against the
// mouse and the key and mouse handling of choices, sliders and text
// fields. Layout is in panel units (one text row is 1 unit high, y up);
// hit rectangles are in window pixels (y down). Drawing needs the GL
// context; the key handling does not. Main thread only.
#pragma once

#include "game/screen_frame.h"
#include "state/widget_records.h"

#include <cstdint>

// A button or menu item; a null label is a hidden entry.
struct widget_button {
  const char *label;
  widget_rect rect;
};

struct widget_colour {
  float r, g, b, a;
};

// A box colour and the colour of the text on it.
struct widget_colour_pair {
  widget_colour box, text;
};

// Roles of widget_palette.
enum {
  WIDGET_NORMAL,        // unselected buttons, values and bars
  WIDGET_SELECTED,      // the selected item: light box, black text
  WIDGET_LABEL,         // labels and titles
  WIDGET_STATE_ON,      // unselected button whose state bit is set
  WIDGET_STATE_OFF,     // and whose state bit is clear
  WIDGET_GREEN,         // start buttons
  WIDGET_BRIGHT_GREEN,  // a selected start button
  WIDGET_HALF_GREEN,
  WIDGET_PALETTE_COUNT,
};
extern const widget_colour_pair widget_palette[WIDGET_PALETTE_COUNT];
// Single colours of the menu screens.
extern const widget_colour widget_red, widget_black, widget_dark_grey;

enum {
  WIDGET_DRAG = 16,              // event code of a pointer move with the left button held
  WIDGET_TYPEAHEAD_CHARS = 255,  // most letters typed into a choice
  WIDGET_VALUE_CHARS = 64,       // buffer size of widget_format_value
};
// Frame border width and row margin, panel units.
constexpr float WIDGET_BORDER = 0.125f;

// The choice typed letters were last sent to (null at start) and those
// letters; both persist across frames.
extern widget_choice *typeahead_target;
extern char typeahead_text[WIDGET_TYPEAHEAD_CHARS + 1];

// ---------------------------------------------------------------- transforms

// Sets all four edges to -1, which no pointer position hits.
void widget_rect_clear(widget_rect *rect);
// Pushes the model-view matrix and starts a panel units high and 4/3 as
// wide, centred in the window, drawing origin at (x, y) panel units from
// its top-left corner. origin_out receives the origin in panel units from
// the window's top-left corner, scale_out the window pixels per unit in x
// and y (y negative). Ended with menu_end.
void menu_begin_panel(float units, float x, float y, float origin_out[2], float scale_out[2]);
// The hit rectangle of a row width units wide at the origin (the row spans
// y 0 to 1 above it): (ox sx, (oy + 1) sy, (ox + width) sx, oy sy), each
// truncated toward zero.
void widget_row_rect(widget_rect *rect, const float origin[2], const float scale[2], float width);
// Moves the drawing origin by (dx, dy) units and adds them to origin, so
// hit rectangles follow the layout; scale is not used.
void menu_advance(float origin[2], const float scale[2], float dx, float dy);

// ---------------------------------------------------------------- drawing

// widget_fill_rect in a colour of the palette.
void widget_fill_rect_colour(const widget_colour *colour, float x0, float y0, float x1, float y1);
// A box with a border 0.125 units wide all round, drawn as four strips and
// then the whole box, so a translucent border shows twice as opaque. Boxes
// run from y0 = 1 (top) to y1 = 0.
void widget_draw_frame(const widget_colour *colour, float x0, float y0, float x1, float y1);
// A framed box at least min_width wide holding text placed by align (0
// left, 0.5 centred, 1 right).
void widget_draw_title(const char *text, const widget_colour *text_colour, const widget_colour *box_colour,
                       float min_width, float align);
// A button row of width units (wider when its caption is), in the selected
// or normal colours; fills the button's rect.
void widget_draw_button(widget_button *button, int selected, const float origin[2], const float scale[2],
                        float width, float align);
// The same in the caller's colours.
void widget_draw_button_colored(widget_button *button, const float origin[2], const float scale[2], float width,
                                float align, const widget_colour *text_colour, const widget_colour *box_colour);
// The same in the selected colours when selected, else the state-on pair
// when bit 0 of state is set and the state-off pair when it is clear.
void widget_draw_button_state(widget_button *button, int selected, const float origin[2], const float scale[2],
                              float width, float align, int state);
// A label box over split of width and the chosen entry's name in a value
// box after it; letters typed into this choice show red in the name. A
// choice with no entries shows an empty value.
void widget_draw_choice(widget_choice *choice, int selected, const float origin[2], const float scale[2],
                        float width, float align, float split);
// Label, "%.2f" value column and a bar filled to the value's place in the
// range (empty when max <= min); sets bar_x0 and bar_x1 in window pixels.
void widget_draw_slider(widget_slider *slider, int selected, const float origin[2], const float scale[2],
                        float width, float align, float split);
// Label and a fixed-width value box holding the text, with the block cursor
// when selected.
void widget_draw_text_field(widget_text *text, int selected, const float origin[2], const float scale[2],
                            float width, float align, float split);
// An opaque block (r, g, b) under the character at position (a space's
// width at the end); nothing when position is beyond the text.
void widget_draw_cursor(const widget_text *text, float r, float g, float b, int position);

// ---------------------------------------------------------------- input

// 1 when the mouse (game_state.mouse_x, mouse_y) lies strictly inside.
int widget_rect_hit(const widget_rect *rect);
// Index of the first rectangle of the null-terminated list the mouse hits;
// -1 when none does or the list is empty (or null).
int widget_hit_index(const widget_rect *const *list);
// 1 when key presses the button: "enter", "keypad enter", space, or
// "cursor-left" with the mouse inside its rect.
int widget_activated(const widget_button *button, int key);
// One key or mouse event to a choice: typed letters search the entries
// (the typed text must occur in the name, any case), backspace clears the
// search, Tab finds the next match, "enter"/"right"/a click and "left"
// step through the entries. A choice with no entries ignores every key.
void widget_choice_key(widget_choice *choice, int key);
// "left"/"right" step by step (clamped in single precision); a click or
// drag within 15 pixels of the bar snaps to the nearest step from min.
// With max <= min or a bar of no width a click changes nothing.
void widget_slider_key(widget_slider *slider, int key);
// Cursor keys, backspace, delete and printable characters (inserted or
// overwriting by the record's mode, never beyond capacity).
void widget_text_key(widget_text *text, int key);

// ---------------------------------------------------------------- values

// "%.2f" of value into a buffer of WIDGET_VALUE_CHARS bytes (cut to fit).
void widget_format_value(char *buffer, double value);
// Reads one number ("%f") into out; 1, or 0 with out unchanged.
int widget_parse_value(const char *text, double *out);
// The last occurrence of typeahead_text in text, compared without regard
// to case; an empty typeahead_text matches at the end of text; null when
// it does not occur (or is longer than text).
const char *widget_typeahead_find(const char *text);
