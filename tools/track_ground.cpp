#include "tools/track_ground.h"

#include "tools/data_files.h"

#include <cmath>
#include <cstdio>

// Lattice value noise in -1 .. 1 with a quintic fade between lattice
// points, so the ground has no creases.
static double value_noise(double x, double z, uint32_t seed) {
  double fx = std::floor(x), fz = std::floor(z);
  int ix = (int)fx, iz = (int)fz;
  double u = x - fx, v = z - fz;
  auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
  auto lattice = [seed](int a, int b) {
    return (double)(data_hash((uint32_t)a, (uint32_t)b, seed) >> 8) * (2.0 / 16777216.0) - 1;
  };
  double a = lattice(ix, iz), b = lattice(ix + 1, iz), c = lattice(ix, iz + 1), d = lattice(ix + 1, iz + 1);
  u = fade(u);
  v = fade(v);
  return a + (b - a) * u + (c - a) * v + (a - b - c + d) * u * v;
}

static uint32_t course_seed(const course *c) {
  uint32_t h = 0;
  for (unsigned char ch : c->folder)
    h = data_hash(h, ch);
  return h;
}

double track_ground_natural(const course *c, double x, double z) {
  uint32_t seed = course_seed(c);
  double e = c->extent;
  // Broad swells, smaller rolls and a little roughness.
  double h = 8 * value_noise(x / 256, z / 256, seed) + 3 * value_noise(x / 110, z / 110, seed + 1) +
             0.8 * value_noise(x / 40, z / 40, seed + 2);
  // The hill the field lies on, under the middle of the course.
  double dx = x - 0.55 * e, dz = z - 0.53 * e;
  h += 10 * course_smooth(1 - std::sqrt(dx * dx + dz * dz) / (0.41 * e));
  // Banks rising toward the borders close the view; one rise per axis,
  // added, so the corners round off instead of creasing, and their height
  // wanders along the border.
  double bank = course_smooth((110 - std::fmin(x, e - x)) / 110) + course_smooth((110 - std::fmin(z, e - z)) / 110);
  h += bank * 16 * (1 + 0.45 * value_noise(x / 180, z / 180, seed + 3));
  return c->relief * h;
}

// The bed's base height along the course: the natural ground under the
// centreline, averaged twice over a window of about 180 ft so the course
// follows the land without its small rolls.
static std::vector<double> bed_base(const course *c) {
  size_t n = c->line.size();
  std::vector<double> h(n);
  for (size_t i = 0; i < n; i++)
    h[i] = track_ground_natural(c, c->line[i].x, c->line[i].z);
  int half = (int)(90 / c->step);
  if (half < 1)
    half = 1;
  if ((size_t)(2 * half + 1) > n)
    half = (int)((n - 1) / 2);
  for (int pass = 0; pass < 2; pass++) {
    std::vector<double> sum(n + 1, 0);
    for (size_t i = 0; i < n; i++)
      sum[i + 1] = sum[i] + h[i];
    std::vector<double> out(n);
    for (size_t i = 0; i < n; i++) {
      // Window i - half .. i + half round the loop.
      long a = (long)i - half, b = (long)i + half + 1;
      double total = 0;
      if (a < 0)
        total += sum[n] - sum[(size_t)(a + (long)n)], a = 0;
      if (b > (long)n)
        total += sum[(size_t)(b - (long)n)], b = (long)n;
      total += sum[(size_t)b] - sum[(size_t)a];
      out[i] = total / (2 * half + 1);
    }
    h = out;
  }
  return h;
}

static double base_at(const course *c, const std::vector<double> &base, double s) {
  double u = course_wrap(c, s) / c->step;
  size_t i = (size_t)u;
  if (i >= base.size())
    i = base.size() - 1;
  double f = u - (double)i;
  return base[i] + f * (base[(i + 1) % base.size()] - base[i]);
}

int track_ground_build(const course *c, track_ground *g) {
  int n = (1 << (c->bits + 1)) + 1;
  g->side = n;
  g->spacing = c->spacing;
  std::vector<double> base = bed_base(c);
  std::vector<double> h((size_t)n * n);
  double half_bed = c->width / 2;
  double reach = half_bed + 8 + c->shoulder + 1;  // past the widest berm lip and its shoulder
  for (int iz = 0; iz < n; iz++)
    for (int ix = 0; ix < n; ix++) {
      double x = ix * c->spacing, z = iz * c->spacing;
      double natural = track_ground_natural(c, x, z);
      course_place p;
      double y = natural;
      if (course_nearest(c, x, z, reach, &p)) {
        double a = std::fabs(p.lateral);
        double flat = half_bed + course_edge_extra(c, p.s, p.lateral);
        double bed = base_at(c, base, p.s) + course_profile(c, p.s, p.lateral);
        if (a < half_bed)
          bed -= c->dish * (1 - (a / half_bed) * (a / half_bed));
        double t = c->shoulder > 0 ? (a - flat) / c->shoulder : (a > flat ? 1 : 0);
        y = bed + (natural - bed) * course_smooth(t);
      }
      h[(size_t)iz * n + ix] = y;
    }
  double lo = h[0], hi = h[0];
  for (double v : h) {
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  // Whole-foot limits a foot beyond the extremes print exactly in the
  // header and leave no sample at either end of the range.
  double min = std::floor(lo) - 1, max = std::ceil(hi) + 1;
  if (max - min > 65535) {
    fprintf(stderr, "track_ground: heights span %.0f ft, too much for 16-bit samples\n", max - min);
    return 0;
  }
  g->height_min = (float)min;
  g->height_max = (float)max;
  g->samples.resize(h.size());
  g->heights.resize(h.size());
  float span = g->height_max - g->height_min;
  for (size_t i = 0; i < h.size(); i++) {
    double q = std::floor((h[i] - min) / (max - min) * 65535 + 0.5);
    g->samples[i] = (uint16_t)(q < 0 ? 0 : q > 65535 ? 65535 : q);
    // The game's reading: double from the float difference, stored as float.
    g->heights[i] = (float)(g->height_min + (double)span * g->samples[i] / 65535);
  }
  return 1;
}

float track_ground_height(const track_ground *g, double x, double z) {
  int n = g->side;
  float inv = (float)(1 / g->spacing);
  float u = (float)x * inv, v = (float)z * inv;
  int ix = (int)std::floor(u), iz = (int)std::floor(v);
  float fx = u - ix, fz = v - iz;
  auto at = [g, n](int a, int b) {
    a = a < 0 ? 0 : a >= n ? n - 1 : a;
    b = b < 0 ? 0 : b >= n ? n - 1 : b;
    return g->heights[(size_t)b * n + a];
  };
  float h00 = at(ix, iz), h10 = at(ix + 1, iz), h01 = at(ix, iz + 1), h11 = at(ix + 1, iz + 1);
  if ((ix ^ iz) & 1) {
    if (fx + fz <= 1)
      return h00 + fx * (h10 - h00) + fz * (h01 - h00);
    return h11 + (1 - fx) * (h01 - h11) + (1 - fz) * (h10 - h11);
  }
  if (fz <= fx)
    return h10 + (1 - fx) * (h00 - h10) + fz * (h11 - h10);
  return h01 + fx * (h11 - h01) + (1 - fz) * (h00 - h01);
}

int track_ground_read(const char *path, course *c, track_ground *g) {
  return course_read(path, c) && track_ground_build(c, g);
}
