// The track's statues file, the 8 x 8 statue grid that finds the statues
// near a bike, the per-tic contact pass of a bike against the ground and
// the statues, and the "flaggers" file. Main thread only.
#pragma once

#include "core/text.h"

#include <cstdint>

struct stream;
struct bike_record;

enum { STATUE_GRID_SIDE = 8 };

// Flag marshals: billboard index (-1 none) and their texture ids.
struct start_flagger_record {
  int32_t billboard;
  int32_t textures[5];
  float a[3], b[3];  // walk from A to B (x, height above the ground, z)
  float walk_seconds;
};
struct lap_flagger_record {
  int32_t billboard;
  int32_t textures[4];
};
struct checkpoint_flagger {  // 28 bytes
  int32_t billboard;
  int32_t texture;
  int32_t flag_texture;
  int32_t checkpoints[4];  // -1 none
};
extern start_flagger_record start_flagger;
extern lap_flagger_record lap_flagger;
extern growable_array checkpoint_flaggers;

// The grid cell (0..7) of coordinate p along x or z of a terrain extent:
// the middle three quarters split in eight, border cells to the edge.
int32_t statue_grid_cell(float p, float extent);
// Rebuilds the grid from every statue with a shape.
void statue_grid_build();
// The statue indices of cell (cx, cz), count into *count; null when empty.
const int32_t *statue_grid_list(int32_t cx, int32_t cz, int32_t *count);
// The statues near (x, z) that a bike there is tested against: those of
// every cell within 6 feet, merged into one list in increasing order with
// each statue once (valid until the next call); count into *count.
const int32_t *statue_grid_near(float x, float z, int32_t *count);
// Empties the grid and frees its lists.
void statue_grid_free();
// One tic's contacts of a bike simulated here: the ground, then each statue
// near it once; a touched statue's contact tic becomes current_tic.
void bike_collide_track(bike_record *bike);
// The statue half of bike_collide_track alone (the ground half is
// bike_collide), for a tic whose ground contacts were worked out apart.
void bike_collide_statues(bike_record *bike);

// Reads "statues" entries until one does not match ("null": no name); a
// malformed line or an unsafe name is reported with its text. Returns the
// number added.
int32_t statues_read(stream *s);
// Writes the statues from first_script_statue on. 1, or 0 when a write
// failed.
int statues_write(stream *s);
// Replaces "@" + track folder + "/statues" through a temporary file; 0
// ("Can't open 'statues'", the old file kept) when that fails.
int statues_save();
// Replaces the loaded track's file "@<track folder>/<file>" with what
// write writes, through "<file>.tmp" renamed over it. 1 when replaced; 0
// with "Can't open '<file>'" on the console when the temporary file does
// not open, a write fails or the rename does (the old file stays).
int track_file_save(const char *file, int (*write)(stream *s));
// Resets the flaggers and reads them from s (null: none); the first item
// that does not match ends the reading, keeping what was read.
void flaggers_read(stream *s);
