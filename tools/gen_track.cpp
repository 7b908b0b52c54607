// The tracks of the default data ("rabbithill", the default, and the small
// "practice" field): each one's ground (heights as a 16-bit PNG behind a
// "terrain.hf" header), cast shadows toward its sun, the tile map chosen by
// distance from the centreline, the start line and arrow decals with their
// textures, the lighting and camera files, the map the HUD shows and the
// display name. Everything comes from the track's course source
// data/<track>/course.txt.
#include "tools/course.h"
#include "tools/data_generators.h"
#include "tools/track_ground.h"
#include "tools/track_view.h"

#include <cmath>
#include <cstdio>

// Ground tiles shared with the track's tileinfo.
enum { TILE_GROOMED = 0, TILE_LOOSE = 1, TILE_GRASS = 2, TILE_MUD = 3 };

// Light reaching each grid point along the ray toward the sun: 255 fully
// lit, 0 in full shadow. The ray is marched one spacing at a time until it
// rises above the highest ground or leaves the terrain; ground closer
// above the ray than a penumbra growing with distance shades partly, so
// shadow edges soften away from their casters.
static std::vector<uint8_t> cast_shadows(const course *c, const track_ground *g) {
  int n = g->side;
  std::vector<uint8_t> light((size_t)n * n, 255);
  double sx = c->sun_vector[0], sy = c->sun_vector[1], sz = c->sun_vector[2];
  double across = std::sqrt(sx * sx + sz * sz);
  if (!(across > 1e-6) || !(sy > 0))
    return light;  // sun straight overhead, or below the horizon: nothing cast
  double dx = sx / across, dz = sz / across, rise = sy / across;
  double step = g->spacing;
  for (int iz = 0; iz < n; iz++)
    for (int ix = 0; ix < n; ix++) {
      double x = ix * g->spacing, z = iz * g->spacing;
      double y = g->heights[(size_t)iz * n + ix] + 0.05;
      double shade = 0;
      for (int k = 1;; k++) {
        double d = k * step, qx = x + dx * d, qz = z + dz * d, ray = y + rise * d;
        if (qx < 0 || qz < 0 || qx > c->extent || qz > c->extent || ray > g->height_max)
          break;
        double over = (track_ground_height(g, qx, qz) - ray) / (0.15 * d + 0.25);
        shade = over > shade ? over : shade;
        if (shade >= 1)
          break;
      }
      shade = shade > 1 ? 1 : shade;
      light[(size_t)iz * n + ix] = (uint8_t)std::floor(255 * (1 - shade) + 0.5);
    }
  return light;
}

// One tile per 2 x 2 cells, chosen at the tile's centre: groomed dirt on
// the bed, loose dirt on banked berms, the bed's edge and the built-up
// sides of jumps, mud where the course says, grass elsewhere.
static std::vector<uint8_t> tile_map(const course *c) {
  int tiles = 1 << c->bits;
  std::vector<uint8_t> map((size_t)tiles * tiles);
  double half = c->width / 2;
  for (int row = 0; row < tiles; row++)
    for (int col = 0; col < tiles; col++) {
      double x = (2 * col + 1) * c->spacing, z = (2 * row + 1) * c->spacing;
      course_place p;
      uint8_t tile = TILE_GRASS;
      if (course_nearest(c, x, z, half + 8 + c->shoulder, &p)) {
        double a = std::fabs(p.lateral);
        double lip = course_edge_extra(c, p.s, p.lateral);
        if (a < half) {
          if (course_strength(c, COURSE_MUD, p.s) > 0.3)
            tile = TILE_MUD;
          else if (lip > 1 && a > half / 2)
            tile = TILE_LOOSE;
          else
            tile = TILE_GROOMED;
        } else if (a < half + lip + 4) {  // at least one tile wide
          tile = TILE_LOOSE;
        } else if (std::fabs(course_profile(c, p.s, p.lateral)) > 0.8 && a < half + lip + 0.75 * c->shoulder) {
          tile = TILE_LOOSE;
        }
      }
      map[(size_t)row * tiles + col] = tile;
    }
  return map;
}

// Painted decal textures: RGBA paint with coverage in alpha, and the two
// companions the loader looks for: a flat normal map and a glossy
// specular map, each with the paint's alpha so only the paint changes the
// ground.
static int add_paint(data_list *list, const std::string &base, int width, int height, const uint8_t colour[3],
                     double (*coverage)(double u, double v, int x, int y)) {
  std::vector<uint8_t> paint((size_t)width * height * 4), normal(paint.size()), spec(paint.size());
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      // 4 x 4 samples per texel smooth the painted edges.
      double sum = 0;
      for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
          sum += coverage((x + (i + 0.5) / 4) / width, (y + (j + 0.5) / 4) / height, x, y);
      uint8_t a = (uint8_t)std::floor(sum / 16 * 235 + 0.5);
      size_t o = ((size_t)y * width + x) * 4;
      const uint8_t n[4] = {128, 128, 255, a}, s[4] = {48, 255, 255, a};
      for (int k = 0; k < 3; k++)
        paint[o + k] = colour[k];
      paint[o + 3] = a;
      for (int k = 0; k < 4; k++) {
        normal[o + k] = n[k];
        spec[o + k] = s[k];
      }
    }
  std::string a, b, d;
  return data_add(list, base + ".png", a, png_rgba8(&a, width, height, paint)) &&
         data_add(list, base + "_tnorm.png", b, png_rgba8(&b, width, height, normal)) &&
         data_add(list, base + "_tspec.png", d, png_rgba8(&d, width, height, spec));
}

// A worn stripe of paint along u: full across, a few texels thinned.
static double stripe(double, double v, int x, int y) {
  if (v < 0.08 || v > 0.92)
    return 0;
  return (data_hash((uint32_t)x, (uint32_t)y, 77) & 7) == 0 ? 0.6 : 1;
}

// An arrow pointing toward +u: a shaft and a head.
static double arrow_shape(double u, double v, int, int) {
  double y = std::fabs(v - 0.5);
  if (u >= 0.06 && u <= 0.58 && y <= 0.11)
    return 1;
  if (u >= 0.52 && u <= 0.94 && y <= 0.42 * (0.94 - u) / 0.42)
    return 1;
  return 0;
}

// The HUD's map of the course ("map.png", 256 x 256, column = x, row =
// z): the groomed bed over a see-through field, its edges dark, the start
// line white. The HUD lays it in a corner, so the field is faint.
static std::string track_map(const course *c) {
  const int n = 256;
  std::vector<uint8_t> rgba((size_t)n * n * 4);
  double half = c->width / 2, px = c->extent / n;
  for (int row = 0; row < n; row++)
    for (int col = 0; col < n; col++) {
      // 2 x 2 samples per pixel: the bed is a few pixels wide.
      int bed = 0, edge = 0, start = 0;
      for (int j = 0; j < 2; j++)
        for (int i = 0; i < 2; i++) {
          double x = (col + (i + 0.5) / 2) * px, z = (row + (j + 0.5) / 2) * px;
          course_place p;
          if (!course_nearest(c, x, z, half + 3 * px, &p))
            continue;
          if (std::fabs(p.lateral) <= half) {
            bed++;
            start += std::fmin(p.s, c->length - p.s) <= px;
          } else {
            edge++;
          }
        }
      uint8_t *o = &rgba[((size_t)row * n + col) * 4];
      if (start >= 2) {
        o[0] = o[1] = o[2] = 250, o[3] = 255;
      } else if (bed > 0) {
        o[0] = 196, o[1] = 150, o[2] = 98, o[3] = (uint8_t)(150 + 105 * bed / 4);
      } else if (edge > 0) {
        o[0] = 48, o[1] = 36, o[2] = 24, o[3] = 200;
      } else {
        o[0] = 40, o[1] = 86, o[2] = 44, o[3] = 96;
      }
    }
  std::string png;
  return png_rgba8(&png, n, n, rgba) ? png : std::string();
}

static int gen_one_track(data_list *list, const std::string &folder) {
  course c;
  track_ground g;
  if (!track_ground_read(course_source_path(folder).c_str(), &c, &g))
    return 0;
  const std::string dir = c.folder + "/";
  int n = g.side;

  std::string png;
  int ok = data_add(list, dir + "terrain.hf",
                    data_format("%d %f %f %f\n", c.bits, c.spacing, (double)g.height_min, (double)g.height_max)) &&
           data_add(list, dir + "terrain.png", png, png_grey16(&png, n, n, g.samples));

  std::vector<uint8_t> light = cast_shadows(&c, &g);
  ok = ok && data_add(list, dir + "shadows.pgm",
                      data_format("P5\n%d %d\n255\n", n, n) + std::string(light.begin(), light.end()));
  std::vector<uint8_t> map = tile_map(&c);
  ok = ok && data_add(list, dir + "tilemap", std::string(map.begin(), map.end()));

  // Decals, in the loader's pattern: [x z] angle size aspect texture. A
  // decal's length runs along (cos angle, -sin angle).
  double x, z, tx, tz;
  course_at(&c, 0, &x, &z, &tx, &tz);
  double line_width = 1.5, line_length = c.width + 2;
  std::string decals = data_format("[%f %f] %f %f %f %s\n", x, z, std::atan2(-tx, -tz), line_width,
                              line_length / line_width, ("@" + dir + "startline.png").c_str());
  course_at(&c, c.arrow_s, &x, &z, &tx, &tz);
  decals += data_format("[%f %f] %f %f %f %s\n", x, z, std::atan2(-tz, tx), 5.0, 2.0, ("@" + dir + "arrow.png").c_str());
  static const uint8_t white[3] = {240, 240, 236}, yellow[3] = {236, 196, 40};
  ok = ok && data_add(list, dir + "decals", decals) && add_paint(list, dir + "startline", 256, 16, white, stripe) &&
       add_paint(list, dir + "arrow", 128, 64, yellow, arrow_shape);

  ok = ok && data_add(list, dir + "lighting", track_lighting_text(&c)) &&
       data_add(list, dir + "cameras", track_cameras_text(&c)) && data_add(list, dir + "desc", c.name + "\n");
  std::string hud_map = track_map(&c);
  return ok && data_add(list, dir + "map.png", hud_map, !hud_map.empty());
}

int gen_track(data_list *list) {
  for (const std::string &folder : course_track_folders())
    if (!gen_one_track(list, folder))
      return 0;
  return 1;
}
