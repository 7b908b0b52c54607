// The three bike setup screens: their item lists, layouts and keys.
#include "frontend/menu_bike_setup.h"
#include "frontend/menu_lists.h"
#include "frontend/menu_records.h"

#include "bike/bike_info.h"
#include "core/text.h"
#include "frontend/setup.h"
#include "frontend/texture_lists.h"
#include "render/gl_queue.h"
#include "render/text.h"
#include "state/game_state.h"
#include "state/settings.h"
#include "state/setup_records.h"

#include <cmath>

namespace {

// Lists, draws and edits the items of the bike setup, suspension and stability screens. An item's
// number is its position in the list that bike_setup_items builds; drawing passes the same number
// to show the selection, and bike_setup_key turns it back into a record. Adding or moving an item
// therefore means changing all of these together. The widget records are the settings themselves,
// so a key edits them directly, and bike_setup_apply_rule then offers them to the viewed bike if
// it is a local one.
const float ROW = 1.375f;        // one widget row and three margins
const float BUTTON_W = 15.0f;
const float WIDE = 41.99667f;    // the full-width rows
const float HALF = 20.33f;       // rows of the two-column parts

widget_button suspension_button = {"Suspension and Gearing", {-1, -1, -1, -1}};
widget_button stability_button = {"Advanced Stability Setup", {-1, -1, -1, -1}};

widget_slider *const assist_sliders[] = {&setup_auto_clutch_rpms, &setup_brake_torque, &setup_rear_brake_torque,
                                         &setup_max_dab_speed};
// Items 15 to 24.
widget_choice *const switch_choices[] = {&setup_arcade,       &setup_front_brake,      &setup_rear_brake,
                                         &setup_stop_wheelies, &setup_auto_shift,      &setup_auto_dab,
                                         &setting_sticky_dab,  &setup_auto_align,      &setup_reverse_steering,
                                         &setting_lean_indicator};
// Entry i is item i + 1, as item 0 is the back button. The physical value table and the group gaps
// use the same item numbers, so inserting a slider shifts both. Raising SUSPENSION_ITEMS without
// adding an entry leaves a null pointer at the end.
widget_slider *const suspension_sliders[SUSPENSION_ITEMS - 1] = {
    &setup_fork_compression,  &setup_fork_slow_compression,  &setup_fork_rebound,     &setup_fork_slow_rebound,
    &setup_fork_spring_rate,  &setup_fork_preload,           &setup_fork_oil_level,   &setup_shock_compression,
    &setup_shock_slow_compression, &setup_shock_rebound,     &setup_shock_slow_rebound, &setup_shock_spring_rate,
    &setup_shock_preload,     &setup_front_sprocket,         &setup_rear_sprocket,    &setup_rider_yspring,
    &setup_rider_ydamping,    &setup_rider_zspring,          &setup_rider_zdamping,   &setup_rider_mass_distribution};
const char *const texture_titles[TEXTURE_CHOICE_COUNT] = {"Choose Riding Gear", "Choose Helmet",
                                                          "Choose Bike Graphics", "Choose Wheel Graphics"};

// These must follow the order in which bike_setup_items adds the records.
enum {
  ITEM_BIKE = 3,
  ITEM_NAME = 4,
  ITEM_NUMBER = 5,
  ITEM_TEXTURES = 6,   // 6..9
  ITEM_STABILITY = 10,
  ITEM_ASSISTS = 11,   // 11..14
  ITEM_SWITCHES = 15,  // 15..24
};

// The test for 0 keeps a menu key without a code from matching a press of code 0.
int is_key(uint32_t code, int which) { return menu_keys[which] != 0 && code == (uint32_t)menu_keys[which]; }
int opens_chooser(uint32_t code) {
  return is_key(code, MENU_KEY_ENTER) || is_key(code, MENU_KEY_KEYPAD_ENTER) || is_key(code, MENU_KEY_CURSOR_LEFT);
}
int selected(int32_t item) { return menu_selection == item; }

// The selection goes back to 0 because an item number has meaning on one screen only: 24 here
// would lie past the end of the suspension items.
void go(int32_t screen) {
  menu_selection = 0;
  menu_screen = screen;
}

// The bike's graphics list for the newly chosen bike, at "default".
void bike_changed() {
  texture_lists_rebuild_bike();
  client_info_pending = 1;
}

void slider_row(widget_slider *s, int32_t item, float o[2], float sc[2], float width, float split) {
  widget_draw_slider(s, selected(item), o, sc, width, 0, split);
}
void choice_row(widget_choice *c, int32_t item, float o[2], float sc[2], float width, float split) {
  widget_draw_choice(c, selected(item), o, sc, width, 0, split);
}

}  // namespace

// Writes without a bounds check, so items needs room for the longest list, that of the bike setup
// screen. A screen other than these three gives 0 and leaves the array untouched.
int32_t bike_setup_items(int32_t screen, menu_item *items) {
  int32_t n = 0;
  auto add = [&](int32_t kind, void *record) { items[n++] = {kind, record}; };
  if (screen == MENU_SCREEN_BIKE_SETUP) {
    add(ITEM_BUTTON, &back_to_main);
    add(ITEM_BUTTON, &suspension_button);
    add(ITEM_BUTTON, &stability_button);
    add(ITEM_CHOICE, &setup_bike);
    add(ITEM_TEXT, &setup_name);
    add(ITEM_TEXT, &setup_number);
    for (widget_choice &c : setup_textures)
      add(ITEM_CHOICE, &c);
    add(ITEM_SLIDER, &setup_stability);
    for (widget_slider *s : assist_sliders)
      add(ITEM_SLIDER, s);
    for (widget_choice *c : switch_choices)
      add(ITEM_CHOICE, c);
  } else if (screen == MENU_SCREEN_SUSPENSION) {
    add(ITEM_BUTTON, &back_to_bike_setup);
    for (widget_slider *s : suspension_sliders)
      add(ITEM_SLIDER, s);
  } else if (screen == MENU_SCREEN_STABILITY) {
    add(ITEM_BUTTON, &back_to_bike_setup);
    for (widget_slider *s : stability_assists)
      add(ITEM_SLIDER, s);
  }
  return n;
}

// ---------------------------------------------------------------- values

namespace {

// The sliders of screen 8 that show a physical value: the model's range
// blended by a hundredth of the slider, or (sprockets) the stock teeth
// plus the slider.
struct physical_value {
  // Each row sets either blend or stock; the text function calls stock whenever blend is null.
  int32_t item;
  const char *pattern;
  float (*blend)(const bike_info *info, float x);
  float (*stock)(const bike_info *info);
};
const physical_value physical_values[] = {
    {5, "%.3f kg/mm", bike_info_fork_spring_rate, nullptr},
    {6, "%.2f mm", bike_info_fork_preload, nullptr},
    {7, "%.2f mm", bike_info_fork_oil_level, nullptr},
    {12, "%.2f kg/mm", bike_info_shock_spring_rate, nullptr},
    {13, "%.2f mm", bike_info_shock_preload, nullptr},
    {14, "%.2f teeth", nullptr, bike_info_front_sprocket},
    {15, "%.2f teeth", nullptr, bike_info_rear_sprocket},
};

}  // namespace

// The text is emptied first, so a 0 result, for an unknown bike or an item without a physical
// value, leaves an empty string. The item number serves as an index only after it has matched a
// row, so any number may be passed.
int suspension_value_text(int32_t item, char *text, size_t size) {
  if (size > 0)
    text[0] = 0;
  const bike_info *info = bike_info_lookup(setup_bike_id());
  if (!info)
    return 0;
  for (const physical_value &v : physical_values) {
    if (v.item != item)
      continue;
    double setting = suspension_sliders[item - 1]->value;
    // A spring slider at 50 hands 0.5 to blend. A sprocket slider is a difference in teeth: stock
    // 13 with the slider at -1 shows "12.00 teeth".
    double value = v.blend ? v.blend(info, (float)(setting * 0.01)) : v.stock(info) + setting;
    string_format(text, size, v.pattern, value);
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------- drawing

void menu_draw_bike_setup() {
  // Both are carried through the whole layout: every step is relative to the row before, so
  // changing one moves everything below it.
  float o[2], s[2];
  menu_common_frame("Bike Setup", &back_to_main, o, s);
  menu_advance(o, s, 0, -ROW);
  widget_draw_button(&suspension_button, selected(1), o, s, BUTTON_W, 0.5f);
  menu_advance(o, s, 0, -ROW);
  widget_draw_button(&stability_button, selected(2), o, s, BUTTON_W, 0.5f);
  // The right column starts half a unit below item 1's row.
  menu_advance(o, s, 21.99f, 0.875f);
  choice_row(&setup_bike, ITEM_BIKE, o, s, HALF, 0.33f);
  menu_advance(o, s, 0, -ROW);
  widget_draw_text_field(&setup_name, selected(ITEM_NAME), o, s, HALF, 0, 0.33f);
  menu_advance(o, s, 0, -ROW);
  widget_draw_text_field(&setup_number, selected(ITEM_NUMBER), o, s, HALF, 0, 0.33f);
  // Back to the left but for 0.33, so that the wide rows end where the right column does: 0.33 +
  // 41.99667 against 21.99 + 20.33. The 1.875 down is one row and a half-unit gap between groups.
  menu_advance(o, s, 0.33f - 21.99f, -1.875f);
  for (int32_t t = 0; t < TEXTURE_CHOICE_COUNT; t++) {
    if (t > 0)
      menu_advance(o, s, 0, -ROW);
    choice_row(&setup_textures[t], ITEM_TEXTURES + t, o, s, WIDE, 0.33f);
  }
  menu_advance(o, s, 0, -1.875f);
  slider_row(&setup_stability, ITEM_STABILITY, o, s, WIDE, 0.5f);
  for (int32_t i = 0; i < 4; i++) {
    menu_advance(o, s, 0, -ROW);
    slider_row(assist_sliders[i], ITEM_ASSISTS + i, o, s, WIDE, 0.5f);
  }
  menu_advance(o, s, 0, -1.875f);
  for (int32_t i = 0; i < 5; i++) {
    if (i > 0)
      menu_advance(o, s, 0, -ROW);
    choice_row(switch_choices[i], ITEM_SWITCHES + i, o, s, HALF, 0.67f);
  }
  // The second column's first row is level with item 16.
  menu_advance(o, s, 21.66f, 3 * ROW);
  // Three rows up from item 19 is item 16, so items 20 to 23 stand beside 16 to 19 and item 24 one
  // row lower. The step of 21.66 from 0.33 brings the column to 21.99, in line with the right
  // column above.
  for (int32_t i = 5; i < 10; i++) {
    if (i > 5)
      menu_advance(o, s, 0, -ROW);
    choice_row(switch_choices[i], ITEM_SWITCHES + i, o, s, HALF, 0.67f);
  }
  menu_end();
}

void menu_draw_suspension_setup() {
  float o[2], s[2];
  menu_common_frame("Suspension and Gearing", &back_to_bike_setup, o, s);
  // Closes the panel of the common frame before the larger one opens; each panel needs its own
  // menu_end.
  menu_end();
  // Smaller rows: a panel of 40 units at the same origin.
  menu_begin_panel(40, 0, -1.125f, o, s);
  menu_advance(o, s, 0, -6.09f);
  for (int32_t item = 1; item < SUSPENSION_ITEMS; item++) {
    if (item > 1)
      menu_advance(o, s, 0, -ROW);
    // Groups: fork, shock, sprockets, rider vertical, rider forward, mass.
    if (item == 8 || item == 14 || item == 16 || item == 18 || item == 20)
      menu_advance(o, s, 0, -0.5f);
    slider_row(suspension_sliders[item - 1], item, o, s, 52.66f, 0.5f);
    char text[64];
    // Sliders without a physical value, and all of them when the bike is unknown, get no extra
    // text.
    if (suspension_value_text(item, text, sizeof text))
      text_draw_centered(0.5f, 0.5f, 0.5f, 0.8f, 21.0f, 52.66f, text);
  }
  menu_end();
}

void menu_draw_stability_setup() {
  float o[2], s[2];
  menu_common_frame("Advanced Stability Setup", &back_to_bike_setup, o, s);
  menu_advance(o, s, 0, -2.875f);
  for (int32_t i = 0; i < STABILITY_ASSIST_COUNT; i++) {
    if (i > 0)
      menu_advance(o, s, 0, -ROW);
    // Item 1 + i has to name the same record as in bike_setup_items, where the back button is item
    // 0.
    slider_row(stability_assists[i], 1 + i, o, s, WIDE, 0.5f);
  }
  menu_end();
}

// ---------------------------------------------------------------- keys

void bike_setup_apply_rule() {
  // The range is tested first because the slot then indexes two arrays.
  int32_t slot = viewed_slot;
  if (slot < 0 || slot >= MAX_SLOTS || game_state.slot_status[slot] != SLOT_LOCAL || !game_state.bikes[slot])
    return;  // another rider's bike, or none: the records alone change
  setup_apply_if_stopped(game_state.bikes[slot]);
}

// Called by the list chooser. Picking the bike already set returns early, as rebuilding would put
// its graphics back to "default" for nothing.
void bike_choice_changed(int32_t index) {
  if (index == setup_bike.index || index < 0 || index >= setup_bike.count)
    return;
  setup_bike.index = index;
  bike_changed();
}

// Moves the selection on up and down; any other key goes to the selected item.
void bike_setup_key(uint32_t key) {
  int up = is_key(key, MENU_KEY_UP), down = is_key(key, MENU_KEY_DOWN);
  int32_t n = menu_selection + (down ? 1 : 0) - (up ? 1 : 0);
  // The selection stops at both ends instead of wrapping. The clamp also runs for other keys, so a
  // selection of -1 becomes 0 before it indexes the tables below.
  n = n < 0 ? 0 : n > BIKE_SETUP_ITEMS - 1 ? BIKE_SETUP_ITEMS - 1 : n;
  menu_selection = n;
  if (up || down)
    return;
  if (n <= 2) {
    static const int32_t targets[3] = {MENU_SCREEN_MAIN, MENU_SCREEN_SUSPENSION, MENU_SCREEN_STABILITY};
    widget_button *buttons[3] = {&back_to_main, &suspension_button, &stability_button};
    if (widget_activated(buttons[n], (int)key))
      go(targets[n]);
  } else if (n == ITEM_BIKE) {
    if (opens_chooser(key)) {
      list_chooser_open("Choose Bike", &setup_bike, bike_choice_changed);
    } else {
      // The index is compared because a key may leave the choice as it was, and only a new bike
      // may rebuild the graphics list.
      int32_t before = setup_bike.index;
      widget_choice_key(&setup_bike, (int)key);
      if (setup_bike.index != before)
        bike_changed();
    }
  } else if (n == ITEM_NAME || n == ITEM_NUMBER) {
    widget_text_key(n == ITEM_NAME ? &setup_name : &setup_number, (int)key);
    client_info_pending = 1;
  } else if (n < ITEM_STABILITY) {
    // Item 8 gives 2, the bike graphics, in both the titles and the records.
    int32_t t = n - ITEM_TEXTURES;
    if (opens_chooser(key))
      list_chooser_open(texture_titles[t], &setup_textures[t], chooser_set_index);
    else
      widget_choice_key(&setup_textures[t], (int)key);
    client_info_pending = 1;
  } else if (n == ITEM_STABILITY) {
    // Returns before the slider sees the key, so the shortcut changes no value.
    if (key == '*') {
      go(MENU_SCREEN_STABILITY);
      return;
    }
    // The slider moves in fractions, but stability_apply takes whole levels and runs only when the
    // level changes: 3.2 to 3.9 does not call it, 3.9 to 4.1 calls it with 4.
    double before = std::floor(setup_stability.value);
    widget_slider_key(&setup_stability, (int)key);
    double after = std::floor(setup_stability.value);
    if (after != before)
      stability_apply((int)after);
    bike_setup_apply_rule();
  } else if (n < ITEM_SWITCHES) {
    widget_slider_key(assist_sliders[n - ITEM_ASSISTS], (int)key);
    bike_setup_apply_rule();
  } else {
    // Item 22 gives entry 7, setup_auto_align. The exceptions below compare record addresses, not
    // positions, so reordering the table does not disturb them.
    widget_choice *c = switch_choices[n - ITEM_SWITCHES];
    widget_choice_key(c, (int)key);
    // Sticky Sit/Dab, Reversed Steering and the lean indicator are the
    // controls' and the HUD's: the bike has nothing to take.
    if (c != &setting_sticky_dab && c != &setup_reverse_steering && c != &setting_lean_indicator)
      bike_setup_apply_rule();
  }
}
