// VELK: the platform library. Window, display modes, clock and sleeps, the
// timestamped event ring, the OpenGL context, the log and the library's own
// settings. Input names and devices are in velk_input.h, audio output in
// velk_audio.h. Nothing outside platform/ sees SDL or the system directly.
#pragma once

#include <cstdint>

struct velk_context;  // one window; allocated by velk_create_window

// ---------------------------------------------------------------- log

// printf-style message to the log, prefixed with the platform clock as
// "[h:mm:ss.hh] ". The first call of the run sets the log up (see
// VELK_LOGFILE); a null format closes it. Each call is one write, so the
// audio thread may log too.
void velk_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Logs "Error: %s\n" and keeps a copy of the text as the last error.
void velk_error(const char *text);
// The last error text, "Unknown" before any.
const char *velk_last_error();
// Closes the log; later messages are dropped for the rest of the run.
void velk_log_close();
// Closes the log and lets the next message open it again as the first one
// of a run does (VELK_LOGFILE read anew): a program that runs several
// independent sessions, as a test program does, gives each its own log.
void velk_log_restart();

// ---------------------------------------------------------------- options

// Options from the environment string VELK_OPTIONS, "[name:value]..."; a
// missing option gives the default, a malformed one logs
// "unrecognized setting for %s\n" and gives the default.
int velk_option_bool(const char *name, int def);
int velk_option_int(const char *name, int def);
// Test hook: forget the options text so the next query reads the
// environment again.
void velk_options_reset();

// ---------------------------------------------------------------- names

// Makes name stand for target; 1, or 0 when name has an alias already.
int velk_alias(const char *name, const char *target);
// The alias target of name, or name itself.
const char *velk_resolve_alias(const char *name);
// The one stored copy of text (pointer identity = string identity); null
// only when memory runs out.
const char *velk_intern(const char *text);

// ---------------------------------------------------------------- clock

// Platform time: seconds and microseconds since the system started, from a
// 64-bit monotonic millisecond count (it never wraps in practice).
int velk_time_now(int32_t *seconds, int32_t *microseconds);
// The same clock as one millisecond count.
int64_t velk_time_ms();
// Returns once at least that span has passed.
void velk_sleep(int32_t seconds, int32_t microseconds);
// 1 when (s1, u1) is earlier than (s2, u2); equal stamps are not earlier.
int velk_time_earlier(int32_t s1, int32_t u1, int32_t s2, int32_t u2);

// ---------------------------------------------------------------- events

constexpr int VELK_EVENT_RING = 256;
constexpr uint32_t VELK_RELEASE_BIT = 0x80000000u;
constexpr uint32_t VELK_KEY_BASE = 0x1000;  // + set-1 scan code, 0x100 for extended keys
constexpr uint32_t VELK_MOUSE_LEFT = 0x2000;
constexpr uint32_t VELK_MOUSE_MIDDLE = 0x2001;
constexpr uint32_t VELK_MOUSE_RIGHT = 0x2002;
constexpr uint32_t VELK_CLOSE = 0xDEAD;

struct velk_event {
  uint32_t code;  // bit 31 set for a release
  int32_t seconds;
  int32_t microseconds;
};

// The 256-entry ring, kept in time-stamp order. The ring operations are
// called with the owning context's event mutex held.
struct velk_event_ring {
  int read;   // 0 to 255
  int count;  // 0 to 256
  uint32_t codes[VELK_EVENT_RING];
  int32_t seconds[VELK_EVENT_RING];
  int32_t microseconds[VELK_EVENT_RING];
};

// Adds an event (dropped without a word when the ring is full); bit 31 is
// set on the stored code when pressed is 0.
void velk_event_push(velk_event_ring *ring, uint32_t code, int pressed, int32_t seconds, int32_t microseconds);
void velk_event_push_now(velk_event_ring *ring, uint32_t code, int pressed);
// Removes the oldest event; 0 when empty. code comes without bit 31.
int velk_event_take(velk_event_ring *ring, uint32_t *code, int *pressed, int32_t *seconds, int32_t *microseconds);
// Removes the oldest event only when it is stamped at or before the time.
int velk_event_take_before(velk_event_ring *ring, uint32_t *code, int *pressed, int32_t seconds, int32_t microseconds);
int velk_event_take_untimed(velk_event_ring *ring, uint32_t *code, int *pressed);

// Push under the context's event mutex (device polls and tests use these).
void velk_event_post(velk_context *ctx, uint32_t code, int pressed, int32_t seconds, int32_t microseconds);
void velk_event_post_now(velk_context *ctx, uint32_t code, int pressed);

// For the game: the next event (1) or none (0). Each first pumps the
// window's pending system events, then, with the ring empty, polls the
// input devices whose buttons are bound.
int velk_next_event_before(velk_context *ctx, uint32_t *code, int *pressed, int32_t seconds, int32_t microseconds);
int velk_next_event_timed(velk_context *ctx, uint32_t *code, int *pressed, int32_t *seconds, int32_t *microseconds);
int velk_next_event(velk_context *ctx, uint32_t *code, int *pressed);

// ---------------------------------------------------------------- threads

// Minimal threads and mutexes for the library and the audio writer.
struct velk_thread;
struct velk_mutex;
// Starts fn(arg) on a new thread with a normal stack; null on failure.
velk_thread *velk_thread_start(void (*fn)(void *), void *arg);
// Waits for the thread to end and frees it.
void velk_thread_join(velk_thread *thread);
// A mutex its owner may take again (each lock needs its unlock); null on
// failure.
velk_mutex *velk_mutex_create();
void velk_mutex_destroy(velk_mutex *m);
void velk_mutex_lock(velk_mutex *m);
void velk_mutex_unlock(velk_mutex *m);

// ---------------------------------------------------------------- window

enum {
  VELK_FLAG_DEPTH_MASK = 0xFF,
  VELK_FLAG_SOFTWARE = 0x100,
  VELK_FLAG_FULLSCREEN = 0x200,
};

struct velk_display_mode {
  int32_t width, height, depth;
};

struct velk_frame_info {
  void *pixels;  // null for an OpenGL window
  int32_t width, height;
  int32_t pitch;  // 0 for an OpenGL window
};

// A new window, or null after velk_error. Width and height 0 take the
// desktop's size.
velk_context *velk_create_window(const char *title, int width, int height, int flags);
// Closes the window and frees the context (nothing for null).
void velk_close_window(velk_context *ctx);
// The usable display modes, ended by a zero-width entry; built on first use.
const velk_display_mode *velk_display_modes();
// Asks for full-screen (flag 0x200) in the smallest listed mode at least
// that size, or for a window of that client size; carried out at the next
// event pump. Always 1.
int velk_request_mode(velk_context *ctx, int width, int height, int flags);
// The null-terminated list of interned axis names of the window's devices.
const char *const *velk_axis_names(velk_context *ctx);
// The system window behind the context (an SDL_Window *), for the audio
// and input back ends inside platform/.
void *velk_window_handle(velk_context *ctx);
// Client size as the window last reported it.
void velk_window_size(velk_context *ctx, int *width, int *height);
// 1 when the window is shown (not hidden or minimised).
int velk_window_visible(velk_context *ctx);
// Formats at most 1023 characters, writes caption and text to standard
// error and shows a message box when someone can click it.
void velk_message_box(const char *caption, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Full-screen choice rule, exposed for tests: the smallest width + height
// among modes at least w by h (earlier wins ties), else the registry size.
void velk_choose_mode(const velk_display_mode *modes, int reg_w, int reg_h, int w, int h, int *out_w, int *out_h);

// ---------------------------------------------------------------- OpenGL

enum { VELK_GL_COMPAT = 0, VELK_GL_CORE = 1, VELK_GL_ES = 2 };

// Records the requested OpenGL version and profile (3.1 core by default
// when the game asks; the options glmajor, glminor, glcore, gles win).
void velk_set_gl_version(int major, int minor, int profile);
// Holds a requested version to one digit each (major 1 to 9, minor 0 to
// 9); both the game's request and the options pass through it.
void velk_clamp_gl_version(int *major, int *minor);
// A window with a current OpenGL context, or null after velk_error naming
// the cause.
velk_context *velk_create_gl_window(const char *title, int width, int height, int flags, int alpha_bits,
                                    int depth_bits, int stencil_bits, int accum_bits);
// Deletes the context and closes the window.
void velk_destroy_gl_window(velk_context *ctx);
// The frame to draw into, holding the frame mutex, or null (nothing held)
// while the window is hidden or a mode change runs.
velk_frame_info *velk_begin_frame(velk_context *ctx);
// Presents the frame and releases the frame mutex; nonzero on success.
int velk_swap(velk_context *ctx);
// Address of an OpenGL entry point of the current context, or null.
void *velk_get_proc(velk_context *ctx, const char *name);

// ---------------------------------------------------------------- software frames

// A palette buffer: reference counted, 256 entries. Windows that show it
// hold the references; the last one to let go frees it.
constexpr uint8_t VELK_PALETTE_NOCOLLAPSE = 0x04;
struct velk_palette_entry {
  uint8_t red, green, blue, flags;
};
struct velk_palette {
  int32_t refs;
  velk_palette_entry entries[256];
};

// A window (not resizable) with a software frame of its client size in the
// colour depth of flags (8, 15, 16, 24 or 32 bits), or null after
// velk_error.
velk_context *velk_create_dib_window(const char *title, int width, int height, int flags);
// Makes the software frame of a window without OpenGL: a top-down bitmap,
// 8 bits palette indices with rows padded to 4 bytes, 15 bits 5-5-5, 16
// bits 5-6-5, 24 bits blue-green-red bytes (rows padded to 4), 32 bits
// 0x00RRGGBB words. An installed palette is applied. 1, or 0 after
// velk_error.
int velk_create_dib(velk_context *ctx);
// Makes palette (may be null) the window's: takes a reference to it, drops
// one from the old palette (freeing it at none) and loads the frame's
// colour table from it.
void velk_set_palette(velk_context *ctx, velk_palette *palette);
// A new palette buffer with no references (install it with
// velk_set_palette): the colours the window shows now, where each of the
// 256 RGBA entries whose fourth byte has bit 0 clear puts its red, green
// and blue with the no-collapse flag instead. Null when memory runs out.
velk_palette *velk_palette_from_system(velk_context *ctx, const uint8_t *rgba);
// The software frame to draw into (pixels, size, row pitch), holding the
// frame mutex; null (nothing held) for a hidden window, one without a
// software frame or with OpenGL, or while a mode change runs.
velk_frame_info *velk_begin_dib_frame(velk_context *ctx);
// Copies the frame into the window when frame is this window's own, then
// releases the frame mutex; 1 when the copy was made.
int velk_show_dib_frame(velk_context *ctx, velk_frame_info *frame);
// Copies the software frame into the window now; 1 when done.
int velk_blit_dib(velk_context *ctx);
// The frame's drawing surface (an SDL_Surface * inside platform/), or null.
void *velk_dib_dc(velk_context *ctx);
// 1 when list[index] equals an earlier entry in width, height and depth.
int velk_mode_listed(const velk_display_mode *list, int index);
// The shape of a pixel in thousandths: always 1000 by 1000 (square).
void velk_pixel_ratio(velk_context *ctx, int32_t *x_ratio, int32_t *y_ratio);
