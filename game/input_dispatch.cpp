// Event dispatch, control values, the local rider's controls, view and
// rider switching, screenshots and the smoothed ground height.
#include "game/input_dispatch.h"

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_controls.h"
#include "bike/bike_laps.h"
#include "bike/bike_presence.h"
#include "core/console.h"
#include "core/file_index.h"
#include "core/mem.h"
#include "core/text.h"
#include "state/control_bindings.h"
#include "state/settings.h"
#include "state/setup_records.h"
#include "game/cameras.h"
#include "game/demo_play.h"
#include "game/editor_hooks.h"
#include "game/frame_loop.h"
#include "game/net_hooks.h"
#include "game/setup_hooks.h"
#include "game/menu_hooks.h"
#include "state/game_state.h"
#include "game/race_tic.h"
#include "state/run_options.h"
#include "game/time_trial.h"
#include "game/track_load.h"
#include "platform/velk.h"
#include "platform/velk_input.h"
#include "render/gl.h"
#include "render/image_png.h"
#include "terrain/terrain.h"
#include "terrain/terrain_gl.h"

#include <cmath>
#include <cstdio>

float control_values[INPUT_CONTROL_COUNT];
driving_binding driving_bindings[DRIVING_BINDING_COUNT];
int32_t left_button_held;
int32_t hover_x = -1, hover_y = -1;
float dab_previous;
int32_t backup_released;
int32_t screenshot_number;
int32_t screenshot_pending;
velk_axis_handle *input_cursor_axes[2];

namespace {

// The menu screen at the previous event of this frame.
int32_t menu_screen_seen;

struct driving_entry {
  int binding;
  int control;
  float sign;
};
const driving_entry driving_table[DRIVING_BINDING_COUNT] = {
    {CONTROL_LEFT, INPUT_STEERING, 1},         {CONTROL_RIGHT, INPUT_STEERING, -1},
    {CONTROL_THROTTLE, INPUT_THROTTLE, 1},     {CONTROL_FRONT_BRAKE, INPUT_FRONT_BRAKE, 1},
    {CONTROL_REAR_BRAKE, INPUT_REAR_BRAKE, 1}, {CONTROL_UPSHIFT, INPUT_SHIFT, 1},
    {CONTROL_DOWNSHIFT, INPUT_SHIFT, -1},      {CONTROL_CLUTCH, INPUT_CLUTCH, 1},
    {CONTROL_SIT_DAB, INPUT_DAB, 1},           {CONTROL_BACK_UP, INPUT_BACK_UP, 1},
    {CONTROL_LEAN_FORWARD, INPUT_LEAN, -1},    {CONTROL_LEAN_BACKWARD, INPUT_LEAN, 1},
};

struct driving_bindings_at_start {
  driving_bindings_at_start() { input_reset(); }
} driving_bindings_at_start_instance;

// A press of the binding's key (a binding with no resolved key never fires).
int pressed_binding(int binding, uint32_t code, int pressed) {
  int32_t c = control_bindings[binding].event_code;
  return pressed && c != 0 && (uint32_t)c == code;
}

int menu_open() { return menu_screen >= 0; }

int viewed_local_bike(bike_record **bike) {
  if (viewed_slot < 0 || viewed_slot >= MAX_SLOTS)
    return 0;
  *bike = game_state.bikes[viewed_slot];
  return *bike && game_state.slot_status[viewed_slot] == SLOT_LOCAL;
}

camera_controls current_camera_controls() {
  const float *c = control_values;
  return {c[INPUT_STEERING], c[INPUT_THROTTLE], c[INPUT_FRONT_BRAKE], c[INPUT_SHIFT], c[INPUT_DAB]};
}

// A press for the open menu, unless its screen changed in this frame.
void menu_key_press(uint32_t code) {
  if (!menu_input_blocked && menu_hooks.key)
    menu_hooks.key(code);
}

// A menu key just changed what is shown: with no track the title shows.
void refresh_view() {
  if (!game_state.track_folder)
    main_view = VIEW_TITLE;
}

// Time trial: backing up restarts the attempt one timing entry further
// back each time, until the rider rides on.
void time_trial_controls() {
  const float *c = control_values;
  if (backup_released && c[INPUT_BACK_UP] > 0.5f && setting_time_trial_abort.index) {
    race_restart();
    restart_checkpoints_back++;
    backup_released = 0;
  }
  if (c[INPUT_BACK_UP] < 0.5f)
    backup_released = 1;
  if (c[INPUT_THROTTLE] > 0.5f)
    restart_checkpoints_back = 2;
}

// The viewed rider is not driven here: the cameras take the controls.
void camera_controls_tic() {
  camera_controls c = current_camera_controls();
  if (main_view == VIEW_CHASE) {
    camera_orbit_controls(&c);
  } else if (main_view == VIEW_TRACKSIDE) {
    float target[3] = {0, 0, 0}, velocity[3] = {0, 0, 0};
    int32_t passed = 0;
    bike_record *bike = viewed_slot >= 0 && viewed_slot < MAX_SLOTS ? game_state.bikes[viewed_slot] : nullptr;
    if (bike) {
      dBodyID frame = bike_frame_body(bike);
      const dReal *p = dBodyGetPosition(frame), *v = dBodyGetLinearVel(frame);
      for (int i = 0; i < 3; i++) {
        target[i] = (float)p[i];
        velocity[i] = paused ? 0.0f : (float)v[i];
      }
      passed = race_checkpoints_passed(bike);
    }
    camera_trackside_tic(&c, passed, target, velocity);
  }
}

}  // namespace

void input_reset() {
  for (int i = 0; i < DRIVING_BINDING_COUNT; i++)
    driving_bindings[i] = {&control_bindings[driving_table[i].binding], driving_table[i].control,
                           driving_table[i].sign, 0};
}

void input_frame_begin() { menu_screen_seen = menu_screen; }

void input_controls_clear() {
  for (float &c : control_values)
    c = 0;
}

void input_dispatch_event(uint32_t code, int pressed) {
  // 1. The close box.
  if (code == VELK_CLOSE || (menu_keys[MENU_KEY_CLOSE] != 0 && code == (uint32_t)menu_keys[MENU_KEY_CLOSE])) {
    quit_requested = 1;
    return;
  }
  // 2. Keys that reach a menu in the frame it changed are not for it.
  if (menu_screen != menu_screen_seen)
    menu_input_blocked = 1;
  menu_screen_seen = menu_screen;
  // 3, 4. Held states; the event goes on.
  for (driving_binding &d : driving_bindings)
    if (d.binding->event_code != 0 && (uint32_t)d.binding->event_code == code)
      d.value = pressed ? 1.0f : 0.0f;
  if (menu_keys[MENU_KEY_CURSOR_LEFT] != 0 && code == (uint32_t)menu_keys[MENU_KEY_CURSOR_LEFT])
    left_button_held = pressed;
  // 5. A pending binding capture takes every press first (the controls
  // screen of the front end); Esc ends it there.
  if (capture_key_hook && capture_key_hook(code, pressed))
    return;
  // 6-8. Escape and the menus.
  int esc = menu_keys[MENU_KEY_ESC] != 0 && code == (uint32_t)menu_keys[MENU_KEY_ESC];
  if (esc && pressed) {
    menu_screen = menu_open() ? -1 : 0;
    menu_selection = 0;
    if (menu_open()) {
      menu_key_press(code);
      refresh_view();
      return;
    }
  } else if (esc) {
    if (menu_open())
      return;
  } else if (menu_open()) {
    if (pressed) {
      menu_key_press(code);
      refresh_view();
    }
    return;
  }
  int editor_view = main_view == VIEW_EDITOR;
  // 9. The editor's keys; those it leaves go on at 12.
  if (editor_view && editor_hooks.key && editor_hooks.key(code, pressed))
    return;
  if (!editor_view) {
    // 10. Chat opens the console screen.
    if (pressed_binding(CONTROL_CHAT, code, pressed)) {
      menu_screen = 16;
      menu_selection = 0;
      return;
    }
    // 11.
    if (main_view == VIEW_TITLE)
      return;
  }
  // 12, 13. Pause (offline only) and single steps.
  if (pressed_binding(CONTROL_PAUSE, code, pressed) && !connect_host) {
    paused = !paused;
    return;
  }
  if (pressed_binding(CONTROL_STEP, code, pressed) && paused) {
    race_tic();
    return;
  }
  // 14. Typed Tab, pressed state untested.
  if (code == 9) {
    input_view_change();
    return;
  }
  // 15. A second back or ahead in a replay.
  if (pressed_binding(CONTROL_REWIND, code, pressed)) {
    demo_seek(-1);
    return;
  }
  if (pressed_binding(CONTROL_SKIP, code, pressed)) {
    demo_seek(1);
    return;
  }
  // 16.
  if (pressed_binding(CONTROL_PREVIOUS_BIKE, code, pressed)) {
    input_select_rider(-1);
    return;
  }
  if (pressed_binding(CONTROL_NEXT_BIKE, code, pressed)) {
    input_select_rider(1);
    return;
  }
  // 17.
  if (pressed_binding(CONTROL_SCREENSHOT, code, pressed)) {
    if (!editor_view)
      input_request_screenshot();
    return;
  }
  // 18. Typed digits pick a trackside camera.
  if (pressed && code >= '0' && code <= '9')
    camera_select_digit((int)(code - '0'));
}

// The editor's tic, when the program has an editor.
static void editor_tic() {
  if (editor_hooks.frame)
    editor_hooks.frame();
}

int input_after_events() {
  // 1. A pending binding capture takes its step here (controls screen).
  if (capture_step_hook)
    capture_step_hook();
  // 2, 3.
  for (driving_binding &d : driving_bindings) {
    if (d.binding->axis_handle)
      d.value = control_binding_axis_value(d.binding, velk_read_axis(d.binding->axis_handle) / 32768.0f);
    control_values[d.control] += d.value * d.sign;
  }
  // 4. Gating.
  bike_record *bike = nullptr;
  int local = viewed_local_bike(&bike);
  int offline = connect_host == nullptr;
  if (menu_open()) {
    if (local && offline)
      return 0;
    if (main_view != VIEW_EDITOR)
      return 1;
    editor_tic();
    return !offline;
  }
  if (main_view == VIEW_EDITOR) {
    editor_tic();
    return !offline;
  }
  if (main_view == VIEW_TITLE)
    return 1;
  if (local) {
    if (time_trial_mode)
      time_trial_controls();
    input_drive_bike(bike);
  } else {
    camera_controls_tic();
  }
  return 1;
}

void input_drive_bike(bike_record *bike) {
  const float *c = control_values;
  bike_set_steering(bike, setup_reverse_steering.index ? -c[INPUT_STEERING] : c[INPUT_STEERING]);
  bike_set_front_brake(bike, c[INPUT_FRONT_BRAKE]);
  bike_set_rear_brake(bike, c[INPUT_REAR_BRAKE]);
  bike_set_throttle(bike, c[INPUT_THROTTLE]);
  float dab = c[INPUT_DAB];
  if (setting_sticky_dab.index) {
    if (dab_previous < 0.5f && dab >= 0.5f)
      dab_toggle = !dab_toggle;
    dab = dab_toggle ? 1.0f : 0.0f;
  }
  dab_previous = c[INPUT_DAB];
  bike_set_dab(bike, dab);
  bike_set_back_up(bike, c[INPUT_BACK_UP]);
  bike_set_lean(bike, c[INPUT_LEAN]);
  bike_set_clutch(bike, input_clutch_step(c[INPUT_CLUTCH], bike_clutch(bike)));
  bike_shift_gear(bike, c[INPUT_SHIFT] > 0.5f ? 1 : c[INPUT_SHIFT] < -0.5f ? -1 : 0);
}

float input_clutch_step(float lever, float current) {
  // The lever bites over its first 7/8.
  float target = 1 - lever * 1.1428571428571428f;
  target = target < 0 ? 0 : target > 1 ? 1 : target;
  if (target > current)
    return current + (float)(4 * tic_seconds);
  return target;
}

void input_menu_mouse() {
  int32_t x = input_cursor_axes[0] ? velk_read_axis(input_cursor_axes[0]) : 0;
  int32_t y = input_cursor_axes[1] ? velk_read_axis(input_cursor_axes[1]) : 0;
  input_menu_pointer(x, y);
  menu_input_blocked = 0;
}

void input_menu_pointer(int32_t x, int32_t y) {
  int moved = x != game_state.mouse_x || y != game_state.mouse_y;
  game_state.mouse_x = x;
  game_state.mouse_y = y;
  // A binding capture under way takes no menu input: no drag, no hover.
  if (!menu_open() || (capture_active_hook && capture_active_hook()))
    return;
  if (left_button_held) {
    // A held button drags (sliders follow it).
    if (moved && !menu_input_blocked && menu_hooks.key)
      menu_hooks.key(MENU_DRAG_CODE);
  } else if (x != hover_x || y != hover_y) {
    hover_x = x;
    hover_y = y;
    // The item under the mouse is selected; off every item it stays.
    int32_t item = menu_hooks.item_at_mouse ? menu_hooks.item_at_mouse() : -1;
    if (item >= 0)
      menu_selection = item;
  }
}

// ---------------------------------------------------------------- views and riders

void input_settle_bike(bike_record *bike) {
  bike_translate(bike, 0, 0.125f, 0);
  // Each pass leaves the contacts it made in the group: empty it, or the
  // next world step would push the bike with them.
  for (int i = 0; i < 4096 && bike_collide(bike); i++) {
    bike_translate(bike, 0, 0.25f, 0);
    if (game_state.contact_group)
      dJointGroupEmpty(game_state.contact_group);
  }
  bike_translate(bike, 0, -0.125f, 0);
}

void input_view_change() {
  switch (main_view) {
  case VIEW_EDITOR:
    if (game_state.terrain && game_state.terrain->heights)
      terrain_lod_rebuild(game_state.terrain);
    for (bike_record *bike : game_state.bikes)
      if (bike)
        input_settle_bike(bike);
    if (game_state.contact_group)
      dJointGroupEmpty(game_state.contact_group);
    main_view = VIEW_CHASE;
    break;
  case VIEW_CHASE:
    main_view = VIEW_TRACKSIDE;
    break;
  case VIEW_RIDER:
    main_view = editor_enabled ? VIEW_EDITOR : VIEW_CHASE;
    break;
  default:
    main_view = VIEW_RIDER;
    break;
  }
}

void input_select_rider(int direction) {
  const game_state_record &g = game_state;
  if (g.running_count <= 0)
    return;
  int32_t i = 0;
  while (i < g.running_count && g.running_order[i].slot != viewed_slot)
    i++;
  int32_t j = direction < 0 ? (i - 1 > 0 ? i - 1 : 0) : (i + 1 < g.running_count - 1 ? i + 1 : g.running_count - 1);
  int viewed_human = viewed_slot >= 0 && viewed_slot < MAX_SLOTS && g.slot_status[viewed_slot] == SLOT_LOCAL;
  // A client only watching a server's race may switch too.
  int watching = net_socket_open() && grid_position == NO_SLOT;
  if (!viewed_human || watching || control_settings.spy)
    viewed_slot = g.running_order[j].slot;
}

// ---------------------------------------------------------------- screenshots

void input_request_screenshot() { screenshot_pending = 1; }

int32_t screenshot_next_number() {
  int32_t n = screenshot_number;
  if (n <= 0) {
    unsigned largest = 0;
    const char **names = file_index_build();
    for (const char **p = names; p && *p; p++) {
      unsigned u;
      if (sscanf(*p, "screenshot%u.ppm", &u) == 1 && u > largest && u < 2147483647u)
        largest = u;
    }
    n = (int32_t)largest + 1;
  }
  screenshot_number = n + 1;
  return n;
}

int screenshot_capture(int width, int height) {
  screenshot_pending = 0;
  int32_t n = screenshot_next_number();
  char name[64], message[96];
  string_format(name, sizeof name, "screenshot%03d.png", n);
  int saved = 0;
  size_t size = width > 0 && height > 0 ? (size_t)width * height * 3 : 0;
  uint8_t *pixels = size ? (uint8_t *)mem_alloc(size) : nullptr;
  if (pixels) {
    char path[72];
    string_format(path, sizeof path, "@%s", name);
    saved = gl_read_rgb(0, 0, width, height, pixels) && img_write_png_rgb(path, pixels, width, height);
    mem_free(pixels);
  }
  string_format(message, sizeof message, saved ? "Saved \"%s\"" : "Can't save \"%s\"", name);
  console_print(message);
  return saved;
}

// ---------------------------------------------------------------- ground

float track_ground_height_smoothed(const terrain_record *t, float x, float z) {
  if (!t || !t->heights || t->side <= 0 || !(t->spacing > 0) || !std::isfinite(x) || !std::isfinite(z))
    return 0;
  const int32_t N = t->side;
  const double s = t->spacing;
  auto sample = [&](int64_t row, int64_t col) {
    row = row < 0 ? 0 : row > N - 1 ? N - 1 : row;
    col = col < 0 ? 0 : col > N - 1 ? N - 1 : col;
    return (double)t->heights[row * N + col];
  };
  // Bound the walk: a point far off the grid needs no more than the edge.
  auto first = [&](double v) { return (int64_t)std::fmax(std::floor((v - 10) / s), -2.0 - N); };
  auto last = [&](double v) { return (int64_t)std::fmin(std::ceil((v + 10) / s), 2.0 * N + 2); };
  int64_t c0 = first(x), c1 = last(x), r0 = first(z), r1 = last(z);
  double sum = 0, weights = 0, reach = s + 10;
  for (int64_t row = r0; row <= r1; row++)
    for (int64_t col = c0; col <= c1; col++) {
      double dx = col * s - x, dz = row * s - z, r2 = dx * dx + dz * dz;
      double w = r2 < 100 ? 1 : r2 < reach * reach ? (reach - std::sqrt(r2)) / s : 0;
      if (w > 0) {
        sum += w * sample(row, col);
        weights += w;
      }
    }
  if (weights > 0)
    return (float)(sum / weights);
  auto cell = [&](double v) { return (int64_t)std::fmin(std::fmax(std::floor((v - 10) / s), -1.0), (double)N); };
  return (float)sample(cell(z), cell(x));
}
