// Input devices on SDL: game controllers 0 to 3 as XInput pads (XInput's
// button bits, ranges and signs, so bindings carry over from Windows), every
// other joystick as a DirectInput-style device named after its SDL name, and
// the cursor. Listed once at window creation; hot-plugging is not followed.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/velk_input.h"
#include "platform/velk_internal.h"

enum {
  PAD_COUNT = 4,
  PAD_BUTTONS = 16,
  PAD_AXES = 6,
  STICK_MAX_AXES = 100,
  STICK_MAX_BUTTONS = 500,
  DEVICE_NAME_MAX = 63,  // what the binding patterns read back ("%63s")
};

// ---------------------------------------------------------------- devices

void velk_add_device(velk_context *ctx, velk_device *dev) {
  dev->ctx = ctx;
  dev->next = ctx->devices;
  ctx->devices = dev;
}

static int base_taken(velk_context *ctx, uint32_t base) {
  for (velk_device *d = ctx->devices; d; d = d->next)
    if (d->event_base == base)
      return 1;
  return 0;
}

uint32_t velk_device_base(velk_context *ctx, const char *name) {
  // Sums of the signed characters at even and odd places: the same name
  // gives the same base every run, so stored button bindings stay valid.
  uint32_t s0 = 0, s1 = 0;
  for (size_t i = 0; name[i]; i++) {
    uint32_t c = (uint32_t)(int32_t)(signed char)name[i];
    if (i & 1)
      s1 += c;
    else
      s0 += c;
  }
  uint32_t slot = (s1 * 256u + s0) & 0x7FFF;
  // Step past 0 and taken bases, wrapping within bits 16 to 30: bit 31 is
  // the release bit of every event.
  while (slot == 0 || base_taken(ctx, slot << 16))
    slot = (slot + 1) & 0x7FFF;
  return slot << 16;
}

void velk_add_axis_name(velk_context *ctx, const char *name) {
  const char *n = velk_intern(name);
  if (!n)
    return;
  for (int i = 0; i < ctx->axis_count; i++)
    if (ctx->axis_names[i] == n)
      return;
  if (ctx->axis_count == ctx->axis_capacity) {
    int cap = ctx->axis_capacity ? ctx->axis_capacity * 2 : 16;
    const char **grown = (const char **)realloc(ctx->axis_names, (size_t)cap * sizeof *grown);
    if (!grown) {
      velk_log("Out of memory\n");
      return;
    }
    ctx->axis_names = grown;
    ctx->axis_capacity = cap;
  }
  ctx->axis_names[ctx->axis_count++] = n;
}

// Null-terminates the list and shrinks it to its length.
static void finish_axis_names(velk_context *ctx) {
  size_t len = (size_t)ctx->axis_count + 1;
  const char **list = (const char **)realloc(ctx->axis_names, len * sizeof *list);
  if (!list) {
    velk_log("Out of memory\n");
    free(ctx->axis_names);
    ctx->axis_names = nullptr;
    ctx->axis_count = ctx->axis_capacity = 0;
    return;
  }
  list[ctx->axis_count] = nullptr;
  ctx->axis_names = list;
  ctx->axis_capacity = (int)len;
}

void velk_close_devices(velk_context *ctx) {
  velk_device *d = ctx->devices;
  ctx->devices = nullptr;
  while (d) {
    velk_device *next = d->next;
    if (d->open_count > 0) {
      d->open_count = 0;
      d->close_axes(d);
    }
    d->destroy(d);
    d = next;
  }
  if (ctx->joysticks_started) {
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    ctx->joysticks_started = 0;
  }
}

static int op_one(velk_device *) { return 1; }
static void op_nothing(velk_device *) {}

static void post_button(velk_device *dev, int button, int pressed) {
  velk_event_post_now(dev->ctx, dev->event_base | (uint32_t)button, pressed);
}

// ---------------------------------------------------------------- XInput pads

struct pad_device {
  velk_device dev;
  SDL_GameController *controller;
  int pad_index;
  uint16_t last_buttons;
  int32_t axes[PAD_AXES];
};

// XInput's button word, bit by bit (bits 10 and 11 are unused there).
static const struct {
  SDL_GameControllerButton button;
  int bit;
} pad_bits[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 0},        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 2},      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 3},
    {SDL_CONTROLLER_BUTTON_START, 4},          {SDL_CONTROLLER_BUTTON_BACK, 5},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 6},      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 7},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 8},   {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 9},
    {SDL_CONTROLLER_BUTTON_A, 12},             {SDL_CONTROLLER_BUTTON_B, 13},
    {SDL_CONTROLLER_BUTTON_X, 14},             {SDL_CONTROLLER_BUTTON_Y, 15},
};

// SDL's sticks point down for positive y, XInput's up; -(-32768) does not
// fit, so full up reads 32767.
static int32_t pad_stick_y(int v) { return -v > 32767 ? 32767 : -v; }

// SDL's triggers run 0 to 32767; XInput gives a byte t, reported as
// t x 128 + t / 2 so that 255 reads 32767.
static int32_t pad_trigger(int v) {
  int t = (v * 255 + 16383) / 32767;
  t = t < 0 ? 0 : t > 255 ? 255 : t;
  return t * 128 + t / 2;
}

// Reads the pad's state and posts an event for every button bit that
// changed since the last read. A pad gone away reads all zero.
static void pad_read(pad_device *p) {
  SDL_GameControllerUpdate();
  SDL_GameController *c = p->controller;
  uint16_t word = 0;
  memset(p->axes, 0, sizeof p->axes);
  if (c && SDL_GameControllerGetAttached(c)) {
    for (const auto &b : pad_bits)
      if (SDL_GameControllerGetButton(c, b.button))
        word |= (uint16_t)(1u << b.bit);
    p->axes[0] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    p->axes[1] = pad_stick_y(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    p->axes[2] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    p->axes[3] = pad_stick_y(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    p->axes[4] = pad_trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    p->axes[5] = pad_trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  }
  uint16_t changed = word ^ p->last_buttons;
  p->last_buttons = word;
  for (int bit = 0; bit < PAD_BUTTONS; bit++)
    if (changed & (1u << bit))
      post_button(&p->dev, bit, (word >> bit) & 1);
}

static int32_t pad_read_axis(velk_device *dev, int axis) {
  pad_device *p = (pad_device *)dev;
  pad_read(p);
  return axis >= 0 && axis < PAD_AXES ? p->axes[axis] : 0;
}

static void pad_poll(velk_device *dev) { pad_read((pad_device *)dev); }

static void pad_destroy(velk_device *dev) {
  pad_device *p = (pad_device *)dev;
  if (p->controller)
    SDL_GameControllerClose(p->controller);
  free(p);
}

static void pad_add(velk_context *ctx, int pad_index, int device_index) {
  SDL_GameController *c = SDL_GameControllerOpen(device_index);
  if (!c)
    return;  // as XInput reports a pad it cannot read: not connected
  char name[32];
  snprintf(name, sizeof name, "XInputGamepad%d", pad_index);
  pad_device *p = (pad_device *)calloc(1, sizeof *p);
  const char *interned = velk_intern(name);
  if (!p || !interned) {
    velk_log("Out of memory\n");
    free(p);
    SDL_GameControllerClose(c);
    return;
  }
  velk_log("%s found\n", name);
  p->controller = c;
  p->pad_index = pad_index;
  velk_device *d = &p->dev;
  d->name = interned;
  d->button_count = PAD_BUTTONS;
  d->axis_count = PAD_AXES;
  d->bind_buttons = op_one;
  d->open_axes = op_one;
  d->close_axes = op_nothing;
  d->read_axis = pad_read_axis;
  d->poll = pad_poll;
  d->destroy = pad_destroy;
  d->event_base = velk_device_base(ctx, name);
  for (int a = 0; a < PAD_AXES; a++) {
    char axis[48];
    snprintf(axis, sizeof axis, "%s axis %d", name, a);
    velk_add_axis_name(ctx, axis);
  }
  velk_add_device(ctx, d);
}

// The game controllers in SDL's device order; the first four are the pads.
static int pad_index_of(int device_index) {
  int pad = 0;
  for (int i = 0; i < device_index; i++)
    pad += SDL_IsGameController(i) ? 1 : 0;
  return SDL_IsGameController(device_index) && pad < PAD_COUNT ? pad : -1;
}

static void xinput_roll_call(velk_context *ctx) {
  if (!velk_option_bool("xinput", 1)) {
    velk_log("XInput disabled\n");
    return;
  }
  velk_log("XInput roll call...\n");
  int n = ctx->joysticks_started ? SDL_NumJoysticks() : 0;
  for (int i = 0; i < n; i++) {
    int pad = pad_index_of(i);
    if (pad >= 0)
      pad_add(ctx, pad, i);
  }
  velk_log("End of XInput roll call\n");
}

// ---------------------------------------------------------------- other joysticks

// The DirectInput-style device. SDL keeps each joystick's state, so every
// device runs in polled-state mode: no buffered entries and so no time-stamp
// adjustment.
struct stick_device {
  velk_device dev;
  SDL_Joystick *joystick;
  int32_t *axes;
  uint8_t *buttons;
  int32_t stamp_adjust;
  char name[DEVICE_NAME_MAX + 1];
};

static void stick_read(stick_device *s) {
  SDL_JoystickUpdate();
  for (int a = 0; a < s->dev.axis_count; a++) {
    int v = SDL_JoystickGetAxis(s->joystick, a);
    s->axes[a] = v < -32767 ? -32767 : v;  // the range set is -32767 to 32767
  }
  for (int b = 0; b < s->dev.button_count; b++) {
    uint8_t v = SDL_JoystickGetButton(s->joystick, b);
    if (v != s->buttons[b]) {
      s->buttons[b] = v;
      post_button(&s->dev, b, v != 0);
    }
  }
}

static int32_t stick_read_axis(velk_device *dev, int axis) {
  stick_device *s = (stick_device *)dev;
  stick_read(s);
  return axis >= 0 && axis < dev->axis_count ? s->axes[axis] : 0;
}

static void stick_poll(velk_device *dev) { stick_read((stick_device *)dev); }

static void stick_free(stick_device *s) {
  free(s->axes);
  free(s->buttons);
  if (s->joystick)
    SDL_JoystickClose(s->joystick);
  free(s);
}

static void stick_destroy(velk_device *dev) {
  stick_device *s = (stick_device *)dev;
  velk_log("Killing %s\n", dev->name);
  if (s->stamp_adjust > 0)
    velk_log("Timestamp adjustment was %d\n", (int)s->stamp_adjust);
  stick_free(s);
}

static int name_taken(velk_context *ctx, const char *name) {
  for (velk_device *d = ctx->devices; d; d = d->next)
    if (!strcmp(d->name, name))
      return 1;
  return 0;
}

// The SDL name without blanks and dots (so "Name button N" and "Name.key[N]"
// read back), cut to what those patterns read, "#2", "#3", ... for repeats.
static void stick_name(velk_context *ctx, const char *sdl_name, char out[DEVICE_NAME_MAX + 1]) {
  char bare[DEVICE_NAME_MAX + 1];
  size_t n = 0;
  for (const char *p = sdl_name; *p && n < DEVICE_NAME_MAX; p++)
    if (*p != '.' && *p != ' ' && !(*p >= '\t' && *p <= '\r'))
      bare[n++] = *p;
  bare[n] = 0;
  if (!n)
    snprintf(bare, sizeof bare, "Joystick");
  snprintf(out, DEVICE_NAME_MAX + 1, "%s", bare);
  for (int k = 2; name_taken(ctx, out); k++) {
    char suffix[16];
    int sl = snprintf(suffix, sizeof suffix, "#%d", k);
    snprintf(out, DEVICE_NAME_MAX + 1, "%.*s%s", DEVICE_NAME_MAX - sl, bare, suffix);
  }
}

static void stick_add(velk_context *ctx, int index, int is_pad) {
  const char *sdl_name = SDL_JoystickNameForIndex(index);
  if (!sdl_name)
    sdl_name = "Joystick";
  char guid[64];
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
  velk_log("%s (%s)\n", sdl_name, guid);
  if (is_pad) {
    velk_log("Ignoring XInput device\n");
    return;
  }
  stick_device *s = (stick_device *)calloc(1, sizeof *s);
  if (!s) {
    velk_log("Out of memory\n");
    return;
  }
  stick_name(ctx, sdl_name, s->name);
  velk_device *d = &s->dev;
  d->name = s->name;
  d->bind_buttons = op_one;
  d->open_axes = op_one;
  d->close_axes = op_nothing;
  d->read_axis = stick_read_axis;
  d->poll = stick_poll;
  d->destroy = stick_destroy;
  s->joystick = SDL_JoystickOpen(index);
  if (!s->joystick) {
    velk_log("Can't create \"%s\"\n", sdl_name);
    free(s);
    return;
  }
  int axes = SDL_JoystickNumAxes(s->joystick), buttons = SDL_JoystickNumButtons(s->joystick);
  if (axes < 0 || buttons < 0 || (!axes && !buttons)) {
    velk_log(axes < 0 || buttons < 0 ? "Can't get device caps\n" : "Ignoring Dunsel device\n");
    stick_free(s);
    return;
  }
  velk_log("%d axes, %d keys\n", axes, buttons);
  if (axes > STICK_MAX_AXES) {
    velk_log("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"Axis %d\"\n", STICK_MAX_AXES);
    axes = STICK_MAX_AXES;
  }
  if (buttons > STICK_MAX_BUTTONS) {
    velk_log("Wow! This thing has a lot of buttons!\nThe first ignored button is called \"Button %d\"\n",
             STICK_MAX_BUTTONS);
    buttons = STICK_MAX_BUTTONS;
  }
  for (int a = 0; a < axes; a++)
    velk_log("axis %d is %s\n", a, "absolute");
  d->axis_count = axes;
  d->button_count = buttons;
  s->axes = (int32_t *)calloc((size_t)axes + 1, sizeof *s->axes);
  s->buttons = (uint8_t *)calloc((size_t)buttons + 1, 1);
  if (!s->axes || !s->buttons) {
    velk_log("Out of memory\n");
    stick_free(s);
    return;
  }
  for (int a = 0; a < axes; a++) {
    char axis[256];
    snprintf(axis, sizeof axis, "%.200s axis %d", s->name, a);
    velk_log("Adding axis \"%s\"\n", axis);
    velk_add_axis_name(ctx, axis);
  }
  d->event_base = velk_device_base(ctx, s->name);
  velk_add_device(ctx, d);
}

static void dinput_roll_call(velk_context *ctx) {
  static const char *const aliases[][2] = {
      {"mouse-x", "Mouse.axis[0]"},         {"mouse-y", "Mouse.axis[1]"},
      {"mouse-left", "Mouse.key[0]"},       {"mouse-right", "Mouse.key[1]"},
      {"mouse-middle", "Mouse.key[2]"},     {"joystick-a-x", "Joystick1.axis[0]"},
      {"joystick-a-y", "Joystick1.axis[1]"}, {"joystick-a-1", "Joystick1.key[0]"},
      {"joystick-a-2", "Joystick1.key[1]"}, {"joystick-b-x", "Joystick2.axis[0]"},
      {"joystick-b-y", "Joystick2.axis[1]"}, {"joystick-b-1", "Joystick2.key[0]"},
      {"joystick-b-2", "Joystick2.key[1]"},
  };
  if (!velk_option_bool("dinput", 1)) {
    velk_log("DirectInput disabled\n");
    return;
  }
  if (!ctx->joysticks_started)
    return;
  // The pads are listed by the XInput roll call; without it they are
  // ordinary joysticks here.
  int xinput = velk_option_bool("xinput", 1);
  velk_log("DirectInput roll call...\n");
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; i++)
    stick_add(ctx, i, xinput && pad_index_of(i) >= 0);
  velk_log("End of DirectInput roll call\n");
  for (const auto &a : aliases)
    velk_alias(a[0], a[1]);
}

// ---------------------------------------------------------------- cursor

// A position in window points as frame pixels: SDL gives the mouse in
// points, while the frame (the window's client size) is in the drawable's
// pixels, which a high-density display makes the larger.
static int32_t points_to_pixels(int v, int points, int pixels) {
  return points > 0 && pixels > 0 ? (int32_t)((int64_t)v * pixels / points) : v;
}

// Axis 0 x, axis 1 y: the mouse position in the window's client area, in
// the frame's pixels.
static int32_t cursor_read_axis(velk_device *dev, int axis) {
  int x = 0, y = 0, pw = 0, ph = 0, fw = 0, fh = 0;
  SDL_GetMouseState(&x, &y);
  if (dev->ctx->window)
    SDL_GetWindowSize((SDL_Window *)dev->ctx->window, &pw, &ph);
  velk_window_size(dev->ctx, &fw, &fh);
  return axis == 0 ? points_to_pixels(x, pw, fw) : axis == 1 ? points_to_pixels(y, ph, fh) : 0;
}

static void cursor_destroy(velk_device *dev) { free(dev); }

static void cursor_roll_call(velk_context *ctx) {
  velk_device *d = (velk_device *)calloc(1, sizeof *d);
  if (!d) {
    velk_log("Out of memory\n");
    return;
  }
  d->name = "cursor";
  d->axis_count = 2;
  d->bind_buttons = op_one;
  d->open_axes = op_one;
  d->close_axes = op_nothing;
  d->read_axis = cursor_read_axis;
  d->poll = op_nothing;
  d->destroy = cursor_destroy;
  d->event_base = velk_device_base(ctx, d->name);
  velk_add_device(ctx, d);
  velk_alias("cursor-x", "cursor.axis[0]");
  velk_alias("cursor-y", "cursor.axis[1]");
}

// ---------------------------------------------------------------- roll call

void velk_enumerate_devices(velk_context *ctx) {
  // XInput reads a pad whether or not the window has the focus; SDL drops
  // joystick input of an unfocused program unless told otherwise.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0)
    ctx->joysticks_started = 1;
  else
    velk_log("Can't start joystick support: %s\n", SDL_GetError());
  dinput_roll_call(ctx);
  xinput_roll_call(ctx);
  cursor_roll_call(ctx);
  finish_axis_names(ctx);
}
