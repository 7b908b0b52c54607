// Keys of the list screens: the selection move past entries and page
// buttons that are not shown, paging, and what choosing an entry does.
#include "frontend/menu_lists.h"
#include "frontend/menu_records.h"

#include "core/console.h"
#include "core/mem.h"
#include "game/demo_list.h"
#include "game/series.h"
#include "game/track_load.h"
#include "state/game_state.h"
#include "state/run_options.h"
#include "state/settings.h"

#include <cstring>

namespace {

int is_key(uint32_t code, int which) { return menu_keys[which] != 0 && code == (uint32_t)menu_keys[which]; }

// What the selection move and the paging need of one list screen.
struct list_screen {
  int32_t prev_item;  // "Prev Page"; the entries follow, then "Next Page"
  int32_t count;      // entries of the whole list
  int32_t page;
  int prev_hidden, next_hidden;
};

int32_t next_item(const list_screen &l) { return l.prev_item + 1 + MENU_LIST_ENTRIES; }

int32_t shown_entries(int32_t count, int32_t page) {
  int32_t shown = count - MENU_LIST_ENTRIES * page;
  return shown < 0 ? 0 : shown > MENU_LIST_ENTRIES ? MENU_LIST_ENTRIES : shown;
}

list_screen describe(int32_t screen) {
  list_screen l = {1, 0, 0, 0, 0};
  if (screen == MENU_SCREEN_CHOOSER) {
    const widget_choice *c = list_chooser.choice;
    l.count = c && c->names ? c->count : 0;  // as list_chooser_page fills it
    l.page = list_chooser.page;
  } else if (screen == MENU_SCREEN_DEMOS) {
    l.prev_item = 2;
    l.count = demo_list_count;
    l.page = demo_list.page;
  } else {
    // The series list shows its page buttons only where they lead somewhere.
    l.count = series_count;
    l.page = series_list_entries.page;
    l.prev_hidden = !(l.page > 0 && series_count >= l.page * MENU_LIST_ENTRIES);
    l.next_hidden = l.page == (series_count - 1) / MENU_LIST_ENTRIES;
  }
  return l;
}

// Moves the selection for "up" or "down"; 1 when the key was one of them.
int move_selection(const list_screen &l, uint32_t code) {
  int up = is_key(code, MENU_KEY_UP), down = is_key(code, MENU_KEY_DOWN);
  if (!up && !down)
    return 0;
  int32_t d = down ? 1 : -1;
  int32_t n = menu_selection + d;
  int32_t last_shown = l.prev_item + shown_entries(l.count, l.page);
  int32_t next = next_item(l);
  // Every step either keeps the direction (and ends at an end of the list)
  // or turns it upward once, so the walk ends.
  for (;;) {
    if (n > last_shown && n < next)
      n += d;
    else if (n == l.prev_item && l.prev_hidden)
      n += d;
    else if (n == next && l.next_hidden && d > 0)
      d = -1, n += d;
    else
      break;
  }
  menu_selection = n < 0 ? 0 : n > next ? next : n;
  return 1;
}

void set_page(int32_t screen, int32_t page) {
  if (screen == MENU_SCREEN_CHOOSER)
    list_chooser_page(page);
  else if (screen == MENU_SCREEN_DEMOS)
    demo_list_page(page);
  else
    series_list_page(page);
}

// "Prev Page" to max(0, min(page - 1, last page)), "Next Page" to
// min(page + 1, last page); both refill the entries.
void page_key(int32_t screen, const list_screen &l, int forward) {
  int32_t last = menu_list_last_page(l.count);
  int32_t page = forward ? l.page + 1 : l.page - 1;
  if (page > last)
    page = last;
  if (page < 0)
    page = 0;
  set_page(screen, page);
}

widget_button *entry_buttons(int32_t screen) {
  return screen == MENU_SCREEN_CHOOSER ? list_chooser.entries
         : screen == MENU_SCREEN_DEMOS ? demo_list.entries
                                       : series_list_entries.entries;
}

void chooser_entry(int32_t index) {
  menu_selection = 0;
  menu_screen = list_chooser.return_screen;
  if (list_chooser.chosen)
    list_chooser.chosen(index);
}

void series_entry(int32_t index) {
  menu_selection = 0;
  series_selected = index;
  menu_screen = MENU_SCREEN_STANDINGS;
}

// The first "Human" gate of the new-race screen, slot 0 when none is.
int32_t human_gate() {
  for (int32_t i = 0; i < MENU_GATES; i++)
    if (gate_choices[i].index == 1)
      return i;
  return 0;
}

void play_demo(int32_t index) { demo_list_play_with(index, track_load); }

// The selected item of a list screen handles the key.
void list_item_key(int32_t screen, const list_screen &l, uint32_t code) {
  int32_t s = menu_selection;
  if (screen == MENU_SCREEN_DEMOS && s == 1) {
    widget_choice_key(&setting_playback_mode, (int)code);
    return;
  }
  const menu_item *items;
  int32_t n = menu_screen_items(screen, &items);
  if (s < 0 || s >= n || items[s].kind != ITEM_BUTTON)
    return;
  if (!widget_activated((const widget_button *)items[s].record, (int)code))
    return;
  if (s == 0) {
    menu_selection = 0;
    menu_screen = screen == MENU_SCREEN_CHOOSER ? list_chooser.return_screen : MENU_SCREEN_MAIN;
  } else if (s == l.prev_item) {
    page_key(screen, l, 0);
  } else if (s == next_item(l)) {
    page_key(screen, l, 1);
  } else {
    int32_t entry = s - l.prev_item - 1;
    if (!entry_buttons(screen)[entry].label)
      return;  // not shown: nothing to choose
    int32_t index = MENU_LIST_ENTRIES * l.page + entry;
    if (screen == MENU_SCREEN_CHOOSER)
      chooser_entry(index);
    else if (screen == MENU_SCREEN_DEMOS)
      play_demo(index);
    else
      series_entry(index);
  }
}

}  // namespace

int32_t menu_list_last_page(int32_t count) {
  int32_t last = (count + MENU_LIST_ENTRIES - 1) / MENU_LIST_ENTRIES - 1;
  return last < 0 ? 0 : last;
}

void list_chooser_page(int32_t page) {
  const widget_choice *c = list_chooser.choice;
  int32_t count = c && c->names ? c->count : 0;
  int32_t last = menu_list_last_page(count);
  page = page < 0 ? 0 : page > last ? last : page;
  list_chooser.page = page;
  for (int32_t i = 0; i < MENU_LIST_ENTRIES; i++) {
    int32_t k = page * MENU_LIST_ENTRIES + i;
    widget_button &e = list_chooser.entries[i];
    e.label = k < count ? c->names[k] : nullptr;
    if (!e.label)
      widget_rect_clear(&e.rect);
  }
}

void list_chooser_open(const char *title, widget_choice *target, void (*chosen)(int32_t index)) {
  list_chooser.title = title;
  list_chooser.choice = target;
  list_chooser.return_screen = menu_screen;
  list_chooser.chosen = chosen;
  menu_selection = 0;
  menu_screen = MENU_SCREEN_CHOOSER;
  list_chooser_page(0);
}

void track_chooser_open(uint32_t key) {
  if (is_key(key, MENU_KEY_ENTER) || is_key(key, MENU_KEY_KEYPAD_ENTER) || is_key(key, MENU_KEY_CURSOR_LEFT))
    list_chooser_open("Choose Track", &setting_track, chooser_set_index);
  else
    widget_choice_key(&setting_track, (int)key);
}

void chooser_set_index(int32_t index) {
  widget_choice *c = list_chooser.choice;
  if (c && index >= 0 && index < c->count)
    c->index = index;
}

void demo_list_play_with(int32_t index, void (*load)(const int32_t *grid, int play_demo, int record,
                                                     int32_t race_tics, int32_t laps, int32_t skill)) {
  if (!demo_list_paths || index < 0 || index >= demo_list_count || !demo_list_paths[index])
    return;
  const char *path = demo_list_paths[index];
  size_t length = strlen(path);
  char *file = (char *)mem_alloc(length + 2);
  file[0] = '@';
  memcpy(file + 1, path, length + 1);

  for (int32_t i = 0; i < MAX_SLOTS; i++)
    race_grid[i] = 0;
  int record = 0;
  if (setting_playback_mode.index == 1) {
    race_grid[human_gate()] = 1;
    record = setting_record.index;
    // A recording writes that very file: it cannot be read and written at once.
    if (record && strcmp(file, "@demos/default.qzdemo") == 0) {
      console_print("Can't record and play from same file - recording disabled");
      record = 0;
    }
  }
  demo_file_arg = file;
  menu_screen = -1;
  menu_leave_server();
  load(race_grid, 1, record, 0, 10, setting_skill.index);
  demo_file_arg = nullptr;
  mem_free(file);
}

void demo_list_key(uint32_t key) {
  list_screen l = describe(MENU_SCREEN_DEMOS);
  if (!move_selection(l, key))
    list_item_key(MENU_SCREEN_DEMOS, l, key);
}

void menu_list_key(uint32_t key) {
  int32_t screen = menu_screen;
  if (screen == MENU_SCREEN_DEMOS) {
    demo_list_key(key);
    return;
  }
  list_screen l = describe(screen);
  if (!move_selection(l, key))
    list_item_key(screen, l, key);
}
