// A small RGBA canvas for the builder's flat pictures (the HUD's dials and
// boards, the title, the track maps): shapes drawn with 4 x 4 samples a
// pixel and laid over what is there (source over), and text in the text
// font's own design, each design cell a square of pixels. Pixel centres
// are at half-integer coordinates; y grows downward. Deterministic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct rgba8 {
  uint8_t r, g, b, a;
};

struct canvas {
  int width, height;
  std::vector<uint8_t> pixels;  // rows top first, transparent black at the start

  canvas(int w, int h) : width(w), height(h), pixels((size_t)w * h * 4, 0) {}
  // Sets a pixel outright (no blending); outside the canvas nothing.
  void put(int x, int y, rgba8 c);
  // Lays colour over the pixel with coverage 0..1 times its alpha.
  void blend(int x, int y, rgba8 c, double coverage);
  // Fills where inside(x, y) holds, over the box x0..x1, y0..y1.
  template <class F> void fill(double x0, double y0, double x1, double y1, rgba8 c, F inside);
  void disc(double cx, double cy, double r, rgba8 c);
  void ring(double cx, double cy, double r0, double r1, rgba8 c);
  // A ring's part from angle a0 to a1 (radians clockwise from up).
  void arc(double cx, double cy, double r0, double r1, double a0, double a1, rgba8 c);
  // A stroke of half-width w with round ends.
  void segment(double x0, double y0, double x1, double y1, double w, rgba8 c);
  void rounded_rect(double x0, double y0, double x1, double y1, double radius, rgba8 c);
  // Text centred on (cx, cy), scale pixels per design cell, one cell
  // between characters.
  void text_centred(const char *text, double cx, double cy, int scale, rgba8 c);
};

// The canvas as an RGB PNG (alpha dropped); 1 on success.
int png_rgb8_of(std::string *out, int width, int height, const std::vector<uint8_t> &rgba);

template <class F> void canvas::fill(double x0, double y0, double x1, double y1, rgba8 c, F inside) {
  int ix0 = x0 < 0 ? 0 : (int)x0, iy0 = y0 < 0 ? 0 : (int)y0;
  int ix1 = x1 + 1 > width ? width : (int)(x1 + 1), iy1 = y1 + 1 > height ? height : (int)(y1 + 1);
  for (int y = iy0; y < iy1; y++)
    for (int x = ix0; x < ix1; x++) {
      int hits = 0;
      for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
          hits += inside(x + (i + 0.5) / 4, y + (j + 0.5) / 4) ? 1 : 0;
      if (hits)
        blend(x, y, c, hits / 16.0);
    }
}
