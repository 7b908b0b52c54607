/*
 * Turns each shape into a bounding box and a test for whether a point lies inside it, and hands
 * both to canvas::fill. That counts the samples that pass and calls blend once for each pixel with
 * a hit, so clipping and smooth edges are handled there for every shape and for text. Calls add up
 * in order: a later shape covers an earlier one, while put replaces a pixel whatever it held.
 */
#include "tools/hud_canvas.h"

#include "tools/data_files.h"
#include "tools/font_sheets.h"

#include <cmath>
#include <cstring>

void canvas::put(int x, int y, rgba8 c) {
  if (x < 0 || y < 0 || x >= width || y >= height)
    return;
  uint8_t *p = &pixels[((size_t)y * width + x) * 4];
  p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
}

void canvas::blend(int x, int y, rgba8 c, double coverage) {
  if (x < 0 || y < 0 || x >= width || y >= height)
    return;
  uint8_t *p = &pixels[((size_t)y * width + x) * 4];
  // Integer source-over in 1/255 steps, so the result is exact everywhere.
  int a = (int)std::lround(coverage * c.a);
  // Colours are stored not multiplied by alpha, hence the division by out_a below. Opaque white at
  // coverage 0.5 over opaque black gives a = 128, out_a = 128 + 127 = 255 and channels of 128.
  int da = p[3], out_a = a + da * (255 - a) / 255;
  // Nothing over a transparent pixel: leaving here also avoids dividing by zero.
  if (out_a == 0)
    return;
  const uint8_t src[3] = {c.r, c.g, c.b};
  for (int k = 0; k < 3; k++)
    p[k] = (uint8_t)((src[k] * a + p[k] * da * (255 - a) / 255) / out_a);
  p[3] = (uint8_t)out_a;
}

void canvas::disc(double cx, double cy, double r, rgba8 c) {
  fill(cx - r, cy - r, cx + r, cy + r, c, [&](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; });
}

void canvas::ring(double cx, double cy, double r0, double r1, rgba8 c) {
  fill(cx - r1, cy - r1, cx + r1, cy + r1, c, [&](double x, double y) {
    double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return d >= r0 * r0 && d <= r1 * r1;
  });
}

// Angles from atan2 run from -pi to pi with the break straight down, so an arc across the bottom
// takes two calls.
void canvas::arc(double cx, double cy, double r0, double r1, double a0, double a1, rgba8 c) {
  fill(cx - r1, cy - r1, cx + r1, cy + r1, c, [&](double x, double y) {
    double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    double a = std::atan2(x - cx, cy - y);
    return d >= r0 * r0 && d <= r1 * r1 && a >= a0 && a <= a1;
  });
}

void canvas::segment(double x0, double y0, double x1, double y1, double w, rgba8 c) {
  double dx = x1 - x0, dy = y1 - y0, ll = dx * dx + dy * dy;
  fill(std::fmin(x0, x1) - w, std::fmin(y0, y1) - w, std::fmax(x0, x1) + w, std::fmax(y0, y1) + w, c,
       [&](double x, double y) {
         // The nearest point of the stroke, as a fraction t of its length; clamping t rounds the
         // ends, and a stroke of no length becomes a disc.
         double t = ll > 0 ? ((x - x0) * dx + (y - y0) * dy) / ll : 0;
         t = t < 0 ? 0 : t > 1 ? 1 : t;
         double px = x0 + t * dx - x, py = y0 + t * dy - y;
         return px * px + py * py <= w * w;
       });
}

void canvas::rounded_rect(double x0, double y0, double x1, double y1, double radius, rgba8 c) {
  fill(x0, y0, x1, y1, c, [&](double x, double y) {
    if (x < x0 || x > x1 || y < y0 || y > y1)
      return false;
    // How far the point reaches into a corner's square, zero along the straight sides. With radius
    // 4, a point 1 in from both edges has qx = qy = 3, and 18 > 16 leaves it out.
    double qx = std::fmax(std::fmax(x0 + radius - x, x - (x1 - radius)), 0.0);
    double qy = std::fmax(std::fmax(y0 + radius - y, y - (y1 - radius)), 0.0);
    return qx * qx + qy * qy <= radius * radius;
  });
}

void canvas::text_centred(const char *text, double cx, double cy, int scale, rgba8 c) {
  int n = (int)strlen(text);
  int advance = (FONT_DESIGN_W + 1) * scale;
  // The last character has no gap after it, so one scale comes off the width.
  double left = cx - (n * advance - scale) / 2.0, top = cy - FONT_DESIGN_H * scale / 2.0;
  for (int i = 0; i < n; i++)
    for (int gy = 0; gy < FONT_DESIGN_H; gy++)
      for (int gx = 0; gx < FONT_DESIGN_W; gx++) {
        if (!font_design_ink(text[i], gx, gy))
          continue;
        double x = left + i * advance + gx * scale, y = top + gy * scale;
        fill(x, y, x + scale, y + scale, c,
             [&](double px, double py) { return px >= x && px < x + scale && py >= y && py < y + scale; });
      }
}

// Alpha is not applied: white laid at alpha 10 on an empty canvas comes out full white.
int png_rgb8_of(std::string *out, int width, int height, const std::vector<uint8_t> &rgba) {
  std::vector<uint8_t> rgb((size_t)width * height * 3);
  for (size_t i = 0; i < (size_t)width * height; i++)
    memcpy(&rgb[3 * i], &rgba[4 * i], 3);
  return png_rgb8(out, width, height, rgb);
}
