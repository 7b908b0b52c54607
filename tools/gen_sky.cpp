// The default sky: the five faces of the sky box around the camera
// ("sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm", "sky-u.ppm"), the
// environment image that shiny models reflect ("sky-env.ppm"), and the
// lens-flare elements of the sun ("flare-glow.png", "flare-ring.png").
// The sun stands where the default track's light comes from, so the sky,
// the shading and the flare agree. Every texel is the sky's colour in the
// direction through it: a blue that pales toward the horizon, a warm
// glow on the sun's side, the sun's disc and halo, a few soft clouds, and
// hazy ground below the horizon. Deterministic: libm and integer hashes.
#include "tools/course.h"
#include "tools/data_generators.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int FACE = 256;  // texels a side
constexpr int ENV = 128;

// Corners of each face as seen from inside the cube -1..1, top-left,
// top-right and bottom-left, in the order the game draws them: north (z =
// -1), east (x = +1), south (z = +1), west (x = -1), up (y = +1). The game
// maps texture coordinates 1/128 .. 127/128 across each face.
struct face {
  const char *name;
  double tl[3], tr[3], bl[3];
};
const face faces[5] = {
    {"sky-n.ppm", {-1, 1, -1}, {1, 1, -1}, {-1, -1, -1}},
    {"sky-e.ppm", {1, 1, -1}, {1, 1, 1}, {1, -1, -1}},
    {"sky-s.ppm", {1, 1, 1}, {-1, 1, 1}, {1, -1, 1}},
    {"sky-w.ppm", {-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}},
    {"sky-u.ppm", {1, 1, -1}, {-1, 1, -1}, {1, 1, 1}},
};

struct rgb {
  double r, g, b;
};

rgb mix(rgb a, rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Smooth value noise on a lattice of integer hashes, 0..1.
double lattice(int x, int y, uint32_t seed) { return (data_hash((uint32_t)x, (uint32_t)y, seed) & 0xffff) / 65535.0; }
double value_noise(double x, double y, uint32_t seed) {
  int ix = (int)std::floor(x), iy = (int)std::floor(y);
  double fx = course_smooth(x - ix), fy = course_smooth(y - iy);
  double a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
  double c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
  return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

// Sky colour toward the unit direction d, with the unit sun direction s.
rgb sky_colour(const double *d, const double *s) {
  const rgb zenith = {0.23, 0.42, 0.78}, horizon = {0.72, 0.80, 0.88}, warm = {0.98, 0.86, 0.66};
  const rgb ground = {0.34, 0.36, 0.28}, haze = {0.62, 0.66, 0.66};
  double cos_sun = d[0] * s[0] + d[1] * s[1] + d[2] * s[2];
  double elevation = std::asin(std::clamp(d[1], -1.0, 1.0));
  if (elevation < 0) {
    // Distant land under a haze that thickens toward the horizon.
    double t = std::min(1.0, -elevation / 0.35);
    return mix(haze, ground, std::sqrt(t));
  }
  double up = std::pow(elevation / (M_PI / 2), 0.55);
  rgb c = mix(horizon, zenith, up);
  // The side of the sun glows warm near the horizon.
  double side = std::pow(std::max(0.0, (1 + cos_sun) / 2), 6);
  c = mix(c, warm, 0.55 * side * (1 - up));
  // Soft clouds: noise over the sky dome's plane, thinning toward the zenith.
  double px = d[0] / (d[1] + 0.15), pz = d[2] / (d[1] + 0.15);
  double n = 0.6 * value_noise(px * 2.2, pz * 2.2, 11) + 0.4 * value_noise(px * 5.1, pz * 5.1, 12);
  double cloud = std::clamp((n - 0.58) * 3.0, 0.0, 1.0) * std::clamp(elevation / 0.08, 0.0, 1.0);
  c = mix(c, {0.95, 0.95, 0.96}, 0.7 * cloud);
  // The halo and the disc of the sun (about 1.2 degrees across).
  double angle = std::acos(std::clamp(cos_sun, -1.0, 1.0));
  double halo = std::exp(-angle * 9.0) * 0.55 + std::exp(-angle * 40.0) * 0.45;
  c = mix(c, {1.0, 0.97, 0.9}, std::min(1.0, halo));
  if (angle < 0.0105)
    c = {1.0, 1.0, 0.97};
  return c;
}

uint8_t to_byte(double v) { return (uint8_t)std::lround(std::clamp(v, 0.0, 1.0) * 255); }

std::string ppm(int width, int height, const std::vector<uint8_t> &rgb) {
  return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
         std::string(rgb.begin(), rgb.end());
}

std::string face_image(const face &f, const double *sun) {
  std::vector<uint8_t> pixels((size_t)FACE * FACE * 3);
  for (int y = 0; y < FACE; y++)
    for (int x = 0; x < FACE; x++) {
      // Texel centre in texture coordinates, then across the face as drawn.
      double u = ((x + 0.5) / FACE - 1.0 / 128) * 128 / 126, v = ((y + 0.5) / FACE - 1.0 / 128) * 128 / 126;
      double d[3];
      for (int i = 0; i < 3; i++)
        d[i] = f.tl[i] + (f.tr[i] - f.tl[i]) * u + (f.bl[i] - f.tl[i]) * v;
      double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (double &c : d)
        c /= n;
      rgb c = sky_colour(d, sun);
      uint8_t *p = &pixels[((size_t)y * FACE + x) * 3];
      p[0] = to_byte(c.r), p[1] = to_byte(c.g), p[2] = to_byte(c.b);
    }
  return ppm(FACE, FACE, pixels);
}

// The environment: the sky seen all round, elevation down the rows (the
// zenith at the top, the ground at the bottom) and heading across them.
std::string environment_image(const double *sun) {
  std::vector<uint8_t> pixels((size_t)ENV * ENV * 3);
  for (int y = 0; y < ENV; y++)
    for (int x = 0; x < ENV; x++) {
      double elevation = M_PI / 2 - (y + 0.5) / ENV * M_PI, heading = (x + 0.5) / ENV * 2 * M_PI;
      double d[3] = {std::sin(heading) * std::cos(elevation), std::sin(elevation),
                     std::cos(heading) * std::cos(elevation)};
      rgb c = sky_colour(d, sun);
      uint8_t *p = &pixels[((size_t)y * ENV + x) * 3];
      p[0] = to_byte(c.r), p[1] = to_byte(c.g), p[2] = to_byte(c.b);
    }
  return ppm(ENV, ENV, pixels);
}

// A white flare element whose alpha follows a radial profile of r (0 at
// the centre, 1 at the edge).
int flare_image(data_list *list, const char *name, double (*profile)(double)) {
  const int side = 64;
  std::vector<uint8_t> rgba((size_t)side * side * 4);
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      double dx = (x + 0.5) / side * 2 - 1, dy = (y + 0.5) / side * 2 - 1;
      uint8_t *p = &rgba[((size_t)y * side + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = to_byte(profile(std::sqrt(dx * dx + dy * dy)));
    }
  std::string png;
  int ok = png_rgba8(&png, side, side, rgba);
  return data_add(list, name, png, ok);
}

double glow_profile(double r) { return r >= 1 ? 0 : std::pow(1 - r, 2.2); }
double ring_profile(double r) {
  double t = (r - 0.8) / 0.12;
  return r >= 1 ? 0 : 0.8 * std::exp(-t * t) + 0.15 * (1 - r);
}

}  // namespace

int gen_sky(data_list *list) {
  course c;
  if (!course_read(TORVALE_DATA_DIR "/rabbithill/course.txt", &c))
    return 0;
  double sun[3] = {c.sun_vector[0], c.sun_vector[1], c.sun_vector[2]};
  double n = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
  for (double &v : sun)
    v /= n;
  int ok = 1;
  for (const face &f : faces)
    ok = ok && data_add(list, f.name, face_image(f, sun));
  return ok && data_add(list, "sky-env.ppm", environment_image(sun)) &&
         flare_image(list, "flare-glow.png", glow_profile) && flare_image(list, "flare-ring.png", ring_profile);
}
