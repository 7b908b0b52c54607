// The racing-line table's memory and its files "lines_novice",
// "lines_amateur" and "lines_expert" (skill 0, 1, 2): allocation with the
// timing gates, reading at track load, writing when line learning is on,
// and the thinning of crowded first-lap sections. The files are untrusted:
// counts are capped, non-finite values refused, a damaged file is read as
// far as it makes sense. Main thread only.
#pragma once

#include <cstdint>

struct stream;
struct autopilot_line;

enum {
  RACING_LINE_MAX_POINTS = 65536,  // samples of one slot (4.5 hours at 4 a second)
  RACING_LINE_SLOT_VALUES = 9,     // values of a complete slot line
};

// The file name of a skill 0..2, or null.
const char *racing_lines_name(int32_t skill);
// A fresh table of first + normal lap sections, 45 free slots each, and
// the three plan arrays; out of memory ends the program.
void racing_lines_alloc();
// Frees every slot's points, the table and the plans.
void racing_lines_free();
// One slot line and its points into line (null: read and thrown away).
// Returns the slot-line values read (9 when complete); the slot stays
// untouched unless the whole slot read cleanly.
int racing_lines_read_slot(stream *s, autopilot_line *line);
// Reads a lines file from the stream into the table; 1 when its header
// matched the table, else 0 (table untouched).
int racing_lines_read(stream *s);
// Reads "@" + track folder + "/" + the skill's file when it exists and
// the table has sections; 1 when read.
int racing_lines_load(int32_t skill);
// Writes the whole table in the file's form; 1, or 0 when a write failed.
int racing_lines_write(stream *s);
// With line learning on, replaces "@" + track folder + "/" + name with the
// table through a temporary file. 1 when replaced; 0, silently and with
// the old file kept, when any step fails.
int racing_lines_save(const char *name);
// Thins first-lap sections holding more than 43 lines, two lines a pass.
void racing_lines_prune();
