// Saving the terrain back into its track folder in the forms the loader
// reads: the "terrain.hf" header, the heights as a 16-bit grey
// "terrain.png", the two baked shading images "shading.ppm" and
// "shadingx2.ppm", the "tilemap" and the "decals" list (without wheel
// marks). Every file goes to the user folder through "@" names, first
// under a temporary name; only when all of them were written completely
// are they renamed into place, so a failed save leaves the old files
// whole. Main thread only.
#pragma once

struct terrain_record;

// Saves into "@" + the current track folder (game_state) + "/" + each
// name. 1 when every file was written and moved into place; 0 after a
// message naming the first file that could not be written ("Can't open
// '%s'" or "Can't write '%s'"), every temporary file removed. The only
// change to the record is the exact recomputation of height_min and
// height_max.
int terrain_save(terrain_record *terrain);
// The same into "@" + track_folder (no "@" of its own) + "/" + each name.
int terrain_save_to(terrain_record *terrain, const char *track_folder);
