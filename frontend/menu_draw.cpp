// Drawing of the menu screens: every frame the open screen is laid out
// again from its records, in panel units (one text row is one unit).
#include "frontend/menu.h"
#include "frontend/menu_records.h"

#include "frontend/menu_bike_setup.h"
#include "frontend/menu_series.h"

#include "core/console.h"
#include "core/console_globals.h"
#include "core/text.h"
#include "frontend/control_bindings.h"
#include "frontend/graphics_presets.h"
#include "game/demo_list.h"
#include "game/series.h"
#include "game/splash.h"
#include "render/gl.h"
#include "render/gl_queue.h"
#include "render/text.h"
#include "state/game_state.h"
#include "state/run_options.h"
#include "state/settings.h"
#include "terrain/terrain.h"

#include <cmath>

namespace {

const float ROW = 1.375f;        // one widget row and three margins
const float LIST_ROW = 1.25f;    // one list entry and two margins
const float BUTTON_W = 15.0f;    // title boxes, back and main-menu buttons
const float LIST_W = 41.99667f;  // page buttons and list entries

// A panel's drawing origin (panel units from the window's top-left) and
// its pixels per unit; advancing moves both the matrix and the origin.
struct panel {
  // The widget calls take o and s as well as the matrix, so moves must go through move(). A bare
  // qzglTranslatef shifts only the matrix and is used in this file just for plain text.
  float o[2];
  float s[2];
  // Sets o and s and opens a panel that menu_end closes. common_frame calls this for the screen,
  // so the screen's own function has to call menu_end.
  void begin(float units, float x, float y) { menu_begin_panel(units, x, y, o, s); }
  void move(float dx, float dy) { menu_advance(o, s, dx, dy); }
};

// A place to come back to: the matrix is pushed with the origin copied.
struct branch {
  // A reference, so the destructor puts the origin back into the caller's panel and not into a
  // copy.
  panel &p;
  panel saved;
  explicit branch(panel &p_) : p(p_), saved(p_) { qzglPushMatrix(); }
  ~branch() {
    qzglPopMatrix();
    // Matrix and origin go back together; restoring only one would leave later widgets with an
    // origin that differs from where they are drawn.
    p = saved;
  }
};

// The item numbers passed here must be the positions in the screen's list from menu_screen_items,
// because menu_key uses menu_selection as an index into that same list.
int selected(int32_t item) { return menu_selection == item; }

void button(panel &p, widget_button *b, int32_t item, float width) {
  widget_draw_button(b, selected(item), p.o, p.s, width, 0.5f);
}

void choice(panel &p, widget_choice *c, int32_t item, float width, float split) {
  widget_draw_choice(c, selected(item), p.o, p.s, width, 0, split);
}

void slider(panel &p, widget_slider *s, int32_t item, float width, float split) {
  widget_draw_slider(s, selected(item), p.o, p.s, width, 0, split);
}

// Green while waiting, bright green while selected.
void start(panel &p, widget_button *b, int32_t item) {
  // Taken by reference from the shared palette, since the draw call wants the addresses of the
  // text and box colours.
  const widget_colour_pair &c = widget_palette[selected(item) ? WIDGET_BRIGHT_GREEN : WIDGET_GREEN];
  widget_draw_button_colored(b, p.o, p.s, BUTTON_W, 0.5f, &c.text, &c.box);
}

// Background, the 32-unit panel whose first row lies one border below its
// top, the title box, and item 0 (the back button) two units down.
void common_frame(panel &p, const char *title, widget_button *back) {
  menu_draw_background();
  p.begin(32, 0, -1.125f);
  const widget_colour_pair &label = widget_palette[WIDGET_LABEL];
  widget_draw_title(title ? title : "", &label.text, &label.box, BUTTON_W, 0.5f);
  // On return p stands on the back button's row, and each screen places its own widgets relative
  // to that.
  p.move(0, -2);
  button(p, back, 0, BUTTON_W);
}

// Prev Page, the 20 entries (null labels skipped without a hit rectangle)
// and Next Page, from the row of the back button; first is the item
// index of Prev Page. Page buttons are hidden when their flag is 0.
void list_page(panel &p, widget_button *entries, int32_t first, int alternate, int show_prev, int show_next) {
  // The caller's panel is back on the row of the back button when this function ends.
  branch b(p);
  p.move(0.33f, -2);
  if (show_prev)
    button(p, &prev_page_button, first, LIST_W);
  else
    widget_rect_clear(&prev_page_button.rect);
  // The first entry lies a full ROW below Prev Page, later ones LIST_ROW apart, hence the test for
  // i > 0 in the loop.
  p.move(0, -ROW);
  // Numbering follows the item list: first is Prev Page, then 20 entries, then Next Page. With
  // first = 2 the entries are items 3 to 22 and Next Page is 23. An entry without a label keeps
  // its number and its row, so the ones after it do not shift.
  for (int32_t i = 0; i < MENU_LIST_ENTRIES; i++) {
    widget_button *e = &entries[i];
    if (i > 0)
      p.move(0, -LIST_ROW);
    if (!e->label)
      widget_rect_clear(&e->rect);
    else if (alternate)
      widget_draw_button_state(e, selected(first + 1 + i), p.o, p.s, LIST_W, 0, i & 1);
    else
      button(p, e, first + 1 + i, LIST_W);
  }
  // This step is taken even when Next Page is hidden; a hidden button has its rectangle cleared so
  // that the one from an earlier frame does not linger.
  p.move(0, -ROW);
  if (show_next)
    button(p, &next_page_button, first + 1 + MENU_LIST_ENTRIES, LIST_W);
  else
    widget_rect_clear(&next_page_button.rect);
}

// ---------------------------------------------------------------- screens

void draw_main_menu() {
  menu_draw_background();
  panel p;
  p.begin(32, 0, -4.5f);
  // The loop index serves as the item number too, as the main menu's list is built from the same
  // array in the same order.
  for (int32_t i = 0; i < MAIN_MENU_BUTTONS; i++) {
    button(p, &main_menu_buttons[i], i, BUTTON_W);
    p.move(0, -ROW);
  }
  menu_end();
  // Shown for the first 9 s after start-up, gone by 10 s.
  float alpha = (float)std::fmin(1.0, std::fmax(0.0, 10.0 - game_clock));
  // The menu's own panel is already closed at this point, so leaving here keeps begin and end
  // paired.
  if (alpha <= 0)
    return;
  // The width in units of a view 40 units high: 40 times the aspect ratio. At 4:3 that is about
  // 53.3, and the text is centred between 0 and this width.
  float width = 40 * game_state.view_tan_x / game_state.view_tan_y;
  menu_begin_lines(40);
  qzglTranslatef(0, -38, 0);
  text_draw_centered(1, 1, 1, alpha, 0, width, "Although this software depicts real objects and places, it is not");
  qzglTranslatef(0, -1, 0);
  text_draw_centered(1, 1, 1, alpha, 0, width, "endorsed by or affiliated with any of the subjects depicted.");
  menu_end();
}

// Drawing order and item order differ here: Start is item 1 although it is drawn after items 2 to
// 6. The numbers, not the order of the calls, have to agree with the list in menu_items.cpp.
void draw_new_race() {
  panel p;
  common_frame(p, "New Race", &back_to_main);
  {
    // The settings column is drawn to the right of the back button; ending the branch returns to
    // that button so Start can go right below it.
    branch b(p);
    p.move(15.5f, 0);
    widget_choice *choices[] = {&setting_track, &setting_record, &setting_skill};
    for (int32_t i = 0; i < 3; i++) {
      choice(p, choices[i], 2 + i, 27.17f, 0.375f);
      p.move(0, -ROW);
    }
    slider(p, &setting_minutes, 5, 27.17f, 0.375f);
    p.move(0, -ROW);
    slider(p, &setting_laps, 6, 27.17f, 0.375f);
  }
  p.move(0, -ROW);
  start(p, &start_button, 1);
  menu_end();
  // The gates: two columns of 20 in a panel of their own.
  p.begin(42, 4.667f, -13.5f);
  // Gate index = column * 20 + row, and its item is 7 more because seven items come before the
  // gates. Row 0 of the second column is index 20, item 27, labelled "Gate 21".
  for (int32_t column = 0; column < 2; column++) {
    // Each column starts again from the panel's top left, so the row steps of the first column do
    // not push the second one down.
    branch b(p);
    p.move(28.0f * column, 0);
    for (int32_t i = 0; i < 20; i++) {
      int32_t gate = column * 20 + i;
      choice(p, &gate_choices[gate], 7 + gate, 18.67f, 0.33f);
      p.move(0, -ROW);
    }
  }
  menu_end();
}

// The title and the entries come from whatever opened the chooser; this function only lays them
// out. Both page buttons are shown here whatever page is open.
void draw_chooser() {
  panel p;
  common_frame(p, list_chooser.title, &cancel_button);
  list_page(p, list_chooser.entries, 1, 1, 1, 1);
  menu_end();
}

void draw_demo_list() {
  panel p;
  common_frame(p, "Playback Race", &back_to_main);
  {
    branch b(p);
    p.move(21.99f, 0);
    // The mode choice is item 1, which is why the list below starts at 2 and not at 1 as in the
    // chooser.
    choice(p, &setting_playback_mode, 1, 20.33f, 0.5f);
  }
  list_page(p, demo_list.entries, 2, 1, 1, 1);
  menu_end();
}

void draw_series_list() {
  panel p;
  common_frame(p, "Points Series", &back_to_main);
  int32_t page = series_list_entries.page;
  int show_prev = page > 0 && series_count >= page * MENU_LIST_ENTRIES;
  // Hidden on the last page. With 45 series the last page is 44 / 20 = 2. With none, -1 / 20
  // truncates to 0, so page 0 has no Next Page either.
  int show_next = page != (series_count - 1) / MENU_LIST_ENTRIES;
  list_page(p, series_list_entries.entries, 1, 0, show_prev, show_next);
  menu_end();
}

void draw_time_trial() {
  panel p;
  common_frame(p, "Time Trial", &back_to_main);
  p.move(0, -ROW);
  start(p, &start_button, 1);
  p.move(0.33f, -2.375f);
  choice(p, &setting_track, 2, LIST_W, 0.4f);
  p.move(0, -ROW);
  slider(p, &setting_ghost_fade_distance, 3, LIST_W, 0.4f);
  p.move(0, -ROW);
  choice(p, &setting_time_trial_abort, 4, LIST_W, 0.4f);
  menu_end();
}

void draw_controls() {
  panel p;
  common_frame(p, "Customize Controls", &back_to_main);
  p.move(0, -1.875f);
  // Binding i is item 1 + i, after the back button; the list adds the bindings in this same array
  // order.
  for (int32_t i = 0; i < CONTROL_BINDING_COUNT; i++) {
    control_binding_label(&control_bindings[i], selected(1 + i), p.o, p.s);
    p.move(0, -ROW);
  }
  menu_end();
}

const char *preset_title() {
  static const char *const titles[4] = {"Current Settings: Compatibility", "Current Settings: High FPS",
                                        "Current Settings: Normal", "Current Settings: High Detail"};
  // Tested from High Detail downwards, so if the settings fit more than one preset, the one with
  // the highest number gives the title. The index n is the preset number the matching button
  // applies.
  for (int32_t n = 3; n >= 0; n--)
    if (graphics_preset_matches(n))
      return titles[n];
  return "Current Settings: Custom";
}

void draw_graphics() {
  panel p;
  common_frame(p, "Graphics/Sound Setup", &back_to_main);
  p.move(0, -ROW);
  button(p, &advanced_button, 1, BUTTON_W);
  // The first panel has to be closed before the next begins. The rest uses 36 units instead of 32,
  // so its rows are smaller and its offsets cannot be compared with those above.
  menu_end();

  p.begin(36, 0, -6.125f);
  // Centres the 23.33 wide preset column over the 47.33 wide rows below: 12 + 23.33 / 2 is about
  // 23.67, half of 47.33. The later move by -12 takes the shift back.
  p.move(12, -1.875f);
  const widget_colour_pair &label = widget_palette[WIDGET_LABEL];
  widget_draw_title(preset_title(), &label.text, &label.box, 23.33f, 0.5f);
  for (int32_t i = 0; i < 4; i++) {
    p.move(0, -ROW);
    button(p, &preset_buttons[i], 2 + i, 23.33f);
  }
  p.move(-12, -1.875f);
  const float W = 47.33f;
  choice(p, &setting_video_mode, 6, W, 0.5f);
  p.move(0, -ROW);
  button(p, &switch_mode_button, 7, W);
  p.move(0, -ROW - 0.5f);
  choice(p, &setting_hide_rider, 8, W, 0.5f);
  p.move(0, -ROW);
  choice(p, &setting_rigid_camera, 9, W, 0.5f);
  const menu_item *items;
  menu_screen_items(MENU_SCREEN_GRAPHICS, &items);
  // Items 10 to 17 are taken from the list and cast to sliders without a look at their kind. An
  // item added before them in menu_items.cpp, or one of another kind among them, means changing
  // these bounds.
  for (int32_t i = 10; i <= 17; i++) {
    p.move(0, -ROW);
    slider(p, (widget_slider *)items[i].record, i, W, 0.5f);
  }
  // To the middle of the 47.33 wide rows, so the text limits of -12.5 and 12.5 lie evenly around
  // it.
  p.move(23.67f, -1.5f);
  text_draw_centered(1, 0, 0, 1, -12.5f, 12.5f, "Some settings will not take effect until next restart");
  p.move(0, -1);
  // Scales only the matrix, not p.s, which is enough because nothing but text follows. The limits
  // are divided by 0.75 to keep the same width: 16.67 * 0.75 = 12.5.
  qzglScalef(0.75f, 0.75f, 0.75f);
  // Any of the three GL strings may be null; the loop then draws an empty line and the others keep
  // their places.
  const char *driver[4] = {"Driver info:", gl_vendor_text, gl_renderer_text, gl_version_text};
  for (int32_t i = 0; i < 4; i++) {
    text_draw_centered(1, 1, 1, 1, -12.5f / 0.75f, 12.5f / 0.75f, driver[i] ? driver[i] : "");
    qzglTranslatef(0, -1, 0);
  }
  menu_end();
}

void draw_advanced() {
  panel p;
  common_frame(p, "Advanced Graphics Setup", &back_to_graphics);
  p.move(0, -2.875f);
  const menu_item *items;
  int32_t n = menu_screen_items(MENU_SCREEN_ADVANCED, &items);
  // Starts at 1 since common_frame has drawn item 0. Order, item numbers and widget kinds all come
  // from the list, so a slider or choice added there shows up here without a change.
  for (int32_t i = 1; i < n; i++) {
    if (items[i].kind == ITEM_SLIDER)
      slider(p, (widget_slider *)items[i].record, i, LIST_W, 0.5f);
    else
      choice(p, (widget_choice *)items[i].record, i, LIST_W, 0.5f);
    p.move(0, -ROW);
  }
  menu_end();
}

// The net calls are optional pointers; without one the answer is 0, the same as a closed socket.
int socket_open() { return menu_net.socket_open && menu_net.socket_open(); }

// The riders of a server race: slot, ping, number, bike and name.
void draw_roster(panel &p) {
  // A quarter-opaque black bar behind the headings; the columns below repeat the same x limits, so
  // both must be changed together.
  widget_fill_rect(0, 0, 0, 0.25f, 0.5f, 1, 39.5f, 0);
  text_draw_centered(1, 1, 1, 1, 0.5f, 4, "Slot");
  text_draw_centered(1, 1, 1, 1, 4, 8, "Ping");
  text_draw_centered(1, 1, 1, 1, 8, 12, "No.");
  text_draw_centered(1, 1, 1, 1, 12, 20, "Bike");
  // The name is drawn from the origin rather than between two limits, so the matrix is moved to
  // column 20 for it and put back afterwards.
  qzglPushMatrix();
  qzglTranslatef(20, 0, 0);
  text_draw(1, 1, 1, 1, "Name");
  qzglPopMatrix();
  // Counts the rows drawn, not the slots, so the light stripes alternate even where slots are left
  // out.
  int32_t listed = 0;
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++) {
    int status = menu_net.roster_status ? menu_net.roster_status(slot) : 0;
    // Slots with any other status take no row. Without a roster_status call the status is 0 and
    // the table has headings only.
    if (status != 1 && status != 5)
      continue;
    p.move(0, -1);
    if (++listed % 2 == 0)
      widget_fill_rect(1, 1, 1, 0.25f, 0.5f, 1, 39.5f, 0);
    char text[32];
    string_format(text, sizeof text, "%d", slot);
    text_draw_centered(1, 1, 1, 1, 0.5f, 4, text);
    int ping = menu_net.slot_ping ? menu_net.slot_ping(slot) : 0;
    // From tics to whole milliseconds, cut and not rounded. If a tic lasted 0.01 s, a ping of 5
    // would show as 50.
    string_format(text, sizeof text, "%d", (int)(ping * 1000 * tic_seconds));
    text_draw_centered(1, 1, 1, 1, 4, 8, text);
    const char *number = menu_net.rider_number ? menu_net.rider_number(slot) : nullptr;
    // The precision cuts the number to three characters, which keeps it inside its narrow column.
    string_format(text, sizeof text, "%.3s", number ? number : "");
    text_draw_centered(1, 1, 1, 1, 8, 12, text);
    const char *bike = menu_net.bike_model ? menu_net.bike_model(slot) : nullptr;
    text_draw_centered(1, 1, 1, 1, 12, 20, bike ? bike : "");
    qzglPushMatrix();
    qzglTranslatef(20, 0, 0);
    text_draw_shadowed(1, 1, 1, 1, rider_names[slot] ? rider_names[slot] : "");
    qzglPopMatrix();
  }
}

void draw_multiplayer() {
  panel p;
  common_frame(p, "Multiplayer", &back_to_main);
  int open = socket_open();
  // The label is set anew each frame from the socket, so it follows a connection that ends by
  // itself. multiplayer_button asks the socket again and does not go by the label.
  connect_button.label = open ? "Disconnect" : "Connect";
  p.move(0, -ROW);
  button(p, &connect_button, 1, BUTTON_W);
  p.move(0, -ROW);
  button(p, &restart_button, 2, BUTTON_W);
  p.move(5.33f, -2.875f);
  widget_draw_text_field(&setting_server_name, selected(3), p.o, p.s, 32, 0, 0.1875f);
  // State 11 is also the one in which the Request Restart button sends its request.
  if (open && menu_net.connection_state && menu_net.connection_state() == 11) {
    // Takes back the 5.33 of the text field, leaving the table 1.33 to the right of the back
    // button's edge.
    p.move(1.33f - 5.33f, -2.375f);
    draw_roster(p);
  }
  menu_end();
}

void draw_console() {
  // At a distance of 1 the view reaches tan_x to each side and tan_y up and down, so this
  // rectangle at z = -1 covers exactly the whole window, whatever its shape.
  float tx = game_state.view_tan_x, ty = game_state.view_tan_y;
  qzglPushMatrix();
  qzglLoadIdentity();
  qzglTranslatef(0, 0, -1);
  widget_fill_rect(0, 0, 0, 0.75f, -tx, ty, tx, -ty);
  qzglPopMatrix();
  panel p;
  p.begin(53, 0.67f, -1);
  for (int32_t i = 0; i < CONSOLE_SHOWN_LINES; i++) {
    // While scrolled back, the bottom row shows marks in place of its line, as a sign that newer
    // lines lie below.
    if (i == CONSOLE_SHOWN_LINES - 1 && console_scroll > 0) {
      text_draw_centered_shadowed(0.75f, 0.75f, 0.75f, 1, 0, 70.67f, "^    ^    ^    ^    ^");
    } else {
      // The write index is one past the newest line. Unscrolled, the last row gives write_index -
      // 1, the newest; a scroll of 3 moves all rows three lines back.
      int32_t entry = console_lines.write_index + i - console_scroll - CONSOLE_SHOWN_LINES;
      // The remainder of a negative number is negative in C++, so the count is added and the
      // remainder taken again: -1 becomes CONSOLE_LINE_COUNT - 1, the last slot of the ring.
      entry = ((entry % CONSOLE_LINE_COUNT) + CONSOLE_LINE_COUNT) % CONSOLE_LINE_COUNT;
      text_draw_shadowed(0.75f, 0.75f, 0.75f, 1, console_lines.lines[entry]);
    }
    p.move(0, -1);
  }
  // Back to the panel's left edge, since the input field spans the full 70.67 units (53 * 4/3).
  p.move(-0.67f, -0.375f);
  // 0.67 units of the 53 x 4/3 wide panel hold the prompt.
  widget_draw_text_field(&console_input, 1, p.o, p.s, 70.67f, 1, 0.009481132f);
  menu_end();
}

void draw_quit() {
  menu_draw_background();
  panel p;
  // 16.67 is half the width of a 25 unit high panel at 4:3, so the limits of -12.5 and 12.5 put
  // the lines about the middle.
  p.begin(25, 16.67f, -10);
  text_draw_centered_shadowed(1, 1, 1, 1, -12.5f, 12.5f, "Torvale");
  p.move(0, -1.5f);
  text_draw_centered_shadowed(1, 1, 1, 1, -12.5f, 12.5f, "Thanks for riding.");
  p.move(0, -1);
  text_draw_centered_shadowed(1, 1, 1, 1, -12.5f, 12.5f, "Your settings are saved as the game ends.");
  p.move(0, -1.5f);
  text_draw_centered_shadowed(1, 1, 1, 1, -12.5f, 12.5f, "Press any key to exit or ESC to keep playing");
  const terrain_record *t = game_state.terrain;
  double twice = 2 * game_clock;
  // Blinks twice a second, a quarter second on and a quarter off: at clock 3.3 the doubled value
  // is 6.6 and the text shows, at 3.1 it is 6.2 and it does not. Only bit 2 of the terrain's dirty
  // flags counts.
  if (editor_enabled && t && (t->dirty_flags & 2) && twice - std::floor(twice) > 0.5) {
    p.move(0, -1.5f);
    text_draw_centered_shadowed(1, 0, 0, 1, -12.5f, 12.5f,
                                "Track has been modified since last save!  Think about it!!!");
  }
  menu_end();
}

}  // namespace

// For screens drawn in other files. The panel object ends here but the matrix stays as it is, so
// the caller goes on from the returned origin and scale and must close the panel with menu_end.
void menu_common_frame(const char *title, widget_button *back, float origin[2], float scale[2]) {
  panel p;
  common_frame(p, title, back);
  origin[0] = p.o[0], origin[1] = p.o[1];
  scale[0] = p.s[0], scale[1] = p.s[1];
}

// Rebuilds a panel from the caller's values without beginning one; the matrix must already stand
// where origin says.
void menu_draw_start_button(widget_button *b, int32_t item, const float origin[2], const float scale[2]) {
  panel p;
  p.o[0] = origin[0], p.o[1] = origin[1];
  p.s[0] = scale[0], p.s[1] = scale[1];
  start(p, b, item);
}

void menu_draw_background() {
  float tx = game_state.view_tan_x, ty = game_state.view_tan_y;
  qzglPushMatrix();
  qzglLoadIdentity();
  qzglTranslatef(0, 0, -1);
  // Translucent: the race behind stays in view.
  widget_fill_rect(0.2f, 0.2f, 0.2f, 0.5f, -tx, ty, tx, -ty);
  qzglPopMatrix();
  splash_draw_build_text();
}

void menu_draw() {
  // A negative screen means no menu is open; starting a race sets it to -1.
  if (menu_screen < 0)
    return;
  // Over whatever the view left: no depth test, the plain program.
  gl_use_program(GL_SLOT_UNLIT);
  // The screens push and move the current matrix, so the modelview matrix has to be the selected
  // one first.
  qzglMatrixMode(GL_MODELVIEW);
  qzglDisable(GL_DEPTH_TEST);
  switch (menu_screen) {
  case MENU_SCREEN_MAIN:
    draw_main_menu();
    break;
  case MENU_SCREEN_NEW_RACE:
    draw_new_race();
    break;
  case MENU_SCREEN_CHOOSER:
    draw_chooser();
    break;
  case MENU_SCREEN_DEMOS:
    draw_demo_list();
    break;
  case MENU_SCREEN_SERIES:
    draw_series_list();
    break;
  case MENU_SCREEN_STANDINGS:
    menu_draw_series_standings();
    break;
  case MENU_SCREEN_TIME_TRIAL:
    draw_time_trial();
    break;
  case MENU_SCREEN_BIKE_SETUP:
    menu_draw_bike_setup();
    break;
  case MENU_SCREEN_SUSPENSION:
    menu_draw_suspension_setup();
    break;
  case MENU_SCREEN_STABILITY:
    menu_draw_stability_setup();
    break;
  case MENU_SCREEN_CONTROLS:
    draw_controls();
    break;
  case MENU_SCREEN_GRAPHICS:
    draw_graphics();
    break;
  case MENU_SCREEN_ADVANCED:
    draw_advanced();
    break;
  case MENU_SCREEN_MULTIPLAYER:
    draw_multiplayer();
    break;
  case MENU_SCREEN_CONSOLE:
    draw_console();
    break;
  case MENU_SCREEN_QUIT:
    draw_quit();
    break;
  default:
    break;
  }
}

// ---------------------------------------------------------------- list pages

// The page within 0 .. max(ceil(count / 20) - 1, 0).
static int32_t clamp_page(int32_t page, int32_t count) {
  // Rounds up: 45 entries give 64 / 20 - 1 = 2 as the last page, 40 give 1. An empty list gives
  // -1, which is raised to 0.
  int32_t last = (count + MENU_LIST_ENTRIES - 1) / MENU_LIST_ENTRIES - 1;
  if (last < 0)
    last = 0;
  return page < 0 ? 0 : page > last ? last : page;
}

// The labels point at the names themselves, with no copy made, so the page must be filled again
// when the list behind it is replaced.
static void fill_page(widget_button *entries, int32_t page, int32_t count, const char *(*name)(int32_t)) {
  for (int32_t i = 0; i < MENU_LIST_ENTRIES; i++) {
    // Entry 4 of page 2 is list index 44. Indexes past the end get a null label and lose their
    // rectangle, so a short last page keeps nothing of the page before.
    int32_t k = page * MENU_LIST_ENTRIES + i;
    entries[i].label = k < count ? name(k) : nullptr;
    if (!entries[i].label)
      widget_rect_clear(&entries[i].rect);
  }
}

// The page is limited before it is stored, so a caller may pass one less or one more than the
// current page without checking the ends.
void demo_list_page(int32_t page) {
  demo_list.page = clamp_page(page, demo_list_count);
  fill_page(demo_list.entries, demo_list.page, demo_list_count, [](int32_t k) -> const char * {
    return demo_list_names ? demo_list_names[k] : nullptr;
  });
}

// Also the way to refresh the screen after series_count has changed: the page is limited to the
// new count and the labels are read again.
void series_list_page(int32_t page) {
  series_list_entries.page = clamp_page(page, series_count);
  fill_page(series_list_entries.entries, series_list_entries.page, series_count,
            [](int32_t k) -> const char * { return series_list ? series_list[k].title : nullptr; });
}
