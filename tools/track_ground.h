// The ground of a generated track: natural rolling ground with the course
// built into it (the groomed, slightly dished bed following the smoothed
// lie of the land, jumps, berms and bumps from the course's features),
// quantised to 16-bit samples between whole-foot limits, and the heights
// exactly as the game reads them back from those samples. Generators that
// place things on the ground (shadows, gates, lines) use these heights, so
// they agree with the game to the bit. Deterministic: integer hashes,
// polynomials and square roots only.
#pragma once

#include "tools/course.h"

#include <cstdint>
#include <vector>

struct track_ground {
  int side;                       // N grid points a side
  double spacing;                 // feet
  float height_min, height_max;   // whole feet, below and above every height
  std::vector<uint16_t> samples;  // N * N, row = z
  std::vector<float> heights;     // N * N, as loaded: min + (max - min) * s / 65535
};

// Builds the ground of the course; 1, or 0 after a message when the
// heights do not fit the 16-bit samples usefully (a span over 65535 ft).
int track_ground_build(const course *c, track_ground *g);
// Reads the course source at path and builds its ground: what every
// generator of a track starts from. 1, or 0 after a message.
int track_ground_read(const char *path, course *c, track_ground *g);
// The natural ground at (x, z) before the course is built into it, feet.
double track_ground_natural(const course *c, double x, double z);
// Height of the ground triangle under (x, z), with the game's own
// triangle split and border clamping.
float track_ground_height(const track_ground *g, double x, double z);
