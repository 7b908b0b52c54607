// Compares the default track's terrain as saved by the editor with the
// stock one, both read by terrain_load as the game reads them: the stock
// terrain with an empty user folder, the edited one with the user folder the
// editor saved into ($XDG_DATA_HOME/Torvale, which the search finds first).
//
//   compare_terrain STOCK_HOME EDITED_HOME X Z INNER OUTER RISE KEEP_X KEEP_Z
//
// Every grid point within INNER feet of (X, Z) must stand RISE feet above
// its stock height, every point OUTER feet or more away and the point at
// (KEEP_X, KEEP_Z) must be as they were, each within one 16-bit step of the
// coarser of the two files' height ranges (a saved height is a 16-bit
// fraction between the file's lowest and highest point). Exit status 0 when
// all of that holds; otherwise a message says where the raise landed.
#include "core/file_index.h"
#include "core/paths.h"
#include "terrain/terrain.h"
#include "terrain/terrain_load.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

static terrain_record terrain;

struct loaded_heights {
  int n = 0;
  float spacing = 0;
  float step = 0;  // one 16-bit step of the file's height range, in feet
  std::vector<float> heights;
};

// Loads "@rabbithill" with home as the user folder's parent; 0 when the
// terrain does not load.
static int load_with_home(const char *home, loaded_heights *out) {
  setenv("XDG_DATA_HOME", home, 1);
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  // The search folders and the file index are built once per environment:
  // drop both so the new user folder is the one searched first.
  file_index_free();
  search_folders_free();
  if (!file_index_build())
    return 0;
  terrain.settings = terrain_settings_defaults();
  if (!terrain_load(&terrain, "@rabbithill"))
    return 0;
  out->n = terrain.side;
  out->spacing = terrain.spacing;
  out->step = (terrain.height_max - terrain.height_min) / 65535.0f;
  out->heights.assign(terrain.heights, terrain.heights + (size_t)terrain.side * terrain.side);
  terrain_free(&terrain);
  return 1;
}

static int read_number(const char *text, double *out) {
  char *end = nullptr;
  *out = strtod(text, &end);
  return end != text && *end == 0 && std::isfinite(*out);
}

int main(int argc, char **argv) {
  double v[7];
  int ok = argc == 10;
  for (int i = 0; ok && i < 7; i++)
    ok = read_number(argv[3 + i], &v[i]);
  if (!ok) {
    fprintf(stderr, "usage: compare_terrain STOCK_HOME EDITED_HOME X Z INNER OUTER RISE KEEP_X KEEP_Z\n");
    return 2;
  }
  const double cx = v[0], cz = v[1], inner = v[2], outer = v[3], rise = v[4], keep_x = v[5], keep_z = v[6];
  loaded_heights stock, edited;
  if (!load_with_home(argv[1], &stock) || !load_with_home(argv[2], &edited)) {
    fprintf(stderr, "compare_terrain: a terrain did not load\n");
    return 1;
  }
  if (stock.n != edited.n || stock.spacing != edited.spacing) {
    fprintf(stderr, "compare_terrain: the grids differ (%d points at %g ft, %d at %g ft)\n", stock.n, stock.spacing,
            edited.n, edited.spacing);
    return 1;
  }
  const int n = stock.n;
  const double tolerance = std::fmax(stock.step, edited.step);
  int inside = 0, bad_inside = 0, outside = 0, bad_outside = 0, raised = 0;
  double worst_inside = 0, worst_outside = 0, raised_x = 0, raised_z = 0;
  for (int iz = 0; iz < n; iz++)
    for (int ix = 0; ix < n; ix++) {
      double x = ix * (double)stock.spacing, z = iz * (double)stock.spacing;
      double d = std::hypot(x - cx, z - cz);
      double change = (double)edited.heights[(size_t)iz * n + ix] - stock.heights[(size_t)iz * n + ix];
      if (change > 0.5 * rise) {
        raised++;
        raised_x += x;
        raised_z += z;
      }
      if (d < inner) {
        inside++;
        double off = std::fabs(change - rise);
        worst_inside = std::fmax(worst_inside, off);
        bad_inside += off > tolerance;
      } else if (d >= outer) {
        outside++;
        worst_outside = std::fmax(worst_outside, std::fabs(change));
        bad_outside += std::fabs(change) > tolerance;
      }
    }
  int kx = (int)std::lround(keep_x / stock.spacing), kz = (int)std::lround(keep_z / stock.spacing);
  if (kx < 0 || kz < 0 || kx >= n || kz >= n) {
    fprintf(stderr, "compare_terrain: (%g, %g) lies off the grid\n", keep_x, keep_z);
    return 1;
  }
  double keep_change = (double)edited.heights[(size_t)kz * n + kx] - stock.heights[(size_t)kz * n + kx];
  printf("%d points within %g ft of (%g, %g): raised %g ft, worst off by %.5f ft (one step %.5f ft)\n", inside, inner,
         cx, cz, rise, worst_inside, tolerance);
  printf("%d points %g ft or more away: worst change %.5f ft; (%g, %g) changed %.5f ft\n", outside, outer,
         worst_outside, keep_x, keep_z, keep_change);
  if (raised)
    printf("%d points raised by more than %g ft, centred on (%.1f, %.1f)\n", raised, 0.5 * rise, raised_x / raised,
           raised_z / raised);
  else
    printf("no point raised by more than %g ft\n", 0.5 * rise);
  ok = inside > 0 && bad_inside == 0 && bad_outside == 0 && std::fabs(keep_change) <= tolerance;
  if (!ok)
    fprintf(stderr, "compare_terrain: %d of %d inner points and %d of %d outer points are off, (%g, %g) by %.5f ft\n",
            bad_inside, inside, bad_outside, outside, keep_x, keep_z, keep_change);
  return ok ? 0 : 1;
}
