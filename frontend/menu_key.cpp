// Key handling of the menu screens: the selection move, the widgets' own
// keys, the screen changes and what the screens start.
#include "frontend/menu.h"
#include "frontend/menu_records.h"

#include "core/console.h"
#include "frontend/console_line.h"
#include "frontend/control_bindings.h"
#include "frontend/graphics_presets.h"
#include "frontend/menu_bike_setup.h"
#include "frontend/menu_lists.h"
#include "game/race_grid.h"
#include "game/series.h"
#include "game/track_load.h"
#include "game/video_modes.h"
#include "platform/velk.h"
#include "state/game_state.h"
#include "state/run_options.h"
#include "state/settings.h"

#include <cstring>

namespace {

// A key that is not set is stored as 0 and must match nothing, not even a code of 0.
int is_key(uint32_t code, int which) { return menu_keys[which] != 0 && code == (uint32_t)menu_keys[which]; }

// Each new screen starts at item 0, its back or cancel button where it has one. A screen of -1
// closes the menu.
void go(int32_t screen) {
  menu_selection = 0;
  menu_screen = screen;
}

// A race of this run starts: a connection in the way ends first.
void leave_server() {
  // The server is told while the socket is still open; the reset comes second and is done even
  // when no socket was open.
  if (menu_net.socket_open && menu_net.socket_open() && menu_net.send_disconnect)
    menu_net.send_disconnect();
  if (menu_net.reset)
    menu_net.reset();
}

void start_new_race() {
  menu_screen = -1;  // the selection stays for the next visit
  // Slots past the last gate are set to 0 as well, so nothing of an earlier line-up remains in the
  // grid.
  for (int32_t i = 0; i < MAX_SLOTS; i++)
    race_grid[i] = i < MENU_GATES ? gate_choices[i].index : 0;
  leave_server();
  // Minutes become tics: 60 * minutes / tic_seconds. If a tic lasted 0.01 s, 5 minutes would be
  // 30000.
  track_load(race_grid, 0, setting_record.index, (int32_t)(60 * setting_minutes.value / tic_seconds),
             (int32_t)setting_laps.value, setting_skill.index);
  // The grid is rotated only after the track load was given it, then copied back into the choices.
  // The next start therefore begins from the rotated line-up, and the New Race screen shows it.
  grid_rotate(race_grid, rotate_lineup);
  for (int32_t i = 0; i < MENU_GATES; i++)
    gate_choices[i].index = race_grid[i];
}

void start_time_trial() {
  menu_screen = -1;
  leave_server();
  // No grid, a length of 0 tics and 1000 laps, in the places where start_new_race passes its own
  // grid, time and laps.
  track_load(nullptr, 0, 0, 0, 1000, setting_skill.index);
}

// Null when no list is loaded or the selection lies outside it, so callers must test the result.
series *selected_series() {
  return series_list && series_selected >= 0 && series_selected < series_count ? &series_list[series_selected]
                                                                               : nullptr;
}

void standings_button(int32_t item) {
  series *s = selected_series();
  if (item == 0) {
    go(MENU_SCREEN_SERIES);
  } else if (item == 1) {
    // Entered once: the race is scored when it ends, not entered again.
    if (series_racing == series_selected)
      return;
    menu_screen = -1;
    // The series is marked as racing only after the event has really started; otherwise a failed
    // start would block item 1 from then on.
    if (series_start_next_event() && s) {
      series_racing = series_selected;
      series_racing_event = s->events_done;
    }
  } else if (item == 2) {
    menu_screen = -1;
    // Starts the same event as item 1 but leaves series_racing alone, so practice is not noted as
    // an entry.
    series_start_next_event();
  } else if (item == 3 && s) {
    s->events_done = 0;
  }
}

// Full screen at the chosen mode's size ((0, 0) keeps the desktop mode),
// or a window of the run's size.
void switch_video_mode() {
  if (!game_window)
    return;
  int32_t mode = setting_video_mode.index;
  if (mode == VIDEO_MODE_WINDOWED) {
    velk_request_mode(game_window, run_options.xres, run_options.yres, 0);
  } else {
    int w = 0, h = 0;
    // Indexes above the windowed one look up the size table with the same index. Anything else, a
    // lower index or one past the table, leaves w and h at 0.
    if (mode > VIDEO_MODE_WINDOWED && mode < video_mode_count && video_mode_sizes) {
      w = video_mode_sizes[mode][0];
      h = video_mode_sizes[mode][1];
    }
    velk_request_mode(game_window, w, h, VELK_FLAG_FULLSCREEN);
  }
}

int net_state() { return menu_net.connection_state ? menu_net.connection_state() : 0; }
int socket_open() { return menu_net.socket_open && menu_net.socket_open(); }

void multiplayer_button(int32_t item) {
  if (item == 0) {
    go(MENU_SCREEN_MAIN);
  } else if (item == 1 && !socket_open()) {
    // The address goes into the history before the attempt, so it can be recalled even if the
    // connection fails.
    server_history_push(setting_server_name.buffer);
    if (menu_net.connect_to)
      menu_net.connect_to(setting_server_name.buffer);
    go(-1);
  } else if (item == 1) {
    // A connection in progress is moved to state 15 and not reset here; only at state 0 is the
    // reset done at once. Unlike connecting, disconnecting leaves the menu open.
    if (net_state() != 0) {
      if (menu_net.set_connection_state)
        menu_net.set_connection_state(15);
    } else {
      console_print("Disconnected\n");
      if (menu_net.reset)
        menu_net.reset();
    }
  } else if (item == 2) {
    // Sent only over an open socket in state 11, but the menu closes either way.
    if (socket_open() && net_state() == 11 && menu_net.send_restart_request)
      menu_net.send_restart_request();
    go(-1);
  }
}

void button_action(int32_t screen, int32_t item) {
  // Indexed by the button's position in main_menu_buttons: item 5, "Bike Setup", leads to screen
  // 7, and the last one to the quit screen.
  static const int32_t main_targets[MAIN_MENU_BUTTONS] = {1, 3, 4, 6, 13, 7, 11, 10, 18};
  switch (screen) {
  case MENU_SCREEN_MAIN:
    go(main_targets[item]);
    if (item == MAIN_MENU_BUTTONS - 1)
      menu_input_blocked = 1;  // the press that opens it must not also quit
    break;
  case MENU_SCREEN_NEW_RACE:
    if (item == 0)
      go(MENU_SCREEN_MAIN);
    else
      start_new_race();
    break;
  case MENU_SCREEN_CHOOSER:
    if (item == 0)
      go(list_chooser.return_screen);
    break;
  case MENU_SCREEN_STANDINGS:
    standings_button(item);
    break;
  case MENU_SCREEN_TIME_TRIAL:
    if (item == 0)
      go(MENU_SCREEN_MAIN);
    else
      start_time_trial();
    break;
  case MENU_SCREEN_SUSPENSION:
  case MENU_SCREEN_STABILITY:
    go(MENU_SCREEN_BIKE_SETUP);
    break;
  // Items 2 to 5 apply presets 0 to 3. The only button after them is item 7, which switches the
  // video mode.
  case MENU_SCREEN_GRAPHICS:
    if (item == 0)
      go(MENU_SCREEN_MAIN);
    else if (item == 1)
      go(MENU_SCREEN_ADVANCED);
    else if (item <= 5)
      graphics_preset_apply(item - 2);
    else
      switch_video_mode();
    break;
  case MENU_SCREEN_ADVANCED:
    go(MENU_SCREEN_GRAPHICS);
    break;
  case MENU_SCREEN_MULTIPLAYER:
    multiplayer_button(item);
    break;
  default:
    // The other screens' buttons past item 0 come with their lists.
    if (item == 0)
      go(MENU_SCREEN_MAIN);
    break;
  }
}

// Three advanced settings act at once as well as being saved.
void advanced_setting_changed(void *record) {
  // Records are told apart by address. The other advanced settings have no copy in run_options to
  // update here, so for them this does nothing.
  if (record == &setting_roost_density)
    run_options.roost_frequency = (int32_t)setting_roost_density.value;
  else if (record == &setting_treadmark_limit)
    run_options.treadmark_limit = (int32_t)setting_treadmark_limit.value;
  else if (record == &setting_reflections)
    run_options.reflections = setting_reflections.index;
}

void set_server_text(const char *s) {
  widget_text_set(&setting_server_name, s);
}

// "page up" goes back in the server history, "page down" forward; the
// newest entry is skipped when it is what the field already holds.
void server_history_key(int up) {
  // A position of -1 means the field holds text that was not taken from the history.
  int32_t &h = server_history_position;
  if (up) {
    int32_t old = h;
    h = h + 1 < SERVER_HISTORY_COUNT - 1 ? h + 1 : SERVER_HISTORY_COUNT - 1;
    // Right after connecting, entry 0 equals the field, and recalling it would look as if the key
    // had done nothing, so the first press goes to entry 1.
    if (old == -1 && server_history[0][0] && !strcmp(server_history[0], setting_server_name.buffer))
      h = 1;
    // An empty entry marks the end of the history, and the step is taken back: with two entries, a
    // press at position 1 tries 2, finds it empty and stays at 1.
    if (server_history[h][0])
      set_server_text(server_history[h]);
    else
      h--;
  } else if (h == 0) {
    h = -1;
  } else if (h > 0) {
    h--;
    set_server_text(server_history[h]);
  }
  // The recalled text may be shorter than the one before, and the cursor must not stand behind its
  // end.
  int32_t length = (int32_t)strlen(setting_server_name.buffer);
  if (setting_server_name.cursor > length)
    setting_server_name.cursor = length;
}

void item_key(int32_t screen, int32_t index, const menu_item &item, uint32_t code) {
  switch (item.kind) {
  case ITEM_BUTTON:
    if (widget_activated((widget_button *)item.record, code))
      button_action(screen, index);
    break;
  case ITEM_CHOICE:
    // The track is not stepped through in place like other choices; the key goes to the chooser,
    // which has a screen of its own.
    if (item.record == &setting_track) {
      track_chooser_open(code);
      break;
    }
    widget_choice_key((widget_choice *)item.record, code);
    if (screen == MENU_SCREEN_ADVANCED)
      advanced_setting_changed(item.record);
    break;
  case ITEM_SLIDER:
    widget_slider_key((widget_slider *)item.record, code);
    if (screen == MENU_SCREEN_ADVANCED)
      advanced_setting_changed(item.record);
    // Runs after any key that reaches a slider here, whether or not the value moved. Choices on
    // these two screens do not pass this way.
    if (screen == MENU_SCREEN_SUSPENSION || screen == MENU_SCREEN_STABILITY)
      bike_setup_apply_rule();
    break;
  case ITEM_TEXT:
    // The page keys have this meaning only in the server field; other text fields get them as
    // ordinary keys.
    if (item.record == &setting_server_name && (is_key(code, MENU_KEY_PAGE_UP) || is_key(code, MENU_KEY_PAGE_DOWN)))
      server_history_key(is_key(code, MENU_KEY_PAGE_UP));
    else
      widget_text_key((widget_text *)item.record, code);
    break;
  case ITEM_BINDING:
    // Enter, or a click on the row, starts capturing its new binding.
    controls_watch_axes((control_binding *)item.record, code);
    break;
  default:
    break;
  }
}

void history_line_set(int32_t line, const char *s) {
  char *d = console_history.lines[line];
  // strncpy writes no closing zero when the text fills the whole length, so the next line sets it.
  strncpy(d, s, CONSOLE_INPUT_CHARS);
  d[CONSOLE_INPUT_CHARS] = 0;
}

void console_recall(int32_t step) {
  console_history_record &h = console_history;
  history_line_set(h.index, console_input.buffer);
  h.index += step;
  // The count is at least 1, so after both limits the index names an existing line.
  if (h.index > h.count - 1)
    h.index = h.count - 1;
  if (h.index < 0)
    h.index = 0;
  widget_text_set(&console_input, h.lines[h.index]);
  console_input.cursor = (int32_t)strlen(console_input.buffer);
}

void console_send() {
  if (!console_line(console_input.buffer))
    return;  // refused (the chat limit): the line stays to be sent again
  console_history_record &h = console_history;
  history_line_set(0, console_input.buffer);
  // The count grows until the history is full; after that the oldest line is overwritten by the
  // shift below.
  if (h.count < CONSOLE_HISTORY_LINES)
    h.count++;
  for (int32_t i = h.count - 1; i >= 1; i--)
    memcpy(h.lines[i], h.lines[i - 1], sizeof h.lines[i]);
  h.lines[0][0] = 0;
  h.index = 0;
  widget_text_set(&console_input, "");
  console_input.cursor = 0;
}

// Stepping up recalls older lines, and a scroll of 0 shows the newest output. A key with no
// meaning here goes on to the input field.
void console_key(uint32_t code) {
  if (is_key(code, MENU_KEY_ENTER) || is_key(code, MENU_KEY_KEYPAD_ENTER))
    console_send();
  else if (is_key(code, MENU_KEY_UP))
    console_recall(1);
  else if (is_key(code, MENU_KEY_DOWN))
    console_recall(-1);
  else if (is_key(code, MENU_KEY_PAGE_UP))
    console_scroll = console_scroll < CONSOLE_SCROLL_MAX ? console_scroll + 1 : CONSOLE_SCROLL_MAX;
  else if (is_key(code, MENU_KEY_PAGE_DOWN))
    console_scroll = console_scroll > 0 ? console_scroll - 1 : 0;
  else
    widget_text_key(&console_input, code);
}

}  // namespace

void menu_leave_server() { leave_server(); }

void menu_key(uint32_t code) {
  // Read once at the start, because the handlers below may open another screen while the key is
  // still being handled.
  int32_t screen = menu_screen;
  if (screen == MENU_SCREEN_QUIT) {
    quit_requested = 1;  // any press, even a drag
    return;
  }
  if (screen == MENU_SCREEN_CONSOLE) {
    console_key(code);
    return;
  }
  // The three list screens, like the bike setup below, do their own selection move, so they must
  // leave before the common one.
  if (screen == MENU_SCREEN_CHOOSER || screen == MENU_SCREEN_DEMOS || screen == MENU_SCREEN_SERIES) {
    menu_list_key(code);
    return;
  }
  if (screen == MENU_SCREEN_BIKE_SETUP) {
    bike_setup_key(code);
    return;
  }
  const menu_item *items;
  int32_t n = menu_screen_items(screen, &items);
  // Also the way out when the menu is closed, as a screen of -1 has no items. It must come before
  // the limit below, which needs at least one item.
  if (n == 0)
    return;
  int up = is_key(code, MENU_KEY_UP), down = is_key(code, MENU_KEY_DOWN);
  int32_t s = menu_selection + (down ? 1 : 0) - (up ? 1 : 0);
  // The selection stops at both ends and does not wrap round. It is limited for every key, so the
  // index is valid for items[s] even if the old selection was not.
  s = s < 0 ? 0 : s > n - 1 ? n - 1 : s;
  menu_selection = s;
  // The arrow keys only move; any other key goes to the selected item.
  if (!up && !down)
    item_key(screen, s, items[s], code);
}
