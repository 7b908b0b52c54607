// The OpenGL context on SDL: version and profile from the game and the
// options glmajor, glminor, glcore and gles; frames bracketed by the frame
// mutex; entry points looked up by name.
#include "platform/velk_internal.h"

#include <SDL.h>

static int req_major = 3, req_minor = 1, req_profile = VELK_GL_COMPAT;

// OpenGL versions are one digit each. Anything wider is garbage from the
// options or the command line; holding it to a digit keeps the version
// arithmetic below in range, and the driver still refuses what it lacks.
void velk_clamp_gl_version(int *major, int *minor) {
  *major = *major < 1 ? 1 : *major > 9 ? 9 : *major;
  *minor = *minor < 0 ? 0 : *minor > 9 ? 9 : *minor;
}

void velk_set_gl_version(int major, int minor, int profile) {
  velk_clamp_gl_version(&major, &minor);
  req_major = major;
  req_minor = minor;
  req_profile = profile;
}

velk_context *velk_create_gl_window(const char *title, int width, int height, int flags, int alpha_bits,
                                    int depth_bits, int stencil_bits, int accum_bits) {
  // SDL fixes the pixel format when the window is made, so the attributes
  // go in first. 32-bit colour asks for 24 colour bits, as always.
  int depth = flags & VELK_FLAG_DEPTH_MASK;
  int colour = depth == 32 ? 24 : depth;
  int per_channel = colour >= 24 || colour == 0 ? 8 : colour >= 15 ? 5 : 3;
  if (!velk_video_start())
    return nullptr;
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, per_channel);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, colour == 16 ? 6 : per_channel);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, per_channel);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alpha_bits);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_bits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil_bits);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum_bits / 4);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum_bits / 4);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum_bits / 4);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accum_bits / 4);

  int gles = velk_option_bool("gles", req_profile == VELK_GL_ES);
  int core = velk_option_bool("glcore", req_profile == VELK_GL_CORE);
  int major = velk_option_int("glmajor", req_major);
  int minor = velk_option_int("glminor", req_minor);
  int given_major = major, given_minor = minor;
  velk_clamp_gl_version(&major, &minor);
  if (major != given_major || minor != given_minor)
    velk_log("OpenGL version %d.%d out of range: asking for %d.%d\n", given_major, given_minor, major, minor);
  int mask = gles ? SDL_GL_CONTEXT_PROFILE_ES : core ? SDL_GL_CONTEXT_PROFILE_CORE : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY;
  // Profiles begin at 3.2: a "3.1 core" request is asked as 3.2 core,
  // which every driver able to give 3.1 forward-compatibly also gives, and
  // which keeps drivers from handing out a compatibility context instead.
  int ask_major = major, ask_minor = minor;
  if (!gles && core && major * 10 + minor < 32) {
    ask_major = 3;
    ask_minor = 2;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, ask_major);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, ask_minor);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, mask);

  velk_context *ctx = velk_window_open(title, width, height, flags, 1);
  if (!ctx)
    return nullptr;
  SDL_Window *win = (SDL_Window *)ctx->window;
  velk_log("Choosing pixel format\n");
  velk_log("Setting pixel format %d\n", (int)SDL_GetWindowPixelFormat(win));
  velk_log("Creating OpenGL context\n");
  velk_log("Creating OpenGL%s %d.%d context%s\n", gles ? " ES" : "", major, minor,
           gles ? "" : core ? " (core profile)" : " (compatibility profile)");
  SDL_GLContext gl = SDL_GL_CreateContext(win);
  if (!gl && (ask_major != major || ask_minor != minor)) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    gl = SDL_GL_CreateContext(win);
  }
  if (!gl && gles) {
    // No ES on this driver: a desktop context of the same version, as the
    // game would get without the option.
    velk_log("Can't create OpenGL ES context: %s\n", SDL_GetError());
    mask = core ? SDL_GL_CONTEXT_PROFILE_CORE : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, mask);
    gl = SDL_GL_CreateContext(win);
  }
  if (!gl) {
    velk_error_sdl("Couldn't create OpenGL context with attributes");
    velk_close_window(ctx);
    return nullptr;
  }
  ctx->gl_context = gl;
  SDL_GL_MakeCurrent(win, gl);
  // The frame loop paces itself; waiting for vertical blank would fight it.
  SDL_GL_SetSwapInterval(0);
  int dw, dh;
  SDL_GL_GetDrawableSize(win, &dw, &dh);
  ctx->width = dw;
  ctx->height = dh;
  return ctx;
}

void velk_destroy_gl_window(velk_context *ctx) {
  if (!ctx)
    return;
  if (ctx->gl_context) {
    velk_log("Deleting OpenGL context\n");
    SDL_Window *win = (SDL_Window *)velk_live_window(ctx);
    if (win && SDL_GL_GetCurrentContext() == ctx->gl_context)
      SDL_GL_MakeCurrent(win, nullptr);
    SDL_GL_DeleteContext((SDL_GLContext)ctx->gl_context);
    ctx->gl_context = nullptr;
  }
  velk_close_window(ctx);
}

velk_frame_info *velk_begin_frame(velk_context *ctx) {
  if (!ctx || !ctx->gl_context || !velk_window_visible(ctx))
    return nullptr;
  if (!velk_hold_frame(ctx))
    return nullptr;
  int dw, dh;
  SDL_GL_GetDrawableSize((SDL_Window *)ctx->window, &dw, &dh);
  ctx->frame.pixels = nullptr;
  ctx->frame.pitch = 0;
  ctx->frame.width = dw > 0 ? dw : ctx->width;
  ctx->frame.height = dh > 0 ? dh : ctx->height;
  return &ctx->frame;
}

int velk_swap(velk_context *ctx) {
  if (!ctx || !ctx->gl_context)
    return 0;
  // SDL's swap reports nothing, so what would make it fail is looked at
  // first: a window that is gone, or a context that is not the current one
  // of this thread on this window (its frame would go nowhere).
  SDL_Window *win = (SDL_Window *)velk_live_window(ctx);
  int ok = win && SDL_GL_GetCurrentWindow() == win && SDL_GL_GetCurrentContext() == ctx->gl_context;
  if (ok)
    SDL_GL_SwapWindow(win);
  velk_mutex_unlock(ctx->frame_mutex);
  return ok;
}

void *velk_get_proc(velk_context *, const char *name) { return SDL_GL_GetProcAddress(name); }
