// The ground materials of the default track "rabbithill": its tileinfo
// (groomed dirt, loose dirt, grass, mud with splash, in the tile numbers
// the tile map uses), a texturelist of the same tiles, the 64 x 64 tile
// colour images, the knobby tread mark with its normal and specular maps,
// and the dirt particle "roost.png" every track shares.
//
// Every image is made from integer hashes (data_hash) through periodic
// value noise, so tiles wrap seamlessly and the bytes are the same on
// every machine; values are quantised to bytes pixel by pixel.
#include "tools/course.h"
#include "tools/data_generators.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

const int tile_side = 64;

// ---------------------------------------------------------------- noise

double hash_unit(uint32_t seed, int x, int y) { return data_hash(seed, (uint32_t)x, (uint32_t)y) * (1.0 / 4294967296.0); }

double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Value noise in [0, 1) with `period` lattice cells across the tile, so it
// wraps at the tile's edges. u and v are in pixels.
double periodic_noise(uint32_t seed, double u, double v, int period) {
  double x = u * period / tile_side, y = v * period / tile_side;
  int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
  double fx = smooth(x - x0), fy = smooth(y - y0);
  auto at = [&](int i, int j) { return hash_unit(seed, ((i % period) + period) % period, ((j % period) + period) % period); };
  double a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

// Octaves of doubling period, each half as strong; about [0, 1).
double fractal_noise(uint32_t seed, double u, double v, int period, int octaves) {
  double sum = 0, weight = 0.5, total = 0;
  for (int o = 0; o < octaves; o++, period *= 2, weight *= 0.5) {
    sum += weight * periodic_noise(seed + (uint32_t)o * 101, u, v, period);
    total += weight;
  }
  return sum / total;
}

uint8_t byte_of(double v) { return (uint8_t)(v <= 0 ? 0 : v >= 255 ? 255 : (int)std::floor(v + 0.5)); }

struct colour {
  double r, g, b;
};

colour mix(colour a, colour b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
colour scale(colour a, double k) { return {a.r * k, a.g * k, a.b * k}; }

void put(std::vector<uint8_t> *rgb, int x, int y, colour c) {
  uint8_t *p = &(*rgb)[((size_t)y * tile_side + x) * 3];
  p[0] = byte_of(c.r);
  p[1] = byte_of(c.g);
  p[2] = byte_of(c.b);
}

// ---------------------------------------------------------------- tile images

// Groomed dirt: smooth packed brown with fine grain and the shallow
// parallel furrows the drag leaves, the odd pebble.
std::vector<uint8_t> groomed_dirt() {
  std::vector<uint8_t> rgb((size_t)tile_side * tile_side * 3);
  const colour base = {160, 120, 82}, dark = {128, 93, 62}, pebble = {196, 172, 140};
  for (int y = 0; y < tile_side; y++)
    for (int x = 0; x < tile_side; x++) {
      double broad = fractal_noise(11, x, y, 4, 3);
      double grain = hash_unit(12, x, y) - 0.5;
      // Furrows every 8 pixels across the tile, wavering a little.
      double w = y + 2.0 * (periodic_noise(13, x, y, 4) - 0.5);
      double phase = std::fabs(std::fmod(w + 64.0, 8.0) / 8.0 - 0.5) * 2;  // 0 in a furrow, 1 on the ridge
      colour c = mix(dark, base, 0.45 + 0.55 * broad);
      c = scale(c, 0.9 + 0.1 * phase + 0.07 * grain);
      if (hash_unit(14, x, y) > 0.992)
        c = mix(c, pebble, 0.55);
      put(&rgb, x, y, c);
    }
  return rgb;
}

// Loose dirt: broken-up darker soil with clods, crumbs and stones.
std::vector<uint8_t> loose_dirt() {
  std::vector<uint8_t> rgb((size_t)tile_side * tile_side * 3);
  const colour light = {150, 108, 70}, dark = {96, 66, 42}, crumb = {70, 48, 30}, stone = {176, 160, 138};
  for (int y = 0; y < tile_side; y++)
    for (int x = 0; x < tile_side; x++) {
      double clods = fractal_noise(21, x, y, 8, 3);
      double grain = hash_unit(22, x, y) - 0.5;
      colour c = mix(dark, light, clods * clods * 1.6 > 1 ? 1 : clods * clods * 1.6);
      c = scale(c, 0.92 + 0.16 * grain);
      double bits = periodic_noise(23, x, y, 32);
      if (bits < 0.12)
        c = mix(c, crumb, 0.7);
      else if (bits > 0.93)
        c = mix(c, stone, 0.75);
      put(&rgb, x, y, c);
    }
  return rgb;
}

// Grass: green blades in streaks, lighter and yellowed tips, dark roots and
// a few patches of soil showing through.
std::vector<uint8_t> grass() {
  std::vector<uint8_t> rgb((size_t)tile_side * tile_side * 3);
  const colour deep = {38, 74, 28}, mid = {70, 120, 44}, tip = {146, 160, 70}, soil = {112, 86, 58};
  for (int y = 0; y < tile_side; y++)
    for (int x = 0; x < tile_side; x++) {
      double patch = fractal_noise(31, x, y, 4, 2);
      // Blades: noise stretched along y, so strokes run up the tile.
      double blade = periodic_noise(32, x, y * 0.25, 64);
      double fine = hash_unit(33, x, y);
      colour c = mix(deep, mid, 0.35 + 0.65 * blade);
      if (fine > 0.9)
        c = mix(c, tip, 0.6);
      else if (fine < 0.08)
        c = mix(c, deep, 0.7);
      c = scale(c, 0.85 + 0.3 * patch);
      if (patch < 0.28)
        c = mix(c, soil, (0.28 - patch) * 2.5);
      put(&rgb, x, y, c);
    }
  return rgb;
}

// Mud: dark wet soil churned into ridges, soaked patches and puddles of
// muddy water with a soft sheen.
std::vector<uint8_t> mud() {
  std::vector<uint8_t> rgb((size_t)tile_side * tile_side * 3);
  const colour base = {94, 70, 47}, soaked = {56, 41, 28}, water = {74, 64, 52}, sheen = {128, 120, 104};
  for (int y = 0; y < tile_side; y++)
    for (int x = 0; x < tile_side; x++) {
      double wet = fractal_noise(41, x, y, 4, 3);
      double churn = fractal_noise(44, x, y, 16, 2);
      double grain = hash_unit(42, x, y) - 0.5;
      colour c = mix(base, soaked, wet * 0.8 + 0.2 * churn);
      if (wet > 0.6) {
        double deep = smooth((wet - 0.6) / 0.4 > 1 ? 1 : (wet - 0.6) / 0.4);
        c = mix(c, water, deep);
        double glint = periodic_noise(43, x, y, 8);
        c = mix(c, sheen, deep * smooth(glint) * 0.6);
        grain *= 1 - deep;
      }
      c = scale(c, 0.95 + 0.1 * grain);
      put(&rgb, x, y, c);
    }
  return rgb;
}

// ---------------------------------------------------------------- roost

// One thrown clump: a handful of irregular clods on transparency, pale so
// the roost type's colour tints it.
std::vector<uint8_t> roost_image() {
  const int s = 32;
  std::vector<uint8_t> rgba((size_t)s * s * 4, 0);
  for (int k = 0; k < 14; k++) {
    double cx = 6 + 20 * hash_unit(51, k, 0), cy = 6 + 20 * hash_unit(51, k, 1);
    double r = 1.5 + 3.0 * hash_unit(51, k, 2);
    for (int y = 0; y < s; y++)
      for (int x = 0; x < s; x++) {
        double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        double rough = r * (0.8 + 0.4 * hash_unit(52 + k, x, y));
        double d = std::sqrt(dx * dx + dy * dy);
        if (d >= rough)
          continue;
        uint8_t *p = &rgba[((size_t)y * s + x) * 4];
        double shade = 200 + 55 * (1 - d / rough) - 30 * hash_unit(53, x, y);
        double alpha = 255 * (1 - (d / rough) * (d / rough) * 0.6);
        if (alpha > p[3]) {
          p[0] = p[1] = p[2] = byte_of(shade);
          p[3] = byte_of(alpha);
        }
      }
  }
  return rgba;
}

// ---------------------------------------------------------------- knobby tread

// Depth of the knobby print at (x, y): x runs along the travel (the mark's
// length), y across the tyre. 1 inside a knob's imprint, 0 on the pressed
// band between knobs, -1 beyond the tyre's edge. Rows of knobs alternate
// between one centre knob and two shoulder knobs, two pairs per image.
double knob_depth(int x, int y) {
  const int n = 64;
  double across = (y + 0.5) / n;  // 0 .. 1
  if (across < 0.08 || across > 0.92)
    return -1;
  int row = x / 16, in_row = x % 16;
  if (in_row < 3 || in_row > 12)
    return 0;
  if (row % 2 == 0)
    return across > 0.36 && across < 0.64 ? 1 : 0;
  return (across > 0.12 && across < 0.34) || (across > 0.66 && across < 0.88) ? 1 : 0;
}

struct tread_images {
  std::vector<uint8_t> colour, normal, spec;
};

tread_images knobby_tread() {
  const int n = 64;
  tread_images t;
  t.colour.assign((size_t)n * n * 4, 0);
  t.normal.assign((size_t)n * n * 4, 0);
  t.spec.assign((size_t)n * n * 4, 0);
  // Depth softened over the neighbours, so the normal map has slopes.
  std::vector<double> h((size_t)n * n);
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      double sum = 0;
      for (int j = -1; j <= 1; j++)
        for (int i = -1; i <= 1; i++) {
          int xx = (x + i + n) % n, yy = y + j < 0 ? 0 : (y + j >= n ? n - 1 : y + j);
          double d = knob_depth(xx, yy);
          sum += d < 0 ? 0 : d;
        }
      h[(size_t)y * n + x] = sum / 9;
    }
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      size_t i = (size_t)y * n + x;
      double d = knob_depth(x, y);
      double grain = hash_unit(61, x, y) - 0.5;
      uint8_t *c = &t.colour[i * 4], *nm = &t.normal[i * 4], *sp = &t.spec[i * 4];
      if (d < 0)
        continue;  // outside the tyre: nothing painted
      // Imprints are darker compacted soil; the band between knobs lighter.
      double shade = d > 0.5 ? 62 : 92;
      c[0] = byte_of((shade + 10 * grain) * 1.0);
      c[1] = byte_of((shade + 10 * grain) * 0.74);
      c[2] = byte_of((shade + 10 * grain) * 0.52);
      double edge = (y + 0.5) / n;
      double fade = edge < 0.16 ? (edge - 0.08) / 0.08 : edge > 0.84 ? (0.92 - edge) / 0.08 : 1;
      c[3] = byte_of((d > 0.5 ? 170 : 80) * fade);
      // Imprints lie lower: the slope of -h gives the normal.
      double dx = h[(size_t)y * n + (x + 1) % n] - h[(size_t)y * n + (x + n - 1) % n];
      double dy = h[(size_t)(y + 1 < n ? y + 1 : y) * n + x] - h[(size_t)(y > 0 ? y - 1 : y) * n + x];
      double nx = dx * 1.5, ny = dy * 1.5, nz = 1;
      double len = std::sqrt(nx * nx + ny * ny + nz * nz);
      nm[0] = byte_of(128 + 127 * nx / len);
      nm[1] = byte_of(128 + 127 * ny / len);
      nm[2] = byte_of(128 + 127 * nz / len);
      nm[3] = c[3];
      // Pressed soil shines a little, the imprints' floors most.
      sp[0] = sp[1] = sp[2] = byte_of(d > 0.5 ? 90 + 20 * grain : 40);
      sp[3] = c[3];
    }
  return t;
}

// ---------------------------------------------------------------- tileinfo

const char tileinfo[] =
    "name groomed dirt\n"
    "texture @rabbithill/groomed.png\n"
    "friction 1.05 0\n"
    "friction 1.2 3\n"
    "friction 1.0 10\n"
    "friction 0.8 40\n"
    "slip_function 0\n"
    "roll_resist 3 10 1\n"
    "roll_resist 4 12 60\n"
    "roost count=8 dig=0.8 size=0.2 r=162 g=124 b=86 fade_a=-3\n"
    "treadmark texture=@rabbithill/knobby.png size=0.6 aspect=1 spacing=0.6 speed_threshold=3\n"
    "erode_depth 0.6\n"
    "erode_limit 0 1 1\n"
    "erode_limit 0.5 0.5 0.5\n"
    "erode_limit 1.5 0.15 0.1\n"
    "addtile\n"
    "name loose dirt\n"
    "texture @rabbithill/loose.png\n"
    "friction 0.9 0\n"
    "friction 1.05 4\n"
    "friction 0.85 14\n"
    "friction 0.7 40\n"
    "slip_function 1\n"
    "roll_resist 6 18 1\n"
    "roll_resist 8 22 60\n"
    "roost count=14 dig=1.4 size=0.25 grow=5 r=136 g=96 b=62 fade_a=-2\n"
    "roost count=4 dig=0.5 size=0.5 slow_speed=20 r=120 g=84 b=54 fade_a=-4\n"
    "treadmark texture=@rabbithill/knobby.png size=0.65 aspect=1 spacing=0.6\n"
    "erode_depth 1.2\n"
    "erode_inner_depth 0.2\n"
    "erode_limit 0 1 1\n"
    "erode_limit 1 0.6 0.6\n"
    "erode_limit 2.5 0.2 0.2\n"
    "addtile\n"
    "name grass\n"
    "texture @rabbithill/grass.png\n"
    "friction 0.85 0\n"
    "friction 0.95 3\n"
    "friction 0.7 10\n"
    "friction 0.55 40\n"
    "slip_function 0\n"
    "roll_resist 4 9 1\n"
    "roll_resist 5 11 60\n"
    "roost count=5 dig=0.4 size=0.2 r=84 g=126 b=52 fade_a=-3\n"
    "treadmark texture=@rabbithill/knobby.png size=0.6 aspect=1 spacing=0.6 slip_threshold=3\n"
    "erode_depth 0.3\n"
    "erode_inner_depth 0.05\n"
    "erode_limit 0 1 1\n"
    "erode_limit 0.25 0.3 0.2\n"
    "addtile\n"
    "name mud\n"
    "texture @rabbithill/mud.png\n"
    "friction 0.7 0\n"
    "friction 0.8 3\n"
    "friction 0.6 10\n"
    "friction 0.45 40\n"
    "slip_function 2\n"
    "roll_resist 10 30 1\n"
    "roll_resist 12 36 60\n"
    "roost splash=1 count=16 dig=1.2 size=0.3 grow=3 drag=0.8 r=78 g=60 b=44 a=230 fade_a=-2\n"
    "roost count=6 dig=0.6 size=0.4 r=70 g=52 b=38 fade_a=-3\n"
    "treadmark texture=@rabbithill/knobby.png size=0.7 aspect=1 spacing=0.6\n"
    "erode_depth 1.6\n"
    "erode_inner_depth 0.3\n"
    "erode_downhill_scale 0.5\n"
    "erode_limit 0 1 1\n"
    "erode_limit 1.5 0.5 0.5\n"
    "erode_limit 3 0.1 0.1\n"
    "addtile\n";

// The same four tiles in the older one-line-per-tile form: friction and
// rolling resistance, then the texture name without its "@".
const char texturelist[] =
    "1.05 3 10 rabbithill/groomed.png\n"
    "0.9 6 18 rabbithill/loose.png\n"
    "0.85 4 9 rabbithill/grass.png\n"
    "0.7 10 30 rabbithill/mud.png\n";

}  // namespace

// The text with every "rabbithill/" naming the track's own folder.
static std::string in_folder(const char *text, const std::string &folder) {
  std::string s = text, from = "rabbithill/";
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + folder.size() + 1))
    s.replace(at, from.size(), folder + "/");
  return s;
}

// One track's copy of the tiles, so a track archive stands on its own.
static int tiles_for(data_list *list, const std::string &folder) {
  const std::string dir = folder + "/";
  struct {
    const char *name;
    std::vector<uint8_t> (*make)();
  } tiles[] = {{"groomed.png", groomed_dirt}, {"loose.png", loose_dirt}, {"grass.png", grass}, {"mud.png", mud}};
  int ok = data_add(list, dir + "tileinfo", in_folder(tileinfo, folder)) &&
           data_add(list, dir + "texturelist", in_folder(texturelist, folder));
  for (const auto &t : tiles) {
    std::string png;
    ok = ok && data_add(list, dir + t.name, png, png_rgb8(&png, tile_side, tile_side, t.make()));
  }
  tread_images tread = knobby_tread();
  std::string a, b, c, r;
  ok = ok && data_add(list, dir + "knobby.png", a, png_rgba8(&a, 64, 64, tread.colour)) &&
       data_add(list, dir + "knobby_tnorm.png", b, png_rgba8(&b, 64, 64, tread.normal)) &&
       data_add(list, dir + "knobby_tspec.png", c, png_rgba8(&c, 64, 64, tread.spec));
  return ok;
}

int gen_terrain_tiles(data_list *list) {
  for (const std::string &folder : course_track_folders())
    if (!tiles_for(list, folder))
      return 0;
  std::string r;
  return data_add(list, "roost.png", r, png_rgba8(&r, 32, 32, roost_image()));
}
