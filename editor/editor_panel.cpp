// The control panel's widgets, their hover order and what each does, and
// editor_key, the editor view's input.
#include "editor/editor_panel.h"

#include "core/text.h"
#include "editor/editor_brush.h"
#include "editor/editor_decals.h"
#include "editor/editor_gradient.h"
#include "editor/editor_objects.h"
#include "editor/editor_save.h"
#include "editor/editor_settings.h"
#include "editor/editor_state.h"
#include "state/game_state.h"
#include "terrain/terrain.h"

#include <cstdio>

// Turns mouse and key events of the editor view into widget changes or editing actions. editor_key
// is the entry point: it refreshes the hover index, then passes a press to editor_panel_input when
// a widget is under the mouse, or to the view's own actions when none is. One number ties the
// parts together: a widget's position in panel_hit_list is its hover index, its PANEL_ constant
// and its case in the lookup functions. For the first 16 entries it is also the mode number given
// to editor_set_mode, so this table's order cannot change alone.
widget_button editor_mode_buttons[16] = {
    {"Raise", {-1, -1, -1, -1}},
    {"Lower", {-1, -1, -1, -1}},
    {"Smooth", {-1, -1, -1, -1}},
    {"Smudge", {-1, -1, -1, -1}},
    {"Snap", {-1, -1, -1, -1}},
    {"Gradient Linear Paint", {-1, -1, -1, -1}},
    {"Gradient Linear Add", {-1, -1, -1, -1}},
    {"Gradient Radial Paint", {-1, -1, -1, -1}},
    {"Gradient Radial Add", {-1, -1, -1, -1}},
    {"Gradient Placement", {-1, -1, -1, -1}},
    {"Gradient Edit", {-1, -1, -1, -1}},
    {"Timing Gate", {-1, -1, -1, -1}},
    {"Billboards", {-1, -1, -1, -1}},
    {"Statues", {-1, -1, -1, -1}},
    {"Tilemap Edit", {-1, -1, -1, -1}},
    {"Decals", {-1, -1, -1, -1}},
};

static widget_button make_button(const char *label) { return {label, {-1, -1, -1, -1}}; }

widget_button editor_panel_buttons[PANEL_HIT_COUNT] = {};

// Labels of the action buttons, set once before the first use.
static void panel_buttons_init() {
  // The first call comes from make_hit_list during static initialization. Later calls must return
  // at once, because running the assignments again would put rectangles that have since been laid
  // out back to -1.
  static int done = 0;
  if (done)
    return;
  done = 1;
  widget_button *b = editor_panel_buttons;
  b[PANEL_SAVE] = make_button("Save");
  b[PANEL_NEW_GRADIENT] = make_button("New Gradient");
  b[PANEL_COPY_GRADIENT] = make_button("Copy Gradient");
  b[PANEL_SET_FROM_TERRAIN] = make_button("Set From Terrain");
  b[PANEL_FLATTEN] = make_button("Flatten");
  b[PANEL_SET_SWITCH] = make_button("Set AI Switch Point");
  b[PANEL_CLEAR_SWITCH] = make_button("Clear AI Switch Point");
  b[PANEL_SNAP_TO_GRADIENT] = make_button("Snap to Gradient");
  b[PANEL_DUMMY] = make_button("dummy");
}

// Indices 0 to 15 are mode buttons, named cases are sliders and choices, and what remains is an
// action button or the strip. For example 16 gives the submode's rectangle, 17 gives
// editor_panel_buttons[17], and -1 or 41 gives null.
widget_rect *editor_panel_rect(int32_t index) {
  panel_buttons_init();
  if (index >= 0 && index < 16)
    return &editor_mode_buttons[index].rect;
  switch (index) {
  case PANEL_SUBMODE: return &editor_submode.rect;
  case PANEL_ZOOM: return &editor_zoom.rect;
  case PANEL_STRENGTH: return &editor_strength.rect;
  case PANEL_FOCUS: return &editor_focus.rect;
  case PANEL_RADIUS: return &editor_radius.rect;
  case PANEL_BILLBOARD_SPACING: return &editor_billboard_spacing.rect;
  case PANEL_HEIGHT: return &editor_billboard_height.rect;
  case PANEL_SEGMENT_TYPE: return &editor_segment_type.rect;
  case PANEL_GRANULARITY: return &editor_granularity.rect;
  case PANEL_TILE: return &editor_tile.rect;
  case PANEL_SHOW_WIREFRAME: return &editor_show_wireframe.rect;
  case PANEL_SHOW_COLLIDABLE: return &editor_show_collidable.rect;
  case PANEL_DECAL_SPACING: return &editor_decal_spacing.rect;
  case PANEL_ORIENTATION: return &editor_orientation.rect;
  case PANEL_HIDE_DIFFERENT: return &editor_hide_different.rect;
  case PANEL_LEVEL: return &editor_level.rect;
  default:
    return index >= 0 && index < PANEL_HIT_COUNT ? &editor_panel_buttons[index].rect : nullptr;
  }
}

// The extra slot holds the null that ends the list.
static widget_rect *hit_list_storage[PANEL_HIT_COUNT + 1];

static widget_rect *const *make_hit_list() {
  for (int32_t i = 0; i < PANEL_HIT_COUNT; i++)
    hit_list_storage[i] = editor_panel_rect(i);
  hit_list_storage[PANEL_HIT_COUNT] = nullptr;
  return hit_list_storage;
}

// Built once before main runs. It stores addresses, not copies, so layout can move the rectangles
// later without rebuilding the list.
widget_rect *const *const panel_hit_list = make_hit_list();

// A still mouse keeps its hover index, even if rectangles move beneath it; the next mouse movement
// brings the index up to date.
void editor_update_hover() {
  editor_state_record &e = editor_state;
  const game_state_record &g = game_state;
  if (g.mouse_x == e.last_mouse_x && g.mouse_y == e.last_mouse_y)
    return;
  e.last_mouse_x = g.mouse_x;
  e.last_mouse_y = g.mouse_y;
  e.hover = widget_hit_index(panel_hit_list);
}

// Null means the index is not a slider. A slider given a case in editor_panel_rect needs one here
// too, or editor_panel_input would take it for an action button.
static widget_slider *panel_slider(int32_t i) {
  switch (i) {
  case PANEL_ZOOM: return &editor_zoom;
  case PANEL_STRENGTH: return &editor_strength;
  case PANEL_FOCUS: return &editor_focus;
  case PANEL_RADIUS: return &editor_radius;
  case PANEL_BILLBOARD_SPACING: return &editor_billboard_spacing;
  case PANEL_HEIGHT: return &editor_billboard_height;
  case PANEL_GRANULARITY: return &editor_granularity;
  case PANEL_TILE: return &editor_tile;
  case PANEL_DECAL_SPACING: return &editor_decal_spacing;
  default: return nullptr;
  }
}

// The counterpart of panel_slider for widgets that pick from a list of names; null for every other
// kind.
static widget_choice *panel_choice(int32_t i) {
  switch (i) {
  case PANEL_SUBMODE: return &editor_submode;
  case PANEL_SEGMENT_TYPE: return &editor_segment_type;
  case PANEL_SHOW_WIREFRAME: return &editor_show_wireframe;
  case PANEL_SHOW_COLLIDABLE: return &editor_show_collidable;
  case PANEL_ORIENTATION: return &editor_orientation;
  case PANEL_HIDE_DIFFERENT: return &editor_hide_different;
  case PANEL_LEVEL: return &editor_level;
  default: return nullptr;
  }
}

void editor_panel_input(int32_t code) {
  editor_state_record &e = editor_state;
  int32_t i = e.hover;
  // Rejects -1 (no widget) and the bare strip, which has index 40. editor_key still counts the
  // strip as hovered, so a click there does nothing and does not reach the view.
  if (i < 0 || i >= PANEL_DUMMY)
    return;
  if (i < 16) {
    if (widget_activated(&editor_mode_buttons[i], code))
      editor_set_mode(i);
    return;
  }
  if (widget_choice *c = panel_choice(i)) {
    // Choices drop the drag code here, while sliders below receive it.
    if (code == WIDGET_DRAG)
      return;
    widget_choice_key(c, code);
    // Called after the key is applied, so the gradient code can read the new index. It runs for
    // each key on this widget, even one that leaves the index as it was.
    if (i == PANEL_SEGMENT_TYPE)
      gradient_segment_type_changed();
    return;
  }
  if (widget_slider *s = panel_slider(i)) {
    widget_slider_key(s, code);
    if (i == PANEL_HEIGHT)
      billboard_height_changed();
    return;
  }
  // Modes, choices and sliders have all returned by now, so i can only be an action button.
  if (!widget_activated(&editor_panel_buttons[i], code))
    return;
  switch (i) {
  case PANEL_SAVE: editor_save(); break;
  case PANEL_NEW_GRADIENT: gradient_new(); break;
  case PANEL_COPY_GRADIENT: gradient_copy(); break;
  case PANEL_SET_FROM_TERRAIN: gradient_set_from_terrain(); break;
  case PANEL_FLATTEN: gradient_reset_profile(); break;
  case PANEL_SET_SWITCH: gate_switch_set(); break;
  case PANEL_CLEAR_SWITCH: gate_switch_clear(); break;
  case PANEL_SNAP_TO_GRADIENT: statue_snap_to_gradient(); break;
  default: break;
  }
}

// ---------------------------------------------------------------- editor_key

static int is_key(uint32_t code, int which) { return menu_keys[which] != 0 && code == (uint32_t)menu_keys[which]; }

// The left press in the view: the mode's press action.
static void press_in_view() {
  editor_state_record &e = editor_state;
  // The press handling shared by all modes comes first, and the view values are read after it.
  // Modes without a case below get only this shared part.
  editor_left_press_view();
  editor_view_values v = editor_view_values_now();
  switch (e.mode) {
  case EDITOR_MODE_TIMING_GATE: gate_press(v); break;
  case EDITOR_MODE_BILLBOARDS: billboard_press(v); break;
  case EDITOR_MODE_STATUES: statue_press(v); break;
  case EDITOR_MODE_DECALS: decal_press(v); break;
  default: break;
  }
}

static int stroke_mode(int32_t m) {
  // The range test relies on the mode numbers running in sequence from Raise to Gradient Edit. A
  // mode inserted between them becomes a stroke mode unless it is excluded the way Snap is.
  return (m >= EDITOR_MODE_RAISE && m <= EDITOR_MODE_GRADIENT_EDIT && m != EDITOR_MODE_SNAP) || m == EDITOR_MODE_TILEMAP;
}

// The character table (mouse over the view); 1 when a row takes the code.
static int character_key(uint32_t code) {
  editor_state_record &e = editor_state;
  editor_view_values v = editor_view_values_now();
  int32_t m = e.mode;
  switch (code) {
  case 8:
    editor_undo();
    return 1;
  case '-':
    // Clamps at the lower limit: from -2.75 the step would give -3.25, so the value becomes -3.
    editor_zoom.value = editor_zoom.value - 0.5 > editor_zoom.min ? editor_zoom.value - 0.5 : editor_zoom.min;
    return 1;
  case '=':
    // No upper limit: the slider shows the value beyond its range until moved.
    editor_zoom.value += 0.5;
    return 1;
  case '[': {
    double s = editor_strength.value - editor_strength.step;
    editor_strength.value = s > editor_strength.min ? s : editor_strength.min;
    return 1;
  }
  case ']': {
    // Moves by the slider's own step and stops at its end: at 5.0 a step of 0.25 would give 5.25,
    // so it stays 5.0.
    double s = editor_strength.value + editor_strength.step;
    editor_strength.value = s < editor_strength.max ? s : editor_strength.max;
    return 1;
  }
  case 'f':
    gradient_reset_profile();
    return 1;
  case 'i':
    // Consumed in every mode, so the game never sees it.
    if (m == EDITOR_MODE_STATUES)
      statue_interpolate();
    return 1;
  case 'l':
    if (!stroke_mode(m))
      return 0;
    // A negative first element means no point is stored, which makes 'l' a toggle: one press
    // stores the cursor position, the next sets both elements back to -1.
    if (e.stroke_last[0] < 0.0f) {
      e.stroke_last[0] = v.cx;
      e.stroke_last[1] = v.cz;
    } else {
      e.stroke_last[0] = e.stroke_last[1] = -1.0f;
    }
    return 1;
  case 'p':
    editor_export_pov();
    return 1;
  case 's':
    editor_save();
    return 1;
  case 'u':
    editor_undo_snapshot();
    return 1;
  case 'x':
  case 127:
    // Returning 0 in the other modes leaves the key unconsumed. For decals 'x' searches with
    // radius 0 and 'X' below with the brush radius.
    if (m == EDITOR_MODE_BILLBOARDS)
      billboard_delete(v);
    else if (m == EDITOR_MODE_STATUES)
      statue_delete(v);
    else if (m == EDITOR_MODE_DECALS)
      decal_delete_near(0.0f);
    else
      return 0;
    return 1;
  case 'X':
    if (m != EDITOR_MODE_DECALS)
      return 0;
    decal_delete_near(v.radius);
    return 1;
  case 'd':
    if (m == EDITOR_MODE_STATUES)
      statue_duplicate(v);
    else if (m == EDITOR_MODE_DECALS)
      decal_place(1);
    else
      return 0;
    return 1;
  case 'm':
  case 'M':
    if (m != EDITOR_MODE_DECALS)
      return 0;
    // 'm' passes radius 0 and a second argument of 1; 'M' passes the brush radius and 0.
    decal_select_near(code == 'm' ? 0.0f : v.radius, code == 'm');
    return 1;
  case '{':
  case '}':
    if (m != EDITOR_MODE_DECALS)
      return 0;
    // The factors are 15/16 and 16/15, reciprocals of each other, so '{' followed by '}' brings
    // the decals back to their size apart from rounding.
    decal_selection_scale(code == '{' ? 0.9375f : 1.0666667f);
    return 1;
  default:
    break;
  }
  if (code >= '1' && code <= '9') {
    // Digit 1 selects mode 2 (Smooth), 2 selects mode 4 (Snap) and 9 selects mode 11 (Timing
    // Gate). Raise, Lower, Smudge and modes 12 to 15 have no digit.
    static const int32_t digit_modes[9] = {2, 4, 5, 6, 7, 8, 9, 10, 11};
    editor_set_mode(digit_modes[code - '1']);
    return 1;
  }
  return 0;
}

int editor_key(uint32_t code, int pressed) {
  editor_state_record &e = editor_state;
  // 1. Tab is the frame loop's view change, always. Without a started
  // editor (no track loaded) nothing here has anything to work on.
  if (code == 9 || !e.terrain)
    return 0;
  // 2.
  if (pressed && code < 256) {
    // Only printable ASCII is shown as a character: 'a' gives "Pressed 0x61 ('a')", while
    // backspace gives just "Pressed 0x08".
    if (code >= 32 && code < 127)
      snprintf(e.status_text, sizeof e.status_text, "Pressed 0x%02x ('%c')", code, (int)code);
    else
      snprintf(e.status_text, sizeof e.status_text, "Pressed 0x%02x", code);
    // Points at the record's own buffer, so the text outlives this call. A command run below may
    // replace it: 's' ends with the result of the save on display.
    e.status = e.status_text;
  }
  // 3.
  editor_update_hover();
  // 4.
  if (is_key(code, MENU_KEY_CURSOR_LEFT)) {
    if (pressed) {
      e.frame_count = 0;
      if (e.hover >= 0) {
        // Records which widget took the press as an offset from EDITOR_PANEL_PRESS, before the
        // widget acts on it.
        e.left_button = EDITOR_PANEL_PRESS + e.hover;
        editor_panel_input((int32_t)code);
        return 0;
      }
      press_in_view();
      return 1;
    }
    // Hover is not tested on release, so a press that began in the view also ends properly when
    // the mouse has moved onto the panel.
    editor_left_release();
    return 1;
  }
  // 5.
  if (is_key(code, MENU_KEY_CURSOR_RIGHT)) {
    // Follows the button both ways. The position at the press becomes the pan's starting point,
    // replacing the one left by an earlier pan.
    e.panning = pressed;
    if (pressed) {
      e.pan_last_x = (float)game_state.mouse_x;
      e.pan_last_y = (float)game_state.mouse_y;
    }
    return 1;
  }
  // 6.
  if (e.hover >= 0) {
    // Releases are consumed too but do nothing. Returning here keeps keys typed over the panel
    // from moving the view or running a character command.
    if (pressed)
      editor_panel_input((int32_t)code);
    return 1;
  }
  // 7.
  editor_view_values v = editor_view_values_now();
  // A quarter of the visible height, so arrow steps shrink as the view zooms in: a height of 512
  // moves by 128.
  float step = 0.25f * v.view_height;
  if (is_key(code, MENU_KEY_LEFT) || is_key(code, MENU_KEY_RIGHT) || is_key(code, MENU_KEY_UP) ||
      is_key(code, MENU_KEY_DOWN)) {
    if (pressed) {
      if (is_key(code, MENU_KEY_LEFT))
        e.view_x -= step;
      else if (is_key(code, MENU_KEY_RIGHT))
        e.view_x += step;
      else if (is_key(code, MENU_KEY_UP))
        e.view_z -= step;
      else
        e.view_z += step;
    }
    return 1;
  }
  if (!pressed)
    return 0;
  return character_key(code);
}
