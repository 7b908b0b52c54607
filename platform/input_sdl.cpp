// Input devices on SDL: game controllers 0 to 3 as XInput pads (XInput's
// button bits, ranges and signs, so bindings carry over from Windows), every
// other joystick as a DirectInput-style device named after its SDL name, the
// mouse as DirectInput's "Mouse" when all devices are listed, and the cursor.
// Listed at window creation; SDL's device events then keep the list current:
// a controller plugged in takes the lowest free pad index, as XInput gives
// it, so a pad pulled out and plugged in again comes back under its index
// and its bindings; a joystick plugged in again takes back its record.
#include <SDL.h>

#include <cstdint>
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
  MOUSE_AXES = 3,        // x, y, wheel
  MOUSE_BUTTONS = 5,     // left, right, middle, the two side buttons
  WHEEL_NOTCH = 120,     // DirectInput's wheel units per notch
  LIST_XINPUT = 1,       // velk_context.device_lists
  LIST_DINPUT = 2,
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

// Null-terminates the list and shrinks it to its length, keeping room for
// the axis names of pads plugged in later: the list never moves once the
// game holds it.
static void finish_axis_names(velk_context *ctx) {
  size_t len = (size_t)ctx->axis_count + 1 + PAD_COUNT * PAD_AXES;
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
  SDL_GameController *controller;  // null while the pad is pulled out
  SDL_JoystickID instance;         // SDL's id of the controller, -1 without one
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

static SDL_JoystickID controller_instance(SDL_GameController *c) {
  return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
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
  p->instance = controller_instance(c);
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
  ctx->device_lists |= LIST_XINPUT;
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
  SDL_Joystick *joystick;    // null while the joystick is pulled out
  SDL_JoystickID instance;   // -1 without one
  SDL_JoystickGUID guid;     // what a joystick plugged in again is known by
  int32_t *axes;
  uint8_t *buttons;
  int32_t stamp_adjust;
  char name[DEVICE_NAME_MAX + 1];
};

static void stick_read(stick_device *s) {
  if (!s->joystick)
    return;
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
  s->instance = SDL_JoystickInstanceID(s->joystick);
  s->guid = SDL_JoystickGetGUID(s->joystick);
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

// ---------------------------------------------------------------- mouse

// DirectInput's system mouse: relative axes x, y and wheel (each the motion
// since it was last read), buttons left, right, middle and the two side
// buttons. SDL hands its motion and buttons over as the event pump takes
// them (velk_device_event), standing for DirectInput's buffered data, so the
// poll has nothing left to do. Like an acquired DirectInput device it takes
// input only while an axis is open or a button bound.
struct mouse_device {
  velk_device dev;
  int32_t axes[MOUSE_AXES];
  uint8_t buttons[MOUSE_BUTTONS];  // DirectInput's bytes: 0x80 down, 0 up
  int acquired;
};

static int mouse_acquire(velk_device *dev) {
  mouse_device *m = (mouse_device *)dev;
  if (!m->acquired) {
    m->acquired = 1;
    memset(m->axes, 0, sizeof m->axes);
  }
  return 1;
}

static void mouse_close_axes(velk_device *dev) {
  if (!dev->polling)  // bound buttons still need it
    ((mouse_device *)dev)->acquired = 0;
}

static int32_t mouse_read_axis(velk_device *dev, int axis) {
  mouse_device *m = (mouse_device *)dev;
  if (axis < 0 || axis >= MOUSE_AXES)
    return 0;
  int32_t v = m->axes[axis];
  m->axes[axis] = 0;
  return v;
}

static void mouse_destroy(velk_device *dev) {
  velk_log("Killing %s\n", dev->name);
  free(dev);
}

static void mouse_add(velk_context *ctx) {
  velk_log("%s (%s)\n", "Mouse", "Mouse");
  mouse_device *m = (mouse_device *)calloc(1, sizeof *m);
  if (!m) {
    velk_log("Out of memory\n");
    return;
  }
  velk_device *d = &m->dev;
  d->name = "Mouse";
  d->axis_count = MOUSE_AXES;
  d->button_count = MOUSE_BUTTONS;
  d->bind_buttons = mouse_acquire;
  d->open_axes = mouse_acquire;
  d->close_axes = mouse_close_axes;
  d->read_axis = mouse_read_axis;
  d->poll = op_nothing;
  d->destroy = mouse_destroy;
  velk_log("%d axes, %d keys\n", MOUSE_AXES, MOUSE_BUTTONS);
  // Relative axes get no names in the axis list and no range.
  for (int a = 0; a < MOUSE_AXES; a++)
    velk_log("axis %d is %s\n", a, "relative");
  d->event_base = velk_device_base(ctx, d->name);
  velk_add_device(ctx, d);
}

// Motion piles up while nothing reads it (a bound button keeps the mouse
// taking input): it stops at the ends of the 32-bit range.
static void mouse_move(int32_t *axis, int64_t by) {
  int64_t v = (int64_t)*axis + by;
  *axis = (int32_t)(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

static mouse_device *mouse_of(velk_context *ctx) {
  for (velk_device *d = ctx->devices; d; d = d->next)
    if (d->destroy == mouse_destroy)
      return (mouse_device *)d;
  return nullptr;
}

static void mouse_event(mouse_device *m, const SDL_Event *e, int32_t s, int32_t u) {
  // SDL's button numbers in DirectInput's order: left, right, middle, X1, X2.
  static const int8_t order[] = {-1, 0, 2, 1, 3, 4};
  if (!m->acquired)
    return;
  switch (e->type) {
  case SDL_MOUSEMOTION:
    mouse_move(&m->axes[0], e->motion.xrel);
    mouse_move(&m->axes[1], e->motion.yrel);
    break;
  case SDL_MOUSEWHEEL: {
    int64_t y = e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -(int64_t)e->wheel.y : e->wheel.y;
    mouse_move(&m->axes[2], y * WHEEL_NOTCH);
    break;
  }
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP: {
    int b = e->button.button < sizeof order ? order[e->button.button] : -1;
    uint8_t v = e->type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
    if (b < 0 || m->buttons[b] == v)
      break;
    m->buttons[b] = v;
    velk_event_post(m->dev.ctx, m->dev.event_base | (uint32_t)b, v != 0, s, u);
    break;
  }
  default:
    break;
  }
}

// ---------------------------------------------------------------- DirectInput roll call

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
  // Game controllers only, or every device: the keyboard arrives as window
  // events either way, so "all" adds the mouse.
  int sticks_only = velk_option_bool("dinputsticksonly", 1);
  // The pads are listed by the XInput roll call; without it they are
  // ordinary joysticks here.
  int xinput = velk_option_bool("xinput", 1);
  ctx->device_lists |= LIST_DINPUT;
  velk_log("DirectInput roll call...\n");
  if (!sticks_only)
    mouse_add(ctx);
  int n = ctx->joysticks_started ? SDL_NumJoysticks() : 0;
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

// ---------------------------------------------------------------- plugging in and out

static int instance_listed(velk_context *ctx, SDL_JoystickID id) {
  for (velk_device *d = ctx->devices; d; d = d->next) {
    if (d->destroy == pad_destroy && ((pad_device *)d)->instance == id)
      return 1;
    if (d->destroy == stick_destroy && ((stick_device *)d)->instance == id)
      return 1;
  }
  return 0;
}

static pad_device *pad_at(velk_context *ctx, int pad_index) {
  for (velk_device *d = ctx->devices; d; d = d->next)
    if (d->destroy == pad_destroy && ((pad_device *)d)->pad_index == pad_index)
      return (pad_device *)d;
  return nullptr;
}

// A controller plugged in takes the lowest pad index without a controller,
// as XInput hands them out: back into that index's record (so its event
// base, and with it every binding, holds) or, for an index never seen, a
// new pad with its axis names in the room the axis list kept for them.
static void pad_plugged(velk_context *ctx, int device_index) {
  for (int k = 0; k < PAD_COUNT; k++) {
    pad_device *p = pad_at(ctx, k);
    if (p && p->controller)
      continue;
    if (!p) {
      if (!ctx->axis_names || ctx->axis_count + PAD_AXES >= ctx->axis_capacity) {
        velk_log("Out of memory\n");
        return;
      }
      pad_add(ctx, k, device_index);
      ctx->axis_names[ctx->axis_count] = nullptr;
      return;
    }
    p->controller = SDL_GameControllerOpen(device_index);
    if (!p->controller)
      return;
    p->instance = controller_instance(p->controller);
    velk_log("%s found\n", p->dev.name);
    return;
  }
}

// A joystick plugged in again takes back the record of the earliest listed
// joystick of its kind that lost its own; a new kind is not listed.
static void stick_plugged(velk_context *ctx, int device_index) {
  SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(device_index);
  stick_device *found = nullptr;
  for (velk_device *d = ctx->devices; d; d = d->next) {  // newest first
    stick_device *s = (stick_device *)d;
    if (d->destroy == stick_destroy && !s->joystick && !memcmp(&s->guid, &guid, sizeof guid))
      found = s;
  }
  if (!found || !(found->joystick = SDL_JoystickOpen(device_index)))
    return;
  found->instance = SDL_JoystickInstanceID(found->joystick);
  velk_log("%s found\n", found->dev.name);
}

// Every joystick SDL has that no device holds: an event's own device index
// may be stale by the time the event is read.
static void devices_plugged(velk_context *ctx) {
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; i++) {
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (id < 0 || instance_listed(ctx, id))
      continue;
    if ((ctx->device_lists & LIST_XINPUT) && SDL_IsGameController(i))
      pad_plugged(ctx, i);
    else if (ctx->device_lists & LIST_DINPUT)
      stick_plugged(ctx, i);
  }
}

// A pad pulled out reads all zero from then on, as a failed XInput read
// does, so its next read releases what was held. A joystick's held buttons
// are released at once and its axes centred: nothing holds the throttle of a
// joystick that is gone.
static void device_removed(velk_context *ctx, SDL_JoystickID id, int32_t s, int32_t u) {
  for (velk_device *d = ctx->devices; d; d = d->next) {
    if (d->destroy == pad_destroy && ((pad_device *)d)->instance == id) {
      pad_device *p = (pad_device *)d;
      SDL_GameControllerClose(p->controller);
      p->controller = nullptr;
      p->instance = -1;
      velk_log("%s lost\n", d->name);
      return;
    }
    if (d->destroy == stick_destroy && ((stick_device *)d)->instance == id) {
      stick_device *st = (stick_device *)d;
      SDL_JoystickClose(st->joystick);
      st->joystick = nullptr;
      st->instance = -1;
      memset(st->axes, 0, (size_t)d->axis_count * sizeof *st->axes);
      for (int b = 0; b < d->button_count; b++)
        if (st->buttons[b]) {
          st->buttons[b] = 0;
          velk_event_post(ctx, d->event_base | (uint32_t)b, 0, s, u);
        }
      velk_log("%s lost\n", d->name);
      return;
    }
  }
}

void velk_device_event(velk_context *ctx, const SDL_Event *e, int32_t seconds, int32_t microseconds) {
  switch (e->type) {
  case SDL_JOYDEVICEADDED:
    if (ctx->joysticks_started)
      devices_plugged(ctx);
    break;
  case SDL_JOYDEVICEREMOVED:
    device_removed(ctx, e->jdevice.which, seconds, microseconds);
    break;
  case SDL_MOUSEMOTION:
  case SDL_MOUSEWHEEL:
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP:
    if (mouse_device *m = mouse_of(ctx))
      mouse_event(m, e, seconds, microseconds);
    break;
  default:
    break;
  }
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
