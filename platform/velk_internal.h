// Private records of the platform library, shared by its modules only.
#pragma once

#include "platform/velk.h"

struct velk_device;
struct velk_dib_record;

// One OpenGL window. Fields follow the window's life: size and flags, the
// system handles, devices and axis names, the event ring and its mutex.
struct velk_context {
  void *window;      // SDL_Window *
  void *gl_context;  // SDL_GLContext, null for a window without OpenGL
  velk_frame_info frame;
  int32_t width, height;  // client area
  int32_t depth;          // colour depth in bits
  int32_t mode_width, mode_height;  // display mode chosen for full-screen
  const char *title;
  velk_mutex *frame_mutex;
  velk_device *devices;
  const char **axis_names;  // null-terminated, interned
  int axis_count, axis_capacity;
  int joysticks_started;  // SDL's joystick support is up for this window
  int device_lists;       // which roll calls ran, so devices plugged in later join them
  velk_mutex *event_mutex;
  velk_event_ring ring;
  int close_flag;
  int mode_change;  // set while a mode switch runs: no frame is handed out
  int flags;        // VELK_CTX_*
  // A mode change asked for by velk_request_mode, carried out at the next
  // event pump on the main thread.
  int pending_mode;  // 0 none, 1 full-screen, 2 windowed
  int pending_width, pending_height;
  uint32_t window_id;  // SDL's id of window, to tell whether it still exists
  velk_palette *palette;  // of a software-frame window, or null
  velk_dib_record *dib;   // the software frame, null for OpenGL windows
};

enum {
  VELK_CTX_RESIZABLE = 2,
  VELK_CTX_THREADED = 4,
  VELK_CTX_FULLSCREEN = 8,
};

// An input device: the six operations in their fixed order, then the
// fields of its kind (kept by each back end behind this record).
struct velk_device {
  velk_device *next;
  velk_context *ctx;
  const char *name;
  uint32_t event_base;  // bits 16 to 30 only, unique per window
  int32_t open_count;
  int32_t polling;
  int32_t button_count, axis_count;
  int (*bind_buttons)(velk_device *dev);
  int (*open_axes)(velk_device *dev);
  void (*close_axes)(velk_device *dev);
  int32_t (*read_axis)(velk_device *dev, int axis);
  void (*poll)(velk_device *dev);
  void (*destroy)(velk_device *dev);
};

// For the input back ends: pushes the device at the head of the window's
// list (setting its ctx); the event base for a new device of that name
// (stable per name, unique in the window); adds the interned name to the
// axis-name list under construction unless it is there already.
void velk_add_device(velk_context *ctx, velk_device *dev);
uint32_t velk_device_base(velk_context *ctx, const char *name);
void velk_add_axis_name(velk_context *ctx, const char *name);

union SDL_Event;
// Devices plugged in or pulled out, and the mouse device's motion and
// buttons, from one SDL event stamped (seconds, microseconds) on the platform
// clock (input_sdl.cpp); the event pump hands it every event it takes.
void velk_device_event(velk_context *ctx, const SDL_Event *e, int32_t seconds, int32_t microseconds);

// Turns pending SDL events into velk events and carries out a pending
// mode change; called by every event read (window_sdl.cpp).
void velk_pump_window(velk_context *ctx);
// Runs the poll operation of every device whose buttons are bound.
void velk_poll_devices(velk_device *first);
// Enumerates the window's devices and builds its axis-name list; closes
// them again. Provided by the input back end.
void velk_enumerate_devices(velk_context *ctx);
void velk_close_devices(velk_context *ctx);

// Starts SDL's video once per run; 0 after velk_error naming SDL's reason.
int velk_video_start();
// velk_error with SDL's reason for the failure just seen appended:
// "what: reason" (a trailing line feed of what is dropped), so that the
// last error names the cause and not only the step that failed.
void velk_error_sdl(const char *what);

// The context's SDL window while it still exists, else null: asked by its
// id, so a window destroyed behind the library's back is never touched.
void *velk_live_window(velk_context *ctx);

// Takes the frame mutex for a frame; 0 (nothing held) while a mode change
// runs.
int velk_hold_frame(velk_context *ctx);
// Frees the software frame (dib_sdl.cpp); nothing without one.
void velk_free_dib(velk_context *ctx);

// Opens the SDL window behind a context (window_sdl.cpp); gl asks for an
// OpenGL-capable window, which SDL must know before the window exists.
velk_context *velk_window_open(const char *title, int width, int height, int flags, int gl);

// Sends standard error to nowhere until velk_stderr_restore (main thread,
// not nested): the sound library's back ends print their own complaints
// there when no device answers, and the log already says what failed.
// (stderr_posix.cpp)
void velk_stderr_silence();
void velk_stderr_restore();
