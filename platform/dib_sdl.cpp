// Software-frame windows on SDL: a frame in system memory laid out as a
// top-down device-independent bitmap (palette indices or packed RGB),
// copied into the window's surface when shown.
#include "platform/velk_internal.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

struct velk_dib_record {
  SDL_Surface *surface;  // wraps pixels; owns the colour table of 8-bit frames
  uint8_t *pixels;
  int32_t width, height, pitch;
};

// The surface layout of each depth, as a bitmap of that depth lies in
// memory: 24 bits are blue, green, red bytes; 32 bits the same plus a byte
// of padding (0x00RRGGBB in a little-endian word). Rows are padded to 4
// bytes, which 32 bits are already.
static int dib_format(int depth, int width, Uint32 *format, int32_t *pitch) {
  int bytes;
  switch (depth) {
  case 8: *format = SDL_PIXELFORMAT_INDEX8; bytes = 1; break;
  case 15: *format = SDL_PIXELFORMAT_XRGB1555; bytes = 2; break;
  case 16: *format = SDL_PIXELFORMAT_RGB565; bytes = 2; break;
  case 24: *format = SDL_PIXELFORMAT_BGR24; bytes = 3; break;
  case 32: *format = SDL_PIXELFORMAT_XRGB8888; bytes = 4; break;
  default: return 0;
  }
  *pitch = (int32_t)(((int64_t)bytes * width + 3) & ~(int64_t)3);
  return 1;
}

static void apply_palette(velk_context *ctx) {
  velk_dib_record *dib = ctx->dib;
  if (!dib || !ctx->palette || !dib->surface->format->palette)
    return;
  SDL_Color colours[256];
  for (int i = 0; i < 256; i++) {
    const velk_palette_entry &e = ctx->palette->entries[i];
    colours[i] = {e.red, e.green, e.blue, 255};
  }
  SDL_SetPaletteColors(dib->surface->format->palette, colours, 0, 256);
}

int velk_create_dib(velk_context *ctx) {
  Uint32 format;
  int32_t pitch;
  if (!ctx || ctx->gl_context || ctx->dib || ctx->width < 1 || ctx->height < 1 ||
      !dib_format(ctx->depth, ctx->width, &format, &pitch)) {
    velk_error("Can't create a software frame of this window's size and depth");
    return 0;
  }
  velk_dib_record *dib = (velk_dib_record *)calloc(1, sizeof *dib);
  uint8_t *pixels = (uint8_t *)calloc((size_t)pitch * (size_t)ctx->height, 1);
  SDL_Surface *surface = nullptr;
  if (dib && pixels)
    surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, ctx->width, ctx->height, SDL_BITSPERPIXEL(format), pitch,
                                                 format);
  if (!surface) {
    velk_error_sdl("Can't create DC");
    free(pixels);
    free(dib);
    return 0;
  }
  // Copies replace the window's pixels; nothing is blended.
  SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
  if (surface->format->palette) {
    // SDL starts a colour table white; a bitmap's starts black.
    SDL_Color black[256];
    for (SDL_Color &c : black)
      c = {0, 0, 0, 255};
    SDL_SetPaletteColors(surface->format->palette, black, 0, 256);
  }
  dib->surface = surface;
  dib->pixels = pixels;
  dib->width = ctx->width;
  dib->height = ctx->height;
  dib->pitch = pitch;
  ctx->dib = dib;
  apply_palette(ctx);
  return 1;
}

velk_context *velk_create_dib_window(const char *title, int width, int height, int flags) {
  velk_context *ctx = velk_create_window(title, width, height, flags | VELK_FLAG_SOFTWARE);
  if (ctx && !velk_create_dib(ctx)) {
    velk_close_window(ctx);
    return nullptr;
  }
  return ctx;
}

void velk_free_dib(velk_context *ctx) {
  velk_dib_record *dib = ctx->dib;
  if (!dib)
    return;
  SDL_FreeSurface(dib->surface);
  free(dib->pixels);
  free(dib);
  ctx->dib = nullptr;
}

void velk_set_palette(velk_context *ctx, velk_palette *palette) {
  if (palette)
    palette->refs++;
  velk_palette *old = ctx->palette;
  ctx->palette = palette;
  if (old && --old->refs <= 0)
    free(old);
  apply_palette(ctx);
}

velk_palette *velk_palette_from_system(velk_context *ctx, const uint8_t *rgba) {
  velk_palette *p = (velk_palette *)calloc(1, sizeof *p);
  if (!p)
    return nullptr;
  // There is no display palette here: the system's colours are the ones
  // the window's frame shows now (black before any palette).
  const SDL_Palette *shown = ctx && ctx->dib ? ctx->dib->surface->format->palette : nullptr;
  for (int i = 0; i < 256; i++) {
    velk_palette_entry &e = p->entries[i];
    if (shown && i < shown->ncolors)
      e = {shown->colors[i].r, shown->colors[i].g, shown->colors[i].b, 0};
    const uint8_t *in = rgba + 4 * i;
    if (!(in[3] & 1))
      e = {in[0], in[1], in[2], VELK_PALETTE_NOCOLLAPSE};
  }
  return p;
}

velk_frame_info *velk_begin_dib_frame(velk_context *ctx) {
  if (!ctx || !ctx->dib || ctx->gl_context || !velk_window_visible(ctx) || !velk_hold_frame(ctx))
    return nullptr;
  ctx->frame.pixels = ctx->dib->pixels;
  ctx->frame.width = ctx->dib->width;
  ctx->frame.height = ctx->dib->height;
  ctx->frame.pitch = ctx->dib->pitch;
  return &ctx->frame;
}

// The frame into the window's own surface, converted to its format; the
// surface is asked for afresh each time, as it goes with the window's size.
int velk_blit_dib(velk_context *ctx) {
  SDL_Window *win = (SDL_Window *)velk_live_window(ctx);
  if (!win || !ctx->dib)
    return 0;
  SDL_Surface *shown = SDL_GetWindowSurface(win);
  if (!shown)
    return 0;
  if (SDL_BlitSurface(ctx->dib->surface, nullptr, shown, nullptr) != 0)
    return 0;
  return SDL_UpdateWindowSurface(win) == 0;
}

int velk_show_dib_frame(velk_context *ctx, velk_frame_info *frame) {
  if (!ctx)
    return 0;
  int ok = frame == &ctx->frame && velk_blit_dib(ctx);
  velk_mutex_unlock(ctx->frame_mutex);
  return ok;
}

void *velk_dib_dc(velk_context *ctx) { return ctx && ctx->dib ? ctx->dib->surface : nullptr; }

int velk_mode_listed(const velk_display_mode *list, int index) {
  for (int j = 0; j < index; j++)
    if (list[j].width == list[index].width && list[j].height == list[index].height &&
        list[j].depth == list[index].depth)
      return 1;
  return 0;
}

void velk_pixel_ratio(velk_context *, int32_t *x_ratio, int32_t *y_ratio) {
  *x_ratio = 1000;
  *y_ratio = 1000;
}
