// The baked shading colour of one grid point: the slope against the sun,
// darkened by the shadow byte, lit by the track's sun colour and ambient
// light, at half brightness (so doubling gives the full colour). What the
// saver writes into the shading images. Plain CPU code. Main thread only.
#pragma once

#include <cstdint>

struct terrain_record;

// rgb of grid point (x, z), 0 <= x, z <= N - 1: each channel
// (l * sun colour + ambient) * 0.5 * 255, truncated and clamped to 0..255,
// where l is the unit surface normal (from the four neighbours, clamped to
// the grid) dotted with the lighting record's sun vector, clamped to 0..1
// and scaled by 1 - shadow / 255.
void terrain_shade_colour(const terrain_record *terrain, int x, int z, uint8_t rgb[3]);
