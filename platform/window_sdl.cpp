// The game window on SDL2: display modes, full-screen switching, the event
// pump that turns SDL events into velk events, and message boxes.
//
// SDL wants its window and events on the main thread, so the "threaded"
// option is read and logged but no window-message thread is started; every
// event read pumps the system's events on the reading thread instead.
#include "platform/velk_input_map.h"
#include "platform/velk_internal.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static int video_started;
static int options_read;
static int threaded_option;
static velk_display_mode *mode_list;
// SDL stamps events in its own 32-bit ticks, which run on another kernel
// clock than the platform clock (one is slewed by time synchronisation, the
// other not) and wrap after 49 days. Each pump pairs the two clocks afresh
// and stamps an event by its age in ticks, so stamps neither drift away
// from the platform clock over a long session nor jump at the wrap.
static int64_t pump_ms;
static Uint32 pump_ticks;

void velk_error_sdl(const char *what) {
  char text[768];
  snprintf(text, sizeof text, "%.*s: %s", (int)strcspn(what, "\n"), what, SDL_GetError());
  velk_error(text);
}

int velk_video_start() {
  if (video_started)
    return 1;
  // A minimised full-screen game gives the desktop back, as players expect.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    velk_error_sdl("Can't start video");
    return 0;
  }
  video_started = 1;
  return 1;
}

static int usable_depth(int d) { return d == 8 || d == 15 || d == 16 || d == 24 || d == 32; }

// The depth SDL reports for a mode's pixel format, as the game counts it
// (32 for the XRGB formats, whose bits per pixel SDL gives as 24).
static int mode_depth(const SDL_DisplayMode &m) {
  int bpp = SDL_BYTESPERPIXEL(m.format) * 8;
  int bits = SDL_BITSPERPIXEL(m.format);
  if (bpp == 32 && bits == 24)
    return 32;
  return bits;
}

static int registry_mode(int *w, int *h) {
  SDL_DisplayMode m;
  if (!velk_video_start() || SDL_GetDesktopDisplayMode(0, &m) != 0) {
    *w = 640;
    *h = 480;
    return 0;
  }
  *w = m.w;
  *h = m.h;
  return 1;
}

static velk_display_mode *build_mode_list() {
  if (!velk_video_start())
    return nullptr;
  int count = SDL_GetNumDisplayModes(0);
  if (count < 0)
    count = 0;
  velk_display_mode *list = (velk_display_mode *)calloc((size_t)count + 2, sizeof *list);
  if (!list)
    return nullptr;
  int n = 0;
  SDL_DisplayMode m;
  if (SDL_GetDesktopDisplayMode(0, &m) == 0) {
    int d = mode_depth(m);
    if (usable_depth(d)) {
      list[n++] = {m.w, m.h, d};
      velk_log("Registry mode is %dx%dx%d@%dhz\n", m.w, m.h, d, m.refresh_rate);
    } else {
      velk_log("Registry mode is %dx%dx%d@%dhz (ignored)\n", m.w, m.h, d, m.refresh_rate);
    }
  }
  for (int i = 0; i < count; i++) {
    if (SDL_GetDisplayMode(0, i, &m) != 0)
      continue;
    int d = mode_depth(m);
    if (d > 32 || !usable_depth(d)) {
      velk_log("Found mode %dx%dx%d@%dhz (ignored)\n", m.w, m.h, d, m.refresh_rate);
      continue;
    }
    list[n] = {m.w, m.h, d};
    if (velk_mode_listed(list, n))
      continue;  // differs only in refresh rate: silently once
    n++;
    velk_log("Found mode %dx%dx%d@%dhz\n", m.w, m.h, d, m.refresh_rate);
  }
  list[n] = {0, 0, 0};
  return list;
}

const velk_display_mode *velk_display_modes() {
  if (!mode_list)
    mode_list = build_mode_list();
  return mode_list;
}

void velk_choose_mode(const velk_display_mode *modes, int reg_w, int reg_h, int w, int h, int *out_w, int *out_h) {
  *out_w = reg_w;
  *out_h = reg_h;
  if (w == 0 || h == 0 || !modes)
    return;
  int best = -1;
  for (int i = 0; modes[i].width; i++) {
    if (modes[i].width < w || modes[i].height < h)
      continue;
    if (best < 0 || modes[i].width + modes[i].height < modes[best].width + modes[best].height)
      best = i;
  }
  if (best >= 0) {
    *out_w = modes[best].width;
    *out_h = modes[best].height;
  }
}

// Full-screen in the chosen mode: the desktop mode itself becomes SDL's
// borderless desktop full-screen, any other a real mode switch.
static void enter_fullscreen(velk_context *ctx, int w, int h) {
  SDL_Window *win = (SDL_Window *)ctx->window;
  int rw, rh;
  int reg_ok = registry_mode(&rw, &rh);
  velk_choose_mode(velk_display_modes(), rw, rh, w, h, &ctx->mode_width, &ctx->mode_height);
  ctx->flags &= ~VELK_CTX_FULLSCREEN;
  if (reg_ok && ctx->mode_width == rw && ctx->mode_height == rh) {
    SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_DisplayMode want = {0, ctx->mode_width, ctx->mode_height, 0, nullptr};
    SDL_DisplayMode got;
    if (SDL_GetClosestDisplayMode(0, &want, &got))
      SDL_SetWindowDisplayMode(win, &got);
    SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN);
  }
  ctx->flags |= VELK_CTX_FULLSCREEN;
}

static void leave_fullscreen(velk_context *ctx, int w, int h) {
  SDL_Window *win = (SDL_Window *)ctx->window;
  ctx->flags &= ~VELK_CTX_FULLSCREEN;
  if (!(ctx->flags & VELK_CTX_RESIZABLE))
    return;
  SDL_SetWindowFullscreen(win, 0);
  if (w == 0 || h == 0)
    registry_mode(&w, &h);
  SDL_SetWindowSize(win, w, h);
  SDL_SetWindowPosition(win, 0, 0);
  SDL_ShowWindow(win);
}

// Opens the SDL window behind a context; gl says whether it will carry an
// OpenGL context (SDL needs to know before the window exists).
velk_context *velk_window_open(const char *title, int width, int height, int flags, int gl) {
  if (!velk_video_start())
    return nullptr;
  velk_display_modes();
  if (!options_read) {
    options_read = 1;
    velk_option_bool("fullscreen", 0);
    threaded_option = velk_option_bool("threaded", 0);
    velk_log("Options:\n");
    velk_log("%10s [%s]\n", "threaded:", threaded_option ? "on" : "off");
    if (threaded_option)
      velk_log("Window events stay on the main thread here: no message processing thread\n");
  }
  size_t title_len = strlen(title);
  velk_context *ctx = (velk_context *)calloc(1, sizeof(velk_context) + title_len + 1);
  if (!ctx) {
    velk_error("Can't allocate window context");
    return nullptr;
  }
  char *title_copy = (char *)(ctx + 1);
  memcpy(title_copy, title, title_len + 1);
  ctx->title = title_copy;
  ctx->depth = flags & VELK_FLAG_DEPTH_MASK;
  ctx->flags = (flags & VELK_FLAG_SOFTWARE) ? 0 : VELK_CTX_RESIZABLE;
  if (width == 0 || height == 0)
    registry_mode(&width, &height);
  ctx->width = width;
  ctx->height = height;
  ctx->frame_mutex = velk_mutex_create();
  ctx->event_mutex = velk_mutex_create();
  if (!ctx->frame_mutex || !ctx->event_mutex) {
    velk_error("Can't create mutexes");
    velk_close_window(ctx);
    return nullptr;
  }
  velk_log("Creating window\n");
  Uint32 wflags = SDL_WINDOW_HIDDEN | (gl ? SDL_WINDOW_OPENGL : 0) |
                  ((ctx->flags & VELK_CTX_RESIZABLE) ? SDL_WINDOW_RESIZABLE : 0);
  SDL_Window *win = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, wflags);
  if (!win) {
    velk_error_sdl("Can't create window!");
    velk_close_window(ctx);
    return nullptr;
  }
  ctx->window = win;
  ctx->window_id = SDL_GetWindowID(win);
  if (flags & VELK_FLAG_FULLSCREEN)
    enter_fullscreen(ctx, width, height);
  SDL_ShowWindow(win);
  SDL_RaiseWindow(win);
  velk_enumerate_devices(ctx);
  velk_alias("cursor-left", "Mouse Left");
  velk_alias("cursor-middle", "Mouse Middle");
  velk_alias("cursor-right", "Mouse Right");
  return ctx;
}

velk_context *velk_create_window(const char *title, int width, int height, int flags) {
  return velk_window_open(title, width, height, flags, 0);
}

void velk_close_window(velk_context *ctx) {
  if (!ctx)
    return;
  ctx->close_flag = 1;
  velk_mutex_destroy(ctx->frame_mutex);
  velk_mutex_destroy(ctx->event_mutex);
  ctx->frame_mutex = ctx->event_mutex = nullptr;
  velk_free_dib(ctx);
  if (ctx->devices) {
    velk_log("Closing input devices\n");
    velk_close_devices(ctx);
  }
  free(ctx->axis_names);
  velk_set_palette(ctx, nullptr);
  if (ctx->window) {
    velk_log("Destroying window\n");
    // SDL gives the desktop mode back when a full-screen window goes.
    if (velk_live_window(ctx))
      SDL_DestroyWindow((SDL_Window *)ctx->window);
  }
  velk_log("Window shutdown complete\n");
  free(ctx);
}

int velk_hold_frame(velk_context *ctx) {
  velk_mutex_lock(ctx->frame_mutex);
  if (!ctx->mode_change)
    return 1;
  velk_mutex_unlock(ctx->frame_mutex);
  return 0;
}

int velk_request_mode(velk_context *ctx, int width, int height, int flags) {
  ctx->pending_mode = (flags & VELK_FLAG_FULLSCREEN) ? 1 : 2;
  ctx->pending_width = width;
  ctx->pending_height = height;
  return 1;
}

const char *const *velk_axis_names(velk_context *ctx) {
  static const char *const none[1] = {nullptr};
  return ctx && ctx->axis_names ? ctx->axis_names : none;
}

void *velk_live_window(velk_context *ctx) {
  if (!ctx || !ctx->window)
    return nullptr;
  return SDL_GetWindowFromID(ctx->window_id) == ctx->window ? ctx->window : nullptr;
}

void *velk_window_handle(velk_context *ctx) { return velk_live_window(ctx); }

void velk_window_size(velk_context *ctx, int *width, int *height) {
  velk_mutex_lock(ctx->frame_mutex);
  *width = ctx->width;
  *height = ctx->height;
  velk_mutex_unlock(ctx->frame_mutex);
}

int velk_window_visible(velk_context *ctx) {
  SDL_Window *win = (SDL_Window *)velk_live_window(ctx);
  if (!win)
    return 0;
  Uint32 f = SDL_GetWindowFlags(win);
  return (f & SDL_WINDOW_SHOWN) && !(f & SDL_WINDOW_MINIMIZED) && !(f & SDL_WINDOW_HIDDEN);
}

// ---------------------------------------------------------------- events

static void stamp(Uint32 sdl_ticks, int32_t *s, int32_t *u) {
  // Events read by this pump itself are a little younger than its pairing.
  int64_t ms = pump_ms - (int32_t)(pump_ticks - sdl_ticks);
  *s = (int32_t)(ms / 1000);
  *u = (int32_t)(ms % 1000) * 1000;
}

static void push(velk_context *ctx, uint32_t code, int pressed, Uint32 ticks) {
  int32_t s, u;
  stamp(ticks, &s, &u);
  velk_event_post(ctx, code, pressed, s, u);
}

// Windows sends these keys as characters too; SDL's text input does not:
// Ctrl with a letter of the layout (Shift or not) is the control character
// 1 to 26. Ctrl with Alt is AltGr on many layouts, whose characters arrive
// as text.
static int control_character(const SDL_Keysym &k) {
  if ((k.mod & KMOD_CTRL) && !(k.mod & (KMOD_ALT | KMOD_MODE)) && k.sym >= SDLK_a && k.sym <= SDLK_z)
    return k.sym - SDLK_a + 1;
  switch (k.scancode) {
  case SDL_SCANCODE_BACKSPACE: return 8;
  case SDL_SCANCODE_TAB: return 9;
  case SDL_SCANCODE_RETURN:
  case SDL_SCANCODE_KP_ENTER: return 13;
  case SDL_SCANCODE_ESCAPE: return 27;
  default: return 0;
  }
}

// Typed text arrives as UTF-8; a character is pushed as its low byte, as the
// game's console and chat take them. A low byte of 0 is dropped: code 0 is
// no character the game can use.
static void push_text(velk_context *ctx, const char *text, Uint32 ticks) {
  const unsigned char *p = (const unsigned char *)text;
  while (*p) {
    uint32_t cp;
    int len;
    if (*p < 0x80) { cp = *p; len = 1; }
    else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; len = 2; }
    else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; len = 3; }
    else { cp = *p & 0x07; len = 4; }
    int i = 1;
    for (; i < len && (p[i] & 0xC0) == 0x80; i++)
      cp = (cp << 6) | (p[i] & 0x3F);
    p += i;
    if (i == len && (cp & 0xFF))
      push(ctx, cp & 0xFF, 1, ticks);
  }
}

static void window_event(velk_context *ctx, const SDL_WindowEvent &w) {
  if (w.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
    int dw, dh;
    SDL_GL_GetDrawableSize((SDL_Window *)ctx->window, &dw, &dh);
    velk_mutex_lock(ctx->frame_mutex);
    ctx->width = ctx->gl_context ? dw : w.data1;
    ctx->height = ctx->gl_context ? dh : w.data2;
    velk_mutex_unlock(ctx->frame_mutex);
    velk_log("WM_SIZE message %dx%d\n", ctx->width, ctx->height);
  }
}

static void carry_out_mode_change(velk_context *ctx) {
  int mode = ctx->pending_mode;
  ctx->pending_mode = 0;
  velk_mutex_lock(ctx->frame_mutex);
  ctx->mode_change = 1;
  velk_mutex_unlock(ctx->frame_mutex);
  if (mode == 1 && (ctx->flags & VELK_CTX_RESIZABLE))
    enter_fullscreen(ctx, ctx->pending_width, ctx->pending_height);
  else if (mode == 2)
    leave_fullscreen(ctx, ctx->pending_width, ctx->pending_height);
  velk_mutex_lock(ctx->frame_mutex);
  ctx->mode_change = 0;
  velk_mutex_unlock(ctx->frame_mutex);
}

void velk_pump_window(velk_context *ctx) {
  if (!velk_live_window(ctx) || ctx->close_flag)
    return;
  if (ctx->pending_mode)
    carry_out_mode_change(ctx);
  pump_ticks = SDL_GetTicks();
  pump_ms = velk_time_ms();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    int32_t es, eu;
    stamp(e.common.timestamp, &es, &eu);
    velk_device_event(ctx, &e, es, eu);
    switch (e.type) {
    case SDL_QUIT:  // the close box, and SIGINT/SIGTERM
      push(ctx, VELK_CLOSE, 1, e.quit.timestamp);
      break;
    case SDL_WINDOWEVENT:
      window_event(ctx, e.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int code = velk_set1_from_sdl(e.key.keysym.scancode);
      int pressed = e.type == SDL_KEYDOWN;
      if (code)
        push(ctx, VELK_KEY_BASE + (uint32_t)code, pressed, e.key.timestamp);
      int ch = pressed ? control_character(e.key.keysym) : 0;
      if (ch)
        push(ctx, (uint32_t)ch, 1, e.key.timestamp);
      break;
    }
    case SDL_TEXTINPUT:
      push_text(ctx, e.text.text, e.text.timestamp);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      uint32_t code = e.button.button == SDL_BUTTON_LEFT     ? VELK_MOUSE_LEFT
                      : e.button.button == SDL_BUTTON_MIDDLE ? VELK_MOUSE_MIDDLE
                      : e.button.button == SDL_BUTTON_RIGHT  ? VELK_MOUSE_RIGHT
                                                             : 0;
      if (code)
        push(ctx, code, e.type == SDL_MOUSEBUTTONDOWN, e.button.timestamp);
      break;
    }
    default:
      break;
    }
  }
}

// ---------------------------------------------------------------- message box

void velk_message_box(const char *caption, const char *format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  fprintf(stderr, "%s: %s", caption, text);
  if (!strchr(text, '\n'))
    fputc('\n', stderr);
  fflush(stderr);
  // A box only when someone can click it: a run without a display, or a
  // test run, must never hang on one.
  const char *display = getenv("DISPLAY");
  const char *wayland = getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland))
    return;
  if (getenv("TORVALE_NO_MESSAGE_BOX") || getenv("CI"))
    return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}
