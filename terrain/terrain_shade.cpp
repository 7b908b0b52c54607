/*
 * Turns the height slope at one grid point, its shadow byte and the shared lighting record into a
 * colour; neighbour lookups are clamped, so border points work too.
 */
#include "terrain/terrain_shade.h"

#include "state/game_state.h"
#include "terrain/terrain.h"

#include <cmath>

void terrain_shade_colour(const terrain_record *terrain, int x, int z, uint8_t rgb[3]) {
  int n = terrain->side, last = n - 1;
  auto h = [terrain, n, last](int a, int b) {
    a = a < 0 ? 0 : a > last ? last : a;
    b = b < 0 ? 0 : b > last ? last : b;
    return (double)terrain->heights[(size_t)b * n + a];
  };
  double d = 2.0 * terrain->spacing;
  double gz = (h(x, z + 1) - h(x, z - 1)) * d;
  double gx = (h(x + 1, z) - h(x - 1, z)) * d;
  const float *sun = lighting.sun_vector;
  // The normal before scaling is (-gx, d * d, -gz). With spacing 1 and a rise of 2 across x, d is
  // 2 and gx is 4, giving (-4, 4, 0), a 45 degree slope.
  double l = (d * d * sun[1] - gz * sun[2] - gx * sun[0]) / std::sqrt(d * d * d * d + gz * gz + gx * gx);
  l = l < 0 ? 0 : l > 1 ? 1 : l;
  if (terrain->shadows) {
    int cx = x < 0 ? 0 : x > last ? last : x, cz = z < 0 ? 0 : z > last ? last : z;
    l *= 1.0 - terrain->shadows[(size_t)cz * n + cx] / 255.0;
  }
  for (int c = 0; c < 3; c++) {
    double v = (l * lighting.sun_color[c] + lighting.ambient[c]) * 0.5 * 255;
    // NaN from a broken light falls to 0 with the negative values.
    rgb[c] = (uint8_t)(v >= 255 ? 255 : v > 0 ? (int)v : 0);
  }
}
