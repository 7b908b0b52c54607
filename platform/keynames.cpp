// Key, button and axis names: the lookups between the names that bindings
// and settings store and the event codes of the ring, and the axis handles.
#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/velk_input.h"
#include "platform/velk_input_map.h"
#include "platform/velk_internal.h"

struct key_row {
  const char *name;
  uint32_t code;  // an event code for the special rows, a scan code elsewhere
};

static const key_row special_names[] = {
    {"Close", VELK_CLOSE},
    {"Mouse Left", VELK_MOUSE_LEFT},
    {"Mouse Middle", VELK_MOUSE_MIDDLE},
    {"Mouse Right", VELK_MOUSE_RIGHT},
};

// Names every build knows, whatever the system calls its keys. "Space" and
// " " share 0x39; for a code the first row wins. M is 0x32 and N 0x31 on a
// PC keyboard; a table with the two swapped would bind the wrong key
// wherever the layout gives no names.
static const key_row builtin_names[] = {
    {"Esc", 0x01},         {"0", 0x0B},           {"1", 0x02},          {"2", 0x03},
    {"3", 0x04},           {"4", 0x05},           {"5", 0x06},          {"6", 0x07},
    {"7", 0x08},           {"8", 0x09},           {"9", 0x0A},          {"A", 0x1E},
    {"B", 0x30},           {"C", 0x2E},           {"D", 0x20},          {"E", 0x12},
    {"F", 0x21},           {"G", 0x22},           {"H", 0x23},          {"I", 0x17},
    {"J", 0x24},           {"K", 0x25},           {"L", 0x26},          {"M", 0x32},
    {"N", 0x31},           {"O", 0x18},           {"P", 0x19},          {"Q", 0x10},
    {"R", 0x13},           {"S", 0x1F},           {"T", 0x14},          {"U", 0x16},
    {"V", 0x2F},           {"W", 0x11},           {"X", 0x2D},          {"Y", 0x15},
    {"Z", 0x2C},           {"-", 0x0C},           {"=", 0x0D},          {"[", 0x1A},
    {"]", 0x1B},           {";", 0x27},           {"'", 0x28},          {"`", 0x29},
    {"\\", 0x2B},          {",", 0x33},           {".", 0x34},          {"/", 0x35},
    {"Backspace", 0x0E},   {"Tab", 0x0F},         {"Enter", 0x1C},      {"Left Ctrl", 0x1D},
    {"Left Shift", 0x2A},  {"Right Shift", 0x36}, {"Space", 0x39},      {" ", 0x39},
    {"Caps Lock", 0x3A},   {"Right Ctrl", 0x11D}, {"Insert", 0x152},    {"Delete", 0x153},
    {"Home", 0x147},       {"End", 0x14F},        {"Page Up", 0x149},   {"Page Down", 0x151},
    {"Up", 0x148},         {"Down", 0x150},       {"Left", 0x14B},      {"Right", 0x14D},
    {"F1", 0x3B},          {"F2", 0x3C},          {"F3", 0x3D},         {"F4", 0x3E},
    {"F5", 0x3F},          {"F6", 0x40},          {"F7", 0x41},         {"F8", 0x42},
    {"F9", 0x43},          {"F10", 0x44},         {"F11", 0x57},        {"F12", 0x58},
    {"Pause", 0x45},       {"Num Lock", 0x145},   {"Keypad /", 0x135},  {"Keypad *", 0x37},
    {"Keypad -", 0x4A},    {"Keypad 7", 0x47},    {"Keypad 8", 0x48},   {"Keypad 9", 0x49},
    {"Keypad +", 0x4E},    {"Keypad 4", 0x4B},    {"Keypad 5", 0x4C},   {"Keypad 6", 0x4D},
    {"Keypad 1", 0x4F},    {"Keypad 2", 0x50},    {"Keypad 3", 0x51},   {"Keypad Enter", 0x11C},
    {"Keypad 0", 0x52},    {"Keypad .", 0x53},
};

// The "system" names: what an English Windows keyboard calls each key that
// is not a character key. Settings written on one system must bind the same
// keys on another, so these are fixed here rather than taken from SDL,
// whose names differ ("Escape", "Return", "PageUp").
static const key_row fixed_system_names[] = {
    {"Esc", 0x01},          {"Backspace", 0x0E},   {"Tab", 0x0F},           {"Enter", 0x1C},
    {"Ctrl", 0x1D},         {"Shift", 0x2A},       {"Right Shift", 0x36},   {"Num *", 0x37},
    {"Alt", 0x38},          {"Space", 0x39},       {"Caps Lock", 0x3A},     {"F1", 0x3B},
    {"F2", 0x3C},           {"F3", 0x3D},          {"F4", 0x3E},            {"F5", 0x3F},
    {"F6", 0x40},           {"F7", 0x41},          {"F8", 0x42},            {"F9", 0x43},
    {"F10", 0x44},          {"Pause", 0x45},       {"Scroll Lock", 0x46},   {"Num 7", 0x47},
    {"Num 8", 0x48},        {"Num 9", 0x49},       {"Num -", 0x4A},         {"Num 4", 0x4B},
    {"Num 5", 0x4C},        {"Num 6", 0x4D},       {"Num +", 0x4E},         {"Num 1", 0x4F},
    {"Num 2", 0x50},        {"Num 3", 0x51},       {"Num 0", 0x52},         {"Num Del", 0x53},
    {"Sys Req", 0x54},      {"F11", 0x57},         {"F12", 0x58},           {"F13", 0x64},
    {"F14", 0x65},          {"F15", 0x66},         {"F16", 0x67},           {"F17", 0x68},
    {"F18", 0x69},          {"F19", 0x6A},         {"F20", 0x6B},           {"F21", 0x6C},
    {"F22", 0x6D},          {"F23", 0x6E},         {"F24", 0x76},           {"Num Enter", 0x11C},
    {"Right Ctrl", 0x11D},  {"Num /", 0x135},      {"Prnt Scrn", 0x137},    {"Right Alt", 0x138},
    {"Num Lock", 0x145},    {"Home", 0x147},       {"Up", 0x148},           {"Page Up", 0x149},
    {"Left", 0x14B},        {"Right", 0x14D},      {"End", 0x14F},          {"Down", 0x150},
    {"Page Down", 0x151},   {"Insert", 0x152},     {"Delete", 0x153},       {"Left Windows", 0x15B},
    {"Right Windows", 0x15C}, {"Application", 0x15D},
};

enum { SCAN_CODES = 512 };

// Entry i names scan code i ("" for none). The fixed names go in on first
// use; the character keys follow the keyboard layout, which SDL knows only
// once video is up, so they are filled at the first use after that.
static const char *system_names[SCAN_CODES];
static int fixed_names_done, layout_names_done;

// UTF-8 of the character a key types, upper-cased as a key cap shows it;
// empty for keys that type nothing printable.
static void layout_key_name(int scan, char out[8]) {
  out[0] = 0;
  int sdl = velk_sdl_from_set1(scan);
  if (!sdl)
    return;
  SDL_Keycode k = SDL_GetKeyFromScancode((SDL_Scancode)sdl);
  if (k <= 0x20 || k == 0x7F || (k & SDLK_SCANCODE_MASK) || k > 0x10FFFF)
    return;
  uint32_t c = (uint32_t)k;
  if (c >= 'a' && c <= 'z')
    c -= 0x20;
  else if (c >= 0xE0 && c <= 0xFE && c != 0xF7)  // Latin-1 small letters
    c -= 0x20;
  char *p = out;
  if (c < 0x80) {
    *p++ = (char)c;
  } else if (c < 0x800) {
    *p++ = (char)(0xC0 | (c >> 6));
    *p++ = (char)(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *p++ = (char)(0xE0 | (c >> 12));
    *p++ = (char)(0x80 | ((c >> 6) & 0x3F));
    *p++ = (char)(0x80 | (c & 0x3F));
  } else {
    *p++ = (char)(0xF0 | (c >> 18));
    *p++ = (char)(0x80 | ((c >> 12) & 0x3F));
    *p++ = (char)(0x80 | ((c >> 6) & 0x3F));
    *p++ = (char)(0x80 | (c & 0x3F));
  }
  *p = 0;
}

static int is_fixed_name(int scan) {
  for (const key_row &r : fixed_system_names)
    if ((int)r.code == scan)
      return 1;
  return 0;
}

static void key_names_init() {
  if (!fixed_names_done) {
    for (const char *&n : system_names)
      n = "";
    for (const key_row &r : fixed_system_names) {
      const char *n = velk_intern(r.name);
      system_names[r.code] = n ? n : "";
    }
    fixed_names_done = 1;
  }
  if (layout_names_done || !SDL_WasInit(SDL_INIT_VIDEO))
    return;
  for (int i = 0; i < SCAN_CODES; i++) {
    if (is_fixed_name(i))
      continue;
    char name[8];
    layout_key_name(i, name);
    const char *n = name[0] ? velk_intern(name) : nullptr;
    system_names[i] = n ? n : "";
  }
  layout_names_done = 1;
}

// White space and '_' read as one blank; ASCII letters without case (no
// locale: settings files must compare the same everywhere).
static int loose_char(unsigned char c) {
  if (c == '_' || c == ' ' || (c >= '\t' && c <= '\r'))
    return ' ';
  if (c >= 'A' && c <= 'Z')
    return c + 0x20;
  return c;
}

int velk_name_compare(const char *a, const char *b) {
  for (;; a++, b++) {
    int ca = loose_char((unsigned char)*a), cb = loose_char((unsigned char)*b);
    if (ca != cb)
      return ca - cb;
    if (!ca)
      return 0;
  }
}

static int names_equal(const char *a, const char *b, int loose) {
  return loose ? !velk_name_compare(a, b) : !strcmp(a, b);
}

static int match_tables(const char *name, int loose, uint32_t *code) {
  for (const key_row &r : special_names)
    if (names_equal(r.name, name, loose)) {
      *code = r.code;
      return 1;
    }
  // An empty system name means the key has none: it must not match an
  // empty binding.
  for (int i = 0; i < SCAN_CODES; i++)
    if (system_names[i][0] && names_equal(system_names[i], name, loose)) {
      *code = VELK_KEY_BASE + (uint32_t)i;
      return 1;
    }
  for (const key_row &r : builtin_names)
    if (names_equal(r.name, name, loose)) {
      *code = VELK_KEY_BASE + r.code;
      return 1;
    }
  return 0;
}

// "0x" and hexadecimal digits only, up to 0x1FF; anything else refuses.
static int hex_scan_code(const char *name, uint32_t *scan) {
  if (name[0] != '0' || name[1] != 'x' || !isxdigit((unsigned char)name[2]))
    return 0;
  uint32_t v = 0;
  for (const char *p = name + 2; *p; p++) {
    if (!isxdigit((unsigned char)*p))
      return 0;
    int d = isdigit((unsigned char)*p) ? *p - '0' : (tolower((unsigned char)*p) - 'a' + 10);
    v = v * 16 + (uint32_t)d;
    if (v > 0x1FF)
      return 0;
  }
  *scan = v;
  return 1;
}

int velk_key_code(uint32_t *code, const char *name) {
  if (!name)
    return 0;
  key_names_init();
  if (match_tables(name, 0, code) || match_tables(name, 1, code))
    return 1;
  uint32_t scan;
  if (!hex_scan_code(name, &scan))
    return 0;
  *code = VELK_KEY_BASE + scan;
  return 1;
}

static velk_device *find_device(velk_context *ctx, const char *name) {
  if (!ctx)
    return nullptr;
  for (velk_device *d = ctx->devices; d; d = d->next)
    if (d->name && !strcmp(d->name, name))
      return d;
  return nullptr;
}

// Reads "Device<dot>item[N]" or "Device item N" (the two patterns given with
// a %n at the end) into a device name of at most 63 characters and N. The
// whole text must be read, so "Pad.key[1234]" is not button 123.
static int parse_device_item(const char *name, const char *dotted, const char *spaced, char device[64], int *index) {
  const char *forms[2] = {dotted, spaced};
  for (const char *form : forms) {
    int end = -1;
    if (sscanf(name, form, device, index, &end) == 2 && end >= 0) {
      const char *rest = name + end;
      while (isspace((unsigned char)*rest))
        rest++;
      if (!*rest)
        return 1;
    }
  }
  return 0;
}

int velk_bind_device_button(velk_context *ctx, uint32_t *code, const char *name) {
  char device[64];
  int index;
  if (!name || !parse_device_item(name, "%63[^.].key[%9d]%n", "%63s button %9d%n", device, &index))
    return 0;
  if (index < 0 || index > 255)
    return 0;
  velk_device *d = find_device(ctx, device);
  if (!d || index >= d->button_count)
    return 0;
  d->polling = d->bind_buttons(d);
  *code = d->event_base | (uint32_t)index;
  return 1;
}

int velk_bind_key(velk_context *ctx, uint32_t *code, const char *name) {
  if (!name)
    return 0;
  name = velk_resolve_alias(name);
  return velk_key_code(code, name) || velk_bind_device_button(ctx, code, name);
}

const char *velk_key_name(velk_context *ctx, uint32_t code) {
  code &= ~VELK_RELEASE_BIT;
  key_names_init();
  for (const key_row &r : special_names)
    if (r.code == code)
      return velk_intern(r.name);
  if (code >= VELK_KEY_BASE && code < VELK_KEY_BASE + SCAN_CODES) {
    uint32_t scan = code - VELK_KEY_BASE;
    if (system_names[scan][0])
      return system_names[scan];
    for (const key_row &r : builtin_names)
      if (r.code == scan)
        return velk_intern(r.name);
    char hex[16];
    snprintf(hex, sizeof hex, "0x%x", (unsigned)scan);
    return velk_intern(hex);
  }
  // Device buttons are base | 0 to 255; a code past the device's buttons
  // names nothing, as that name would not bind again.
  uint32_t base = code & 0xFFFF0000u;
  if (!ctx || !base || (code & 0xFF00))
    return nullptr;
  for (velk_device *d = ctx->devices; d; d = d->next)
    if (d->event_base == base) {
      if ((int)(code & 0xFF) >= d->button_count)
        return nullptr;
      char text[1024];
      snprintf(text, sizeof text, "%.1000s button %d", d->name, (int)(code & 0xFF));
      return velk_intern(text);
    }
  return nullptr;
}

velk_axis_handle *velk_open_axis(velk_context *ctx, const char *name) {
  char device[64];
  int index;
  if (!name)
    return nullptr;
  name = velk_resolve_alias(name);
  if (!parse_device_item(name, "%63[^.].axis[%9d]%n", "%63s axis %9d%n", device, &index) || index < 0)
    return nullptr;
  velk_device *d = find_device(ctx, device);
  if (!d || index >= d->axis_count)
    return nullptr;
  velk_axis_handle *h = (velk_axis_handle *)malloc(sizeof *h);
  if (!h)
    return nullptr;
  if (d->open_count == 0 && !d->open_axes(d)) {
    free(h);
    return nullptr;
  }
  d->open_count++;
  h->device = d;
  h->axis = index;
  return h;
}

int32_t velk_read_axis(velk_axis_handle *h) {
  if (!h)
    return 0;
  return h->device->read_axis(h->device, h->axis);
}

void velk_release_axis(velk_axis_handle *h) {
  if (!h)
    return;
  velk_device *d = h->device;
  if (--d->open_count <= 0) {
    d->close_axes(d);
    d->open_count = 0;
  }
  free(h);
}
