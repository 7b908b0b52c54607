// The menu screens. No screen object exists: menu_screen names the open
// screen, menu_selection its highlighted item, and every frame menu_draw
// draws it from the static widget records that are at the same time the
// settings the screens edit; menu_key turns one press into the screen's
// action. Main thread only; drawing needs the GL context.
#pragma once

#include "frontend/widget.h"

#include <cstdint>

enum {
  MENU_SCREEN_MAIN = 0,
  MENU_SCREEN_NEW_RACE = 1,
  MENU_SCREEN_CHOOSER = 2,
  MENU_SCREEN_DEMOS = 3,
  MENU_SCREEN_SERIES = 4,
  MENU_SCREEN_STANDINGS = 5,
  MENU_SCREEN_TIME_TRIAL = 6,
  MENU_SCREEN_BIKE_SETUP = 7,
  MENU_SCREEN_SUSPENSION = 8,
  MENU_SCREEN_STABILITY = 9,
  MENU_SCREEN_CONTROLS = 10,
  MENU_SCREEN_GRAPHICS = 11,
  MENU_SCREEN_ADVANCED = 12,
  MENU_SCREEN_MULTIPLAYER = 13,
  MENU_SCREEN_CONSOLE = 16,
  MENU_SCREEN_QUIT = 18,
};

enum {
  MENU_LIST_ENTRIES = 20,      // entries of one list page
  MENU_GATES = 40,             // gate places of the new-race screen
  CONSOLE_SHOWN_LINES = 50,    // message lines of the console screen
  CONSOLE_SCROLL_MAX = 950,    // lines the console scrolls back at most
  CONSOLE_HISTORY_LINES = 100, // line 0 is the line being edited
  CONSOLE_INPUT_CHARS = 119,
};

// The list chooser of screen 2: its opener sets the title, the screen to
// return to, the choice it chooses for (whose names are the list) and the
// function called with the chosen index.
struct list_chooser_record {
  const char *title;
  int32_t return_screen;
  widget_choice *choice;
  void (*chosen)(int32_t index);
  int32_t page;
  widget_button entries[MENU_LIST_ENTRIES];
};
extern list_chooser_record list_chooser;

// The demo list of screen 3 as paged: the files themselves are the demo
// list of start-up (game/demo_list.h).
struct demo_list_record {
  int32_t page;
  widget_button entries[MENU_LIST_ENTRIES];
};
extern demo_list_record demo_list;

// The entry buttons of screen 4 and the page they show of series_list.
struct series_list_record {
  int32_t page;
  widget_button entries[MENU_LIST_ENTRIES];
};
extern series_list_record series_list_entries;

// The console screen: lines scrolled back (0 .. 950), the typed line and
// the lines sent (line 0 the line being edited, 1 and up newest first).
extern int32_t console_scroll;
extern widget_text console_input;
struct console_history_record {
  char lines[CONSOLE_HISTORY_LINES][CONSOLE_INPUT_CHARS + 1];
  int32_t count;  // 1 at start
  int32_t index;  // the line "up" and "down" show
};
extern console_history_record console_history;

// The menus' own records: the gates of the new-race screen (choice index =
// rider kind) and the playback mode of the demo list.
extern widget_choice gate_choices[MENU_GATES];
extern widget_choice setting_playback_mode;

// What the multiplayer screen and the race starts ask of the multiplayer
// client; start-up fills it with the client's calls. An entry left null
// (a test without a client) means no socket is ever open, Connect only
// records the server name and the roster table never shows.
struct menu_net_calls {
  int (*socket_open)();
  int (*connection_state)();                // 11 racing, 15 ended
  void (*set_connection_state)(int state);
  void (*send_disconnect)();
  void (*reset)();
  void (*send_restart_request)();
  void (*connect_to)(const char *server);   // the target the next step contacts
  // Roster of the racing screen, per slot: status (1 remote, 5 own), ping
  // in tics, number text and bike model id.
  int (*roster_status)(int32_t slot);
  int (*slot_ping)(int32_t slot);
  const char *(*rider_number)(int32_t slot);
  const char *(*bike_model)(int32_t slot);
};
extern menu_net_calls menu_net;

// Draws the screen menu_screen names (nothing for -1 or an id without a
// screen); every panel it opens it closes.
void menu_draw();
// The common background of the screens: translucent grey over the view and
// the build text in the bottom-right corner.
void menu_draw_background();
// The common frame of the screens: the background, the 32-unit panel, the
// title box and item 0, the back button; origin and scale come back at the
// back button's row. Ended with menu_end.
void menu_common_frame(const char *title, widget_button *back, float origin[2], float scale[2]);
// A start button (item) in green, bright green while selected.
void menu_draw_start_button(widget_button *b, int32_t item, const float origin[2], const float scale[2]);
// A race of this run starts: the connection in the way ends first.
void menu_leave_server();
// Handles one press (or the drag code) for the open screen.
void menu_key(uint32_t code);
// The item of the open screen whose hit rectangle holds the mouse, -1 when
// none does (or the screen has no hover selection).
int32_t menu_item_at_mouse();
// Fill the 20 entry buttons of screen 3 or 4 with the names of entries
// page x 20 .. page x 20 + 19 (past the end: null labels); a page below 0
// is 0, one past the last is the last. The page used is stored.
void demo_list_page(int32_t page);
void series_list_page(int32_t page);

// The items of a screen in selection order, for the key handling and the
// hover selection.
enum { ITEM_BUTTON, ITEM_CHOICE, ITEM_SLIDER, ITEM_TEXT, ITEM_BINDING };
struct menu_item {
  int32_t kind;
  void *record;
};
// Number of items of the screen and the list (0 and null without items).
int32_t menu_screen_items(int32_t screen, const menu_item **items);
// The hit rectangle of an item.
widget_rect *menu_item_rect(const menu_item *item);
