// Engine-sound data: the "SOUNDTABLE" grids of short sample cells indexed by
// engine speed and load, the raw sample files they name (read once, cached
// by name), the ".braap" description files, and the default description by
// engine class. Every file is untrusted input: a bad one prints a message
// and is refused, never trusted. Plain CPU code; main thread only.
#pragma once

#include <cstdint>

struct stream;

enum {
  ENGINE_SOUND_TAPS = 16,
  ENGINE_SOUND_CYCLE_VALUES = 100,  // bias and scale lists
  // Table sizes a file may ask for; beyond them it is refused.
  SOUNDTABLE_MAX_SIDE = 256,
  SOUNDTABLE_MAX_CELLS = 4096,
  SOUNDTABLE_MAX_PERIOD = 1024,
  SOUNDTABLE_MAX_REMAP = 4096,
  // Samples of one sample file (1 MiB of 16-bit data). With the cycle
  // rate capped in the mixer this keeps every oscillator phase (sample
  // index x 1024) well inside an int.
  ENGINE_SAMPLES_MAX = 1 << 19,
  BRAAP_LINE_MAX = 1024,
};

// One cell of a soundtable: a few engine cycles of sound.
struct soundtable_cell {
  const float *samples;  // -1..1; owned by the sample cache
  int32_t count;         // samples, at least 1
  int32_t period;        // engine cycles the samples hold, 1..SOUNDTABLE_MAX_PERIOD
  int32_t *remap;        // cycle order, each entry already reduced modulo the period; or null
  int32_t remap_length;
  float row_value;     // engine speed (rpm); read from the first cell of each row
  float column_value;  // load 0..1; read from the cells of the first row
};

// A grid of cells, rows by engine speed and columns by load, row-major.
// One allocation holds the record, the cells and the name.
struct soundtable {
  soundtable *next;  // the loaded list, newest first
  const char *name;
  soundtable_cell *cells;
  int32_t rows, columns;
};

// How one bike sounds; each slot's engine sound holds its own copy.
struct engine_sound_desc {
  const soundtable *table;
  float firing;  // engine cycles per revolution: 0.5 four-stroke, 1 two-stroke
  float lowtorque, hightorque;  // engine torque (lbf ft) mapped to load 0..1; never equal
  float minrpm;                 // lowest engine speed a cycle runs at
  // Stored as 32768 - lag in samples, so (ring position + value) mod 32768
  // reads lag samples back.
  int32_t tap_lags[ENGINE_SOUND_TAPS];
  float tap_gains[ENGINE_SOUND_TAPS];
  float bias[ENGINE_SOUND_CYCLE_VALUES];   // rpm added to successive cycles, cyclically
  float scale[ENGINE_SOUND_CYCLE_VALUES];  // factors of successive cycles' rpm, cyclically
  int32_t bias_count, scale_count;         // 1..100
};

// ---------------------------------------------------------------- names

// 1 when a name that data or another rider handed us may be opened: an "@"
// name (found only in the search folders and archives) with nothing after
// the "@" that leads out of them: no leading "/" or "\", no "..", no ":".
int engine_sound_name_ok(const char *name);

// ---------------------------------------------------------------- tables

// The loaded soundtable of exactly that name, or null.
const soundtable *soundtable_find(const char *name);
// Reads a "SOUNDTABLE" file from the stream (not closed here); name is what
// messages and later lookups call it. The new table joins the loaded list
// and is returned; null after "Error reading '<name>'" (and the cell's own
// message first, where one cell is at fault). Sample files it read stay
// cached even then.
const soundtable *soundtable_read(stream *s, const char *name);
// soundtable_find, else opens the name (an "@" name, see
// engine_sound_name_ok) and reads it; null after the message.
const soundtable *soundtable_load(const char *name);
// Adds a table built in code (the built-in waves) under name: rows x
// columns cells copied from cells, with their sample pointers kept as they
// are (they must live for the run). Null when memory runs out.
const soundtable *soundtable_add(const char *name, int rows, int columns, const soundtable_cell *cells);

// The cached samples of a sample file (read on first use: raw signed
// 16-bit little-endian, value / 32768), with *count set; null for a name
// that is not a safe "@" name, a file that cannot be opened, one that holds
// no sample or more than ENGINE_SAMPLES_MAX, or when memory runs out.
const float *engine_samples_load(const char *name, int32_t *count);
// Sample files read from storage so far (the cache's size).
int engine_samples_cached();

// ---------------------------------------------------------------- descriptions

// Sets taps first..last of the exhaust-pipe comb from a pipe length in feet,
// a spread and a total gain; taps outside first..last keep their values.
// first is limited to 0..15 and last to at most 15; last <= first sets one
// tap at first with the full gain. A lag is limited to 0..32767 samples and
// a number that is not finite counts as 0.
void engine_sound_set_pipe(engine_sound_desc *desc, float length, float spread, float gain, int first,
                           int last);
// Reads ".braap" lines from the stream (not closed here) into desc, which
// holds the description to start from; name is the file's name for
// messages. 1 when read; 0 after "Error reading '<name>'" when a value is
// not finite or the torques are equal, desc then unchanged. A "soundtable"
// line that cannot be read keeps the previous table (its message printed)
// and is no refusal.
int engine_sound_read_braap(engine_sound_desc *desc, stream *s, const char *name);
// The default ".braap" of an engine class ("50", "125", "250f", "250",
// "450f"), opened for reading, or null for another class (null too) or
// when the file is missing.
stream *engine_sound_open_default(const char *engine_class);
// The name of that file ("@default250f.braap" ...), or null for another
// class.
const char *engine_sound_default_name(const char *engine_class);

// Frees every loaded soundtable and the sample cache (shutdown). Tables and
// samples handed out before are then gone.
void engine_sound_files_free();
