// The HUD's pictures and the title picture: "tach.png" (a dial read by the
// needle from 0 to 16,000 rpm over 270 degrees, clockwise from down-left),
// "shifter.png" (a 3 x 3 grid whose cell (g mod 3, g / 3) shows gear
// g + 1), "pitboard.png" (the board the pit-board quad samples between
// rows 3/16 and 7/8) and "title.png" (the 2:1 title screen). Drawn with
// 4 x 4 samples a pixel, so edges stay smooth at 640 x 480, from
// polynomials and the text font's own design: the same bytes every build.
#include "tools/data_generators.h"
#include "tools/font_sheets.h"
#include "tools/hud_canvas.h"

#include <cmath>
#include <cstring>

namespace {

// The dial's angle of an engine speed: radians clockwise from straight up,
// -135 degrees at 0 rpm, +135 at 16000, as the needle turns.
double dial_angle(double rpm) { return (rpm / 16000.0 * 270.0 - 135.0) * M_PI / 180.0; }

std::string tach_png() {
  const int n = 256;
  canvas c(n, n);
  const double cx = 128, cy = 128;
  c.disc(cx, cy, 126, rgba8{14, 15, 18, 240});
  c.ring(cx, cy, 118, 126, rgba8{196, 198, 204, 255});
  // The red zone from 12000 rpm on.
  c.arc(cx, cy, 98, 114, dial_angle(12000), dial_angle(16000), rgba8{210, 36, 30, 255});
  for (int rpm = 0; rpm <= 16000; rpm += 500) {
    double a = dial_angle(rpm), s = std::sin(a), k = -std::cos(a);
    int major = rpm % 1000 == 0;
    double r0 = major ? 94 : 104, r1 = 116, w = major ? 2.2 : 1.2;
    c.segment(cx + r0 * s, cy + r0 * k, cx + r1 * s, cy + r1 * k, w, rgba8{245, 245, 245, 255});
  }
  // Thousands every 2000 rpm, inside the ticks.
  for (int t = 0; t <= 16; t += 2) {
    double a = dial_angle(t * 1000.0), r = 74;
    c.text_centred(std::to_string(t).c_str(), cx + r * std::sin(a), cy - r * std::cos(a), 3, rgba8{245, 245, 245, 255});
  }
  c.text_centred("x1000", cx, cy + 84, 2, rgba8{170, 172, 180, 255});
  c.text_centred("RPM", cx, cy + 106, 2, rgba8{170, 172, 180, 255});
  std::string png;
  return png_rgba8(&png, n, n, c.pixels) ? png : std::string();
}

std::string shifter_png() {
  // 256 pixels a side (a power of two, as every texture should be): cells
  // of 256/3 pixels, each framed well inside its edges.
  const int n = 256;
  const double cell = n / 3.0;
  canvas c(n, n);
  for (int g = 0; g < 9; g++) {
    double x0 = (g % 3) * cell, y0 = (g / 3) * cell;
    c.rounded_rect(x0 + 7, y0 + 7, x0 + cell - 7, y0 + cell - 7, 12, rgba8{236, 170, 28, 255});
    c.rounded_rect(x0 + 12, y0 + 12, x0 + cell - 12, y0 + cell - 12, 8, rgba8{16, 17, 20, 245});
    char digit[2] = {(char)('1' + g), 0};
    c.text_centred(digit, x0 + cell / 2, y0 + cell / 2, 5, rgba8{255, 214, 90, 255});
  }
  std::string png;
  return png_rgba8(&png, n, n, c.pixels) ? png : std::string();
}

std::string pitboard_png() {
  const int n = 256;
  canvas c(n, n);
  // The quad shows rows 48 to 224: the board fills them, a frame around a
  // light face where the black pit-board text stands out.
  c.rounded_rect(2, 50, 254, 222, 14, rgba8{24, 26, 30, 235});
  c.rounded_rect(10, 58, 246, 214, 8, rgba8{238, 234, 214, 235});
  // Two bolt heads of the board's handle.
  c.disc(30, 70, 4, rgba8{120, 120, 126, 255});
  c.disc(226, 70, 4, rgba8{120, 120, 126, 255});
  std::string png;
  return png_rgba8(&png, n, n, c.pixels) ? png : std::string();
}

std::string title_png() {
  const int w = 1024, h = 512;
  canvas c(w, h);
  // Sky, light toward the horizon, then a field of hills, a track's dirt
  // ribbon over them, and the name above.
  for (int y = 0; y < h; y++) {
    double t = (double)y / h;
    rgba8 sky{(uint8_t)(60 + 120 * t), (uint8_t)(120 + 90 * t), (uint8_t)(190 + 50 * t), 255};
    for (int x = 0; x < w; x++)
      c.put(x, y, sky);
  }
  auto hill = [](double x, double base, double a, double f, double p) { return base - a * std::sin(x * f + p); };
  for (int x = 0; x < w; x++) {
    double far = hill(x, 330, 36, 0.006, 0.7) - 14 * std::sin(x * 0.017);
    double near = hill(x, 400, 28, 0.009, 2.1);
    for (int y = (int)far; y < h; y++)
      c.put(x, y, rgba8{74, 128, 62, 255});
    for (int y = (int)near; y < h; y++)
      c.put(x, y, rgba8{96, 150, 70, 255});
  }
  // The dirt ribbon: a band that swings across the near hill.
  for (int x = 0; x < w; x++) {
    double mid = 452 + 30 * std::sin(x * 0.008 + 0.4);
    for (int y = (int)(mid - 14); y < (int)(mid + 14) && y < h; y++)
      c.put(x, y, (x / 24 + y / 6) % 2 ? rgba8{150, 104, 62, 255} : rgba8{140, 96, 56, 255});
  }
  c.text_centred("TORVALE", w / 2.0 + 6, 170 + 6, 18, rgba8{20, 24, 30, 150});
  c.text_centred("TORVALE", w / 2.0, 170, 18, rgba8{255, 206, 64, 255});
  c.text_centred("MOTOCROSS ON LIVING DIRT", w / 2.0, 282, 4, rgba8{250, 250, 250, 255});
  std::string png;
  return png_rgb8_of(&png, w, h, c.pixels) ? png : std::string();
}

}  // namespace

int gen_hud(data_list *list) {
  std::string tach = tach_png(), shifter = shifter_png(), pitboard = pitboard_png(), title = title_png();
  return data_add(list, "tach.png", tach, !tach.empty()) && data_add(list, "shifter.png", shifter, !shifter.empty()) &&
         data_add(list, "pitboard.png", pitboard, !pitboard.empty()) &&
         data_add(list, "title.png", title, !title.empty());
}
