// The menus' own records and the item list of every screen: the order the
// keyboard moves along and the hover selection searches.
#include "frontend/menu.h"
#include "frontend/menu_records.h"

#include "frontend/control_bindings.h"
#include "frontend/menu_bike_setup.h"
#include "state/game_state.h"
#include "state/settings.h"

// The rectangle a record starts with until its first drawing supplies a real one.
static const widget_rect no_rect = {-1, -1, -1, -1};

// Keeps the pointer to the label and does not copy the text, so the label has to outlive the
// button; the string literals used here do.
static widget_button button(const char *label) { return {label, no_rect}; }

// A button's position is its item number, and button_action looks up the target screen by it. A
// button moved or added here needs the same change in main_targets.
widget_button main_menu_buttons[MAIN_MENU_BUTTONS] = {
    button("New Race"),          button("Playback Race"),        button("Points Series"),
    button("Time Trial"),        button("Multiplayer"),          button("Bike Setup"),
    button("Graphics/Sound Setup"), button("Customize Controls"), button("Quit")};
// One record serves several screens. That works because one screen is open at a time and drawing
// it places the button again.
widget_button back_to_main = button("Back to Main Menu");
widget_button back_to_graphics = button("Back to Graphics/Sound Menu");
widget_button back_to_series_list = button("Back to Points Series List");
widget_button back_to_bike_setup = button("Back to Bike Setup Menu");
widget_button cancel_button = button("Cancel");
widget_button start_button = button("Start");
// The page buttons are shared in the same way by the chooser, the demo list and the series list.
widget_button prev_page_button = button("Prev Page");
widget_button next_page_button = button("Next Page");
// These become items 1 to 3 after the back button, the numbers standings_button tests for.
widget_button standings_buttons[3] = {button("Enter Next Event"), button("Practice Next Event"),
                                      button("Reset Points")};
widget_button advanced_button = button("Advanced Graphics Setup");
// In the order of the preset numbers: items 2 to 5 of the graphics screen apply preset item - 2.
widget_button preset_buttons[4] = {button("Use Compatibility Settings"), button("Use High FPS Settings"),
                                   button("Use Normal Settings"), button("Use High Detail Settings")};
widget_button switch_mode_button = button("Switch To Selected Mode Now");
widget_button connect_button = button("Connect");
widget_button restart_button = button("Request Restart");

// The index of a kind is what start_new_race writes into race_grid and reads back after the
// rotation, so the order here fixes what the stored numbers stand for.
static const char *const gate_kinds[] = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};
// Robots on gates 18, 19, 21 to 23 and the player on gate 20.
#define GATE(n, kind) {"Gate " #n, gate_kinds, 5, kind, no_rect}
// Gate n sits at index n - 1, so the player's gate 20 is index 19. The second macro argument is
// the index into gate_kinds.
widget_choice gate_choices[MENU_GATES] = {
    GATE(1, 0),  GATE(2, 0),  GATE(3, 0),  GATE(4, 0),  GATE(5, 0),  GATE(6, 0),  GATE(7, 0),  GATE(8, 0),
    GATE(9, 0),  GATE(10, 0), GATE(11, 0), GATE(12, 0), GATE(13, 0), GATE(14, 0), GATE(15, 0), GATE(16, 0),
    GATE(17, 0), GATE(18, 2), GATE(19, 2), GATE(20, 1), GATE(21, 2), GATE(22, 2), GATE(23, 2), GATE(24, 0),
    GATE(25, 0), GATE(26, 0), GATE(27, 0), GATE(28, 0), GATE(29, 0), GATE(30, 0), GATE(31, 0), GATE(32, 0),
    GATE(33, 0), GATE(34, 0), GATE(35, 0), GATE(36, 0), GATE(37, 0), GATE(38, 0), GATE(39, 0), GATE(40, 0)};
#undef GATE
static const char *const playback_modes[] = {"Playback Only", "Race Against"};
widget_choice setting_playback_mode = {"Playback Mode", playback_modes, 2, 0, no_rect};

list_chooser_record list_chooser = {"", MENU_SCREEN_MAIN, nullptr, nullptr, 0, {}};
demo_list_record demo_list;
series_list_record series_list_entries;

int32_t console_scroll;
// One more than the allowed characters, for the closing zero.
static char console_input_buffer[CONSOLE_INPUT_CHARS + 1];
widget_text console_input = {"> ", CONSOLE_INPUT_CHARS, console_input_buffer, 0, 1, no_rect};
console_history_record console_history = {{}, 1, 0};
// Starts with all its pointers null; the menu code tests each pointer before calling through it.
menu_net_calls menu_net;

// ---------------------------------------------------------------- item lists

enum { MOST_ITEMS = 48 };

// MOST_ITEMS has to cover the longest list. That is New Race with 7 items and 40 gates, 47 in all,
// so one more place is left.
struct screen_items {
  int32_t count;
  menu_item items[MOST_ITEMS];
};

// Indexed by the screen number. Being static it starts zeroed, so a screen that gets no list has a
// count of 0.
static screen_items item_lists[MENU_SCREEN_QUIT + 1];

// The order of the calls gives the item numbers. The kind must name the record's real type,
// because readers cast the bare pointer by it.
static void add(screen_items &s, int32_t kind, void *record) { s.items[s.count++] = {kind, record}; }
static void add_button(screen_items &s, widget_button *b) { add(s, ITEM_BUTTON, b); }
// All 20 entries are added, labelled or not. The lists hold addresses, so turning a page changes
// labels only and no list has to be built again.
static void add_entries(screen_items &s, widget_button *entries) {
  for (int32_t i = 0; i < MENU_LIST_ENTRIES; i++)
    add_button(s, &entries[i]);
}

// The lists point at records of other files, so they are made on first use
// rather than by static initialisers whose order across files is open.
static void build_item_lists() {
  for (int32_t i = 0; i < MAIN_MENU_BUTTONS; i++)
    add_button(item_lists[0], &main_menu_buttons[i]);

  // The drawing code numbers these by hand: back 0, Start 1, the settings 2 to 6 and the gates
  // from 7. A change of order here has to be made there too.
  screen_items &race = item_lists[MENU_SCREEN_NEW_RACE];
  add_button(race, &back_to_main);
  add_button(race, &start_button);
  add(race, ITEM_CHOICE, &setting_track);
  add(race, ITEM_CHOICE, &setting_record);
  add(race, ITEM_CHOICE, &setting_skill);
  add(race, ITEM_SLIDER, &setting_minutes);
  add(race, ITEM_SLIDER, &setting_laps);
  for (widget_choice &gate : gate_choices)
    add(race, ITEM_CHOICE, &gate);

  // Cancel is 0, Prev Page 1, the entries 2 to 21 and Next Page 22, as list_page numbers them when
  // first is 1.
  screen_items &chooser = item_lists[MENU_SCREEN_CHOOSER];
  add_button(chooser, &cancel_button);
  add_button(chooser, &prev_page_button);
  add_entries(chooser, list_chooser.entries);
  add_button(chooser, &next_page_button);

  // The playback mode takes number 1, so here the page starts at 2 and the entries run from 3 to
  // 22.
  screen_items &demos = item_lists[MENU_SCREEN_DEMOS];
  add_button(demos, &back_to_main);
  add(demos, ITEM_CHOICE, &setting_playback_mode);
  add_button(demos, &prev_page_button);
  add_entries(demos, demo_list.entries);
  add_button(demos, &next_page_button);

  screen_items &series = item_lists[MENU_SCREEN_SERIES];
  add_button(series, &back_to_main);
  add_button(series, &prev_page_button);
  add_entries(series, series_list_entries.entries);
  add_button(series, &next_page_button);

  screen_items &standings = item_lists[MENU_SCREEN_STANDINGS];
  add_button(standings, &back_to_series_list);
  for (widget_button &b : standings_buttons)
    add_button(standings, &b);

  // The track choice is the same record as on the New Race screen, so a track picked on one is
  // also the track of the other.
  screen_items &trial = item_lists[MENU_SCREEN_TIME_TRIAL];
  add_button(trial, &back_to_main);
  add_button(trial, &start_button);
  add(trial, ITEM_CHOICE, &setting_track);
  add(trial, ITEM_SLIDER, &setting_ghost_fade_distance);
  add(trial, ITEM_CHOICE, &setting_time_trial_abort);

  // These three screens fill their own lists and return the count. They write straight into the
  // array, and their largest count of 25 fits in it.
  for (int32_t screen = MENU_SCREEN_BIKE_SETUP; screen <= MENU_SCREEN_STABILITY; screen++)
    item_lists[screen].count = bike_setup_items(screen, item_lists[screen].items);

  screen_items &controls = item_lists[MENU_SCREEN_CONTROLS];
  add_button(controls, &back_to_main);
  for (control_binding &b : control_bindings)
    add(controls, ITEM_BINDING, &b);

  // Items up to 9 are numbered by hand in draw_graphics, and 10 to 17 are read there as sliders,
  // so the eight sliders must stay together at the end.
  screen_items &graphics = item_lists[MENU_SCREEN_GRAPHICS];
  add_button(graphics, &back_to_main);
  add_button(graphics, &advanced_button);
  for (widget_button &b : preset_buttons)
    add_button(graphics, &b);
  add(graphics, ITEM_CHOICE, &setting_video_mode);
  add_button(graphics, &switch_mode_button);
  add(graphics, ITEM_CHOICE, &setting_hide_rider);
  add(graphics, ITEM_CHOICE, &setting_rigid_camera);
  // In the order they appear on the screen from top to bottom; the first becomes item 10.
  widget_slider *sliders[] = {&setting_fov,
                              &setting_first_person_height,
                              &setting_first_person_angle,
                              &setting_first_person_gimbal,
                              &setting_third_person_height,
                              &setting_third_person_distance,
                              &setting_volume,
                              &setting_comp_volume};
  for (widget_slider *s : sliders)
    add(graphics, ITEM_SLIDER, s);

  // draw_advanced walks this list by kind, so the order here is the order on the screen. A setting
  // that must act at once also needs a branch in advanced_setting_changed.
  screen_items &advanced = item_lists[MENU_SCREEN_ADVANCED];
  add_button(advanced, &back_to_graphics);
  add(advanced, ITEM_SLIDER, &setting_ground_detail);
  add(advanced, ITEM_CHOICE, &setting_ground_mesh_dim);
  add(advanced, ITEM_CHOICE, &setting_ground_texture_levels);
  add(advanced, ITEM_CHOICE, &setting_ground_texture_dim_new);
  add(advanced, ITEM_SLIDER, &setting_ground_texture_update_rate);
  add(advanced, ITEM_CHOICE, &setting_ground_mipmaps);
  add(advanced, ITEM_CHOICE, &setting_texture_compress);
  add(advanced, ITEM_SLIDER, &setting_model_detail);
  add(advanced, ITEM_SLIDER, &setting_model_texture_detail);
  add(advanced, ITEM_SLIDER, &setting_roost_density);
  add(advanced, ITEM_SLIDER, &setting_treadmark_limit);
  add(advanced, ITEM_SLIDER, &setting_terrain_resync_rate);
  add(advanced, ITEM_CHOICE, &setting_lens_flare);
  add(advanced, ITEM_CHOICE, &setting_reflections);

  screen_items &multiplayer = item_lists[MENU_SCREEN_MULTIPLAYER];
  add_button(multiplayer, &back_to_main);
  add_button(multiplayer, &connect_button);
  add_button(multiplayer, &restart_button);
  add(multiplayer, ITEM_TEXT, &setting_server_name);

  // Keys on the console screen go to console_key and do not use this list; the entry is what lets
  // menu_item_at_mouse test the input line.
  add(item_lists[MENU_SCREEN_CONSOLE], ITEM_TEXT, &console_input);
}

static void ensure_item_lists() {
  static int built;
  if (!built) {
    // Set before the work starts, so a call back into menu_screen_items during the build would not
    // start a second one.
    built = 1;
    build_item_lists();
  }
}

// The array returned is static and stays valid for the whole run; its records may change but not
// its length. A screen of -1 (menu closed) gives null and 0, so callers need not check first.
int32_t menu_screen_items(int32_t screen, const menu_item **items) {
  ensure_item_lists();
  if (screen < 0 || screen > MENU_SCREEN_QUIT || item_lists[screen].count == 0) {
    *items = nullptr;
    return 0;
  }
  *items = item_lists[screen].items;
  return item_lists[screen].count;
}

// Each kind keeps its rectangle at its own place in the record, so the cast has to follow the
// kind. All other kinds are treated as bindings; a new kind needs a case of its own.
widget_rect *menu_item_rect(const menu_item *item) {
  switch (item->kind) {
  case ITEM_BUTTON:
    return &((widget_button *)item->record)->rect;
  case ITEM_CHOICE:
    return &((widget_choice *)item->record)->rect;
  case ITEM_SLIDER:
    return &((widget_slider *)item->record)->rect;
  case ITEM_TEXT:
    return &((widget_text *)item->record)->rect;
  default:
    return &((control_binding *)item->record)->rect;
  }
}

int32_t menu_item_at_mouse() {
  int32_t screen = menu_screen;
  // No search while the menu is closed or on the quit screen, where any key press counts and there
  // is nothing to select.
  if (screen < 0 || (screen > MENU_SCREEN_MULTIPLAYER && screen != MENU_SCREEN_CONSOLE))
    return -1;
  const menu_item *items;
  int32_t n = menu_screen_items(screen, &items);
  // One place more than the longest list, for the null that ends it. Positions match the item
  // numbers, so the index found can serve directly as the selection.
  widget_rect *rects[MOST_ITEMS + 1];
  for (int32_t i = 0; i < n; i++)
    rects[i] = menu_item_rect(&items[i]);
  rects[n] = nullptr;
  return widget_hit_index(rects);
}
