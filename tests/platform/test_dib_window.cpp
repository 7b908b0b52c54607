// Software-frame windows under Xvfb: each depth's memory layout, read back
// from the window's surface after the frame is shown (and written as a PNG
// beside the build), palettes and their references, and the refusals.
#include "platform/velk.h"
#include "render/image_png.h"
#include "window_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int W = 61, H = 47;  // odd sizes, so rows need their padding

struct rgb {
  uint8_t r, g, b;
};

// Full-on and full-off channels only: exact in every depth.
const rgb stripes[8] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},     {255, 255, 0},
                        {0, 255, 255}, {255, 0, 255}, {255, 255, 255}, {0, 0, 0}};

// The test picture: eight vertical stripes, in reverse order in the lower
// half, so a frame shown upside down or mirrored does not match.
int stripe_at(int x, int y) {
  int s = x * 8 / W;
  return y < H / 2 ? s : 7 - s;
}

// One pixel in the layout of the depth, little-endian as in memory.
void put_pixel(uint8_t *row, int x, int depth, int index) {
  const rgb c = stripes[index];
  switch (depth) {
  case 8: row[x] = (uint8_t)index; break;
  case 15: {
    uint16_t v = (uint16_t)((c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3);
    memcpy(row + 2 * x, &v, 2);
    break;
  }
  case 16: {
    uint16_t v = (uint16_t)((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3);
    memcpy(row + 2 * x, &v, 2);
    break;
  }
  case 24: row[3 * x] = c.b; row[3 * x + 1] = c.g; row[3 * x + 2] = c.r; break;
  case 32: {
    uint32_t v = (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b;
    memcpy(row + 4 * x, &v, 4);
    break;
  }
  }
}

// The window's surface as RGB, rows top first.
std::vector<rgb> window_pixels(velk_context *ctx, int *w, int *h) {
  std::vector<rgb> out;
  SDL_Surface *shown = SDL_GetWindowSurface((SDL_Window *)velk_window_handle(ctx));
  if (!shown)
    return out;
  SDL_Surface *conv = SDL_ConvertSurfaceFormat(shown, SDL_PIXELFORMAT_RGB24, 0);
  if (!conv)
    return out;
  *w = conv->w;
  *h = conv->h;
  for (int y = 0; y < conv->h; y++) {
    const uint8_t *row = (const uint8_t *)conv->pixels + (size_t)y * conv->pitch;
    for (int x = 0; x < conv->w; x++)
      out.push_back({row[3 * x], row[3 * x + 1], row[3 * x + 2]});
  }
  SDL_FreeSurface(conv);
  return out;
}

bool near(rgb a, rgb b, int tolerance) {
  return abs(a.r - b.r) <= tolerance && abs(a.g - b.g) <= tolerance && abs(a.b - b.b) <= tolerance;
}

// Counts the pixels of the window that differ from the test picture drawn
// with the colours given per stripe index by more than tolerance in a
// channel (SDL widens 5- and 6-bit channels to 8 bits with a table that
// may give 254 for full green).
int mismatches(velk_context *ctx, const rgb *colours, int tolerance = 0) {
  int w = 0, h = 0;
  std::vector<rgb> px = window_pixels(ctx, &w, &h);
  EXPECT_EQ(w, W);
  EXPECT_EQ(h, H);
  if (w != W || h != H)
    return W * H;
  int bad = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      bad += !near(px[(size_t)y * W + x], colours[stripe_at(x, y)], tolerance);
  return bad;
}

void draw_picture(velk_frame_info *frame, int depth) {
  for (int y = 0; y < frame->height; y++)
    for (int x = 0; x < frame->width; x++)
      put_pixel((uint8_t *)frame->pixels + (size_t)y * frame->pitch, x, depth, stripe_at(x, y));
}

// RGBA entries for velk_palette_from_system: the first eight from colours
// with bit 0 of the fourth byte clear, except those listed in keep.
std::vector<uint8_t> palette_rgba(const rgb *colours, int keep = -1) {
  std::vector<uint8_t> v(256 * 4, 0);
  for (int i = 0; i < 256; i++) {
    v[4 * i + 3] = 1;  // the system's colour
    if (i < 8) {
      v[4 * i] = colours[i].r;
      v[4 * i + 1] = colours[i].g;
      v[4 * i + 2] = colours[i].b;
      v[4 * i + 3] = i == keep ? 1 : 0;
    }
  }
  return v;
}

struct depth_case {
  int depth;
  int32_t pitch;  // for 61 pixels
  int tolerance;  // per channel, read back from the window
};

class DibDepths : public ::testing::TestWithParam<depth_case> {};

TEST_P(DibDepths, FrameReachesTheWindowInItsLayout) {
  const depth_case &c = GetParam();
  velk_context *ctx = velk_create_dib_window("Torvale software frame", W, H, c.depth);
  ASSERT_NE(ctx, nullptr) << velk_last_error();
  if (c.depth == 8) {
    std::vector<uint8_t> rgba = palette_rgba(stripes);
    velk_set_palette(ctx, velk_palette_from_system(ctx, rgba.data()));
  }
  velk_frame_info *frame = first_frame(ctx, velk_begin_dib_frame);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, W);
  EXPECT_EQ(frame->height, H);
  EXPECT_EQ(frame->pitch, c.pitch);
  ASSERT_NE(frame->pixels, nullptr);
  draw_picture(frame, c.depth);
  EXPECT_EQ(velk_show_dib_frame(ctx, frame), 1);
  EXPECT_EQ(mismatches(ctx, stripes, c.tolerance), 0);

  int w = 0, h = 0;
  std::vector<rgb> px = window_pixels(ctx, &w, &h);
  ASSERT_EQ((int)px.size(), W * H);
  std::vector<uint8_t> bottom_first;
  for (int y = H - 1; y >= 0; y--)
    for (int x = 0; x < W; x++)
      bottom_first.insert(bottom_first.end(), {px[(size_t)y * W + x].r, px[(size_t)y * W + x].g, px[(size_t)y * W + x].b});
  std::string png = std::string(TORVALE_BUILD_DIR) + "/dib_frame_" + std::to_string(c.depth) + ".png";
  EXPECT_TRUE(img_write_png_rgb(png.c_str(), bottom_first.data(), W, H));

  // Outside a frame the bitmap still takes writes; velk_blit_dib copies it.
  // All zero bytes: black, or palette entry 0 at 8 bits.
  memset(frame->pixels, 0, (size_t)frame->pitch * H);
  EXPECT_EQ(velk_blit_dib(ctx), 1);
  rgb zero[8] = {};
  if (c.depth == 8)
    for (rgb &z : zero)
      z = stripes[0];
  EXPECT_EQ(mismatches(ctx, zero), 0);
  velk_close_window(ctx);
}

INSTANTIATE_TEST_SUITE_P(Depths, DibDepths,
                         ::testing::Values(depth_case{8, 64, 0}, depth_case{15, 124, 2}, depth_case{16, 124, 2},
                                           depth_case{24, 184, 0}, depth_case{32, 244, 0}),
                         [](const auto &info) { return "Bits" + std::to_string(info.param.depth); });

// The palette starts from what the window shows, entries whose fourth byte
// has bit 0 set keep it, and windows share a buffer by reference.
TEST(DibPalette, StartsFromTheShownColoursAndIsShared) {
  velk_context *a = velk_create_dib_window("palette a", W, H, 8);
  ASSERT_NE(a, nullptr) << velk_last_error();
  std::vector<uint8_t> first = palette_rgba(stripes);
  velk_palette *pa = velk_palette_from_system(a, first.data());
  ASSERT_NE(pa, nullptr);
  EXPECT_EQ(pa->refs, 0);
  EXPECT_EQ(pa->entries[0].red, 255);
  EXPECT_EQ(pa->entries[0].flags, VELK_PALETTE_NOCOLLAPSE);
  EXPECT_EQ(pa->entries[100].red + pa->entries[100].green + pa->entries[100].blue, 0);  // a fresh frame's black
  EXPECT_EQ(pa->entries[100].flags, 0);
  velk_set_palette(a, pa);
  EXPECT_EQ(pa->refs, 1);

  // The second palette inverts the stripes but keeps entry 3 as shown.
  rgb inverted[8];
  for (int i = 0; i < 8; i++)
    inverted[i] = {(uint8_t)(255 - stripes[i].r), (uint8_t)(255 - stripes[i].g), (uint8_t)(255 - stripes[i].b)};
  std::vector<uint8_t> second = palette_rgba(inverted, 3);
  velk_palette *pb = velk_palette_from_system(a, second.data());
  ASSERT_NE(pb, nullptr);
  const velk_palette_entry kept = pb->entries[3];
  EXPECT_EQ(kept.red, stripes[3].r);
  EXPECT_EQ(kept.green, stripes[3].g);
  EXPECT_EQ(kept.blue, stripes[3].b);
  EXPECT_EQ(kept.flags, 0);
  EXPECT_EQ(pb->entries[0].green, 255);  // red inverted
  EXPECT_EQ(pb->entries[0].flags, VELK_PALETTE_NOCOLLAPSE);

  // A window made without its frame first: the installed palette is
  // applied when the frame is made.
  velk_context *b = velk_create_window("palette b", W, H, 8 | VELK_FLAG_SOFTWARE);
  ASSERT_NE(b, nullptr) << velk_last_error();
  velk_set_palette(b, pb);
  ASSERT_EQ(velk_create_dib(b), 1);
  velk_set_palette(a, pb);  // drops, and so frees, the first palette
  EXPECT_EQ(pb->refs, 2);

  rgb want[8];
  memcpy(want, inverted, sizeof want);
  want[3] = stripes[3];
  for (velk_context *ctx : {a, b}) {
    velk_frame_info *frame = first_frame(ctx, velk_begin_dib_frame);
    ASSERT_NE(frame, nullptr);
    draw_picture(frame, 8);
    EXPECT_EQ(velk_show_dib_frame(ctx, frame), 1);
    EXPECT_EQ(mismatches(ctx, want), 0);
  }
  velk_close_window(b);
  EXPECT_EQ(pb->refs, 1);
  velk_close_window(a);  // the last reference: freed (the sanitizer tree checks)
}

TEST(DibWindow, RefusalsAndTheOtherKindsFrame) {
  // Depths outside the five layouts make no window.
  for (int depth : {0, 4, 12, 48 & 0xFF}) {
    EXPECT_EQ(velk_create_dib_window("no", W, H, depth), nullptr) << depth;
    EXPECT_STRNE(velk_last_error(), "Unknown");
  }
  velk_context *gl = velk_create_gl_window("gl", W, H, 32, 0, 24, 0, 0);
  ASSERT_NE(gl, nullptr) << velk_last_error();
  ASSERT_NE(first_frame(gl), nullptr);
  velk_swap(gl);
  EXPECT_EQ(velk_create_dib(gl), 0);
  EXPECT_EQ(velk_begin_dib_frame(gl), nullptr);
  EXPECT_EQ(velk_dib_dc(gl), nullptr);
  EXPECT_EQ(velk_blit_dib(gl), 0);

  velk_context *soft = velk_create_dib_window("soft", W, H, 32);
  ASSERT_NE(soft, nullptr) << velk_last_error();
  EXPECT_NE(velk_dib_dc(soft), nullptr);
  EXPECT_EQ(velk_create_dib(soft), 0);  // one frame per window
  EXPECT_EQ(velk_begin_frame(soft), nullptr);
  velk_frame_info *frame = first_frame(soft, velk_begin_dib_frame);
  ASSERT_NE(frame, nullptr);
  velk_frame_info foreign = *frame;
  EXPECT_EQ(velk_show_dib_frame(soft, &foreign), 0);  // not the window's own frame
  EXPECT_EQ(velk_swap(soft), 0);
  int32_t xr = 0, yr = 0;
  velk_pixel_ratio(soft, &xr, &yr);
  EXPECT_EQ(xr, 1000);
  EXPECT_EQ(yr, 1000);
  velk_close_window(soft);
  velk_destroy_gl_window(gl);
}

}  // namespace
