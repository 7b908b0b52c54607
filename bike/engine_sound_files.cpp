// Soundtables, the sample cache, ".braap" descriptions and the default
// description files.
#include "bike/engine_sound_files.h"

#include "core/console.h"
#include "core/mem.h"
#include "core/paths.h"
#include "core/stream.h"
#include "core/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Loaded tables, newest first.
static soundtable *tables;

struct sample_file {
  const char *name;  // interned
  float *samples;    // owned
  int32_t count;
};
static growable_array sample_cache;  // of sample_file

// ---------------------------------------------------------------- names

int engine_sound_name_ok(const char *name) {
  return name && name[0] == '@' && search_name_is_safe(name + 1) && !strstr(name, "..") && !strchr(name, ':');
}

// ---------------------------------------------------------------- samples

const float *engine_samples_load(const char *name, int32_t *count) {
  *count = 0;
  if (!engine_sound_name_ok(name))
    return nullptr;
  sample_file *files = (sample_file *)sample_cache.data;
  for (int32_t i = 0; i < sample_cache.count; i++)
    if (!strcmp(files[i].name, name)) {
      *count = files[i].count;
      return files[i].samples;
    }
  stream *s = stream_open(name, "rb");
  if (!s)
    return nullptr;
  float *samples = nullptr;
  int32_t n = 0, capacity = 0;
  uint8_t block[4096];
  int carry = -1;  // the low byte of a sample split across two reads
  int ok = 1;
  for (;;) {
    size_t got = stream_read(s, block, sizeof block);
    if (!got)
      break;
    for (size_t i = 0; i < got && ok; i++) {
      if (carry < 0) {
        carry = block[i];
        continue;
      }
      if (n == ENGINE_SAMPLES_MAX) {
        ok = 0;
        break;
      }
      if (n == capacity) {
        int32_t grown = capacity ? capacity * 2 : 4096;
        if (grown > ENGINE_SAMPLES_MAX)
          grown = ENGINE_SAMPLES_MAX;
        float *bigger = (float *)mem_realloc(samples, (size_t)grown * sizeof(float));
        if (!bigger) {
          ok = 0;
          break;
        }
        samples = bigger;
        capacity = grown;
      }
      samples[n++] = (float)(int16_t)(uint16_t)(carry | block[i] << 8) / 32768.0f;
      carry = -1;
    }
    if (!ok)
      break;
  }
  int damaged = stream_damaged(s);
  stream_close(s);
  sample_file entry = {string_intern(name), samples, n};
  if (!ok || damaged || n == 0 || (!sample_cache.elem_size && !arr_init(&sample_cache, sizeof(sample_file))) ||
      !arr_append(&sample_cache, &entry)) {
    mem_free(samples);
    return nullptr;
  }
  *count = n;
  return samples;
}

int engine_samples_cached() { return sample_cache.count; }

// ---------------------------------------------------------------- tables

const soundtable *soundtable_find(const char *name) {
  for (soundtable *t = tables; t; t = t->next)
    if (!strcmp(t->name, name))
      return t;
  return nullptr;
}

// The record, its cells and its name in one block.
static soundtable *table_alloc(const char *name, int rows, int columns) {
  size_t cells = (size_t)rows * (size_t)columns * sizeof(soundtable_cell);
  size_t name_bytes = strlen(name) + 1;
  soundtable *t = (soundtable *)mem_calloc(1, sizeof(soundtable) + cells + name_bytes);
  if (!t)
    return nullptr;
  t->cells = (soundtable_cell *)(t + 1);
  char *stored = (char *)t->cells + cells;
  memcpy(stored, name, name_bytes);
  t->name = stored;
  t->rows = rows;
  t->columns = columns;
  return t;
}

static void table_free(soundtable *t) {
  if (!t)
    return;
  for (int32_t i = 0; i < t->rows * t->columns; i++)
    mem_free(t->cells[i].remap);
  mem_free(t);
}

const soundtable *soundtable_add(const char *name, int rows, int columns, const soundtable_cell *cells) {
  if (rows < 1 || columns < 1 || rows * columns > SOUNDTABLE_MAX_CELLS)
    return nullptr;
  soundtable *t = table_alloc(name, rows, columns);
  if (!t)
    return nullptr;
  memcpy(t->cells, cells, (size_t)rows * (size_t)columns * sizeof(soundtable_cell));
  for (int32_t i = 0; i < rows * columns; i++) {
    t->cells[i].remap = nullptr;
    t->cells[i].remap_length = 0;
  }
  t->next = tables;
  tables = t;
  return t;
}

static void print_cell_error(int row, int column, const char *text) {
  char line[640];
  string_format(line, sizeof line, "(%d, %d) %s", row, column, text);
  console_print(line);
}

// A remap list ended by -1; each entry reduced modulo the period later.
// 0 when something other than an integer comes first or it runs too long.
static int read_remap(stream *s, growable_array *list) {
  for (;;) {
    int32_t v;
    if (stream_scanf(s, " %d", &v) != 1)
      return 0;
    if (v == -1)
      return 1;
    if (list->count >= SOUNDTABLE_MAX_REMAP || !arr_append(list, &v))
      return 0;
  }
}

// One cell: remap list, period and sample file name. 0 after the cell's
// own message.
static int read_cell(stream *s, soundtable_cell *cell, int row, int column) {
  growable_array remap;
  if (!arr_init(&remap, sizeof(int32_t)))
    return 0;
  if (!read_remap(s, &remap)) {
    arr_free(&remap);
    print_cell_error(row, column, "Bad remap entry");
    return 0;
  }
  float period = 0;
  char file[1024] = "";
  int got = stream_scanf(s, " %f %1023s", &period, file);
  char text[600];
  string_format(text, sizeof text, "Error reading '%.512s'", file);
  // A period below one cycle would divide by zero in the mixer; a huge one
  // is no engine.
  if (got != 2 || !(period >= 1) || period > (float)SOUNDTABLE_MAX_PERIOD) {
    arr_free(&remap);
    print_cell_error(row, column, text);
    return 0;
  }
  cell->period = (int32_t)period;
  cell->samples = engine_samples_load(file, &cell->count);
  if (!cell->samples) {
    arr_free(&remap);
    print_cell_error(row, column, text);
    return 0;
  }
  int32_t n = remap.count;
  if (!n) {
    arr_free(&remap);
    return 1;
  }
  // Entries are cycle numbers within the period, negative ones taken as
  // unsigned as the mixer's cycle count is.
  int32_t *entries = (int32_t *)arr_detach(&remap);
  for (int32_t i = 0; i < n; i++)
    entries[i] = (int32_t)((uint32_t)entries[i] % (uint32_t)cell->period);
  cell->remap = entries;
  cell->remap_length = n;
  return 1;
}

// The grid values of a table: one number per row, then per column.
static int read_values(stream *s, float *values, int count) {
  for (int i = 0; i < count; i++)
    if (stream_scanf(s, " %f", &values[i]) != 1 || !std::isfinite(values[i]))
      return 0;
  return 1;
}

const soundtable *soundtable_read(stream *s, const char *name) {
  char message[600];
  string_format(message, sizeof message, "Error reading '%.512s'", name);
  int rows = 0, columns = 0;
  // Rows and columns index the grid and divide the weights: a table of
  // none, or one larger than any engine needs, is refused before anything
  // is sized by it.
  if (!s || stream_scanf(s, " SOUNDTABLE %d %d", &rows, &columns) != 2 || rows < 1 || columns < 1 ||
      rows > SOUNDTABLE_MAX_SIDE || columns > SOUNDTABLE_MAX_SIDE || rows * columns > SOUNDTABLE_MAX_CELLS) {
    console_print(message);
    return nullptr;
  }
  soundtable *t = table_alloc(name, rows, columns);
  float *values = (float *)mem_alloc((size_t)(rows + columns) * sizeof(float));
  int ok = t && values && read_values(s, values, rows + columns);
  for (int r = 0; ok && r < rows; r++)
    for (int c = 0; ok && c < columns; c++) {
      soundtable_cell *cell = &t->cells[r * columns + c];
      cell->row_value = values[r];
      cell->column_value = values[rows + c];
      ok = read_cell(s, cell, r, c);
    }
  mem_free(values);
  if (!ok) {
    table_free(t);
    console_print(message);
    return nullptr;
  }
  t->next = tables;
  tables = t;
  return t;
}

const soundtable *soundtable_load(const char *name) {
  const soundtable *found = soundtable_find(name);
  if (found)
    return found;
  stream *s = engine_sound_name_ok(name) ? stream_open(name, "rb") : nullptr;
  const soundtable *t = soundtable_read(s, name);
  stream_close(s);
  return t;
}

// ---------------------------------------------------------------- descriptions

// A lag of v samples stored as 32768 - lag; v limited to 0..32767 and a
// value that is no number taken as 0.
static int32_t stored_lag(double v) {
  if (!(v > 0))
    return 32768;
  if (v > 32767)
    v = 32767;
  return 32768 - (int32_t)v;
}

static double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

void engine_sound_set_pipe(engine_sound_desc *desc, float length, float spread, float gain, int first, int last) {
  // Feet to the delay there and back in samples at 44100 per second, with
  // sound at 1140.63 feet per second.
  const double samples_per_foot = 77.32568794162944;
  double a = finite_or_zero(length), b = finite_or_zero(spread), c = finite_or_zero(gain);
  first = first < 0 ? 0 : first > ENGINE_SOUND_TAPS - 1 ? ENGINE_SOUND_TAPS - 1 : first;
  if (last > ENGINE_SOUND_TAPS - 1)
    last = ENGINE_SOUND_TAPS - 1;
  if (last <= first) {
    desc->tap_lags[first] = stored_lag(a * samples_per_foot);
    desc->tap_gains[first] = (float)c;
    return;
  }
  int n = last - first;
  double step = (a < b ? a : b) / (n + 1);
  for (int k = 0; k <= n; k++) {
    double f = (double)k / n;
    desc->tap_lags[first + k] = stored_lag((a - (k + f * f) * step) * samples_per_foot);
    desc->tap_gains[first + k] = (float)(c / (n + 1));
  }
}

// Numbers after a keyword, until the first that does not convert; how many.
static int read_number_list(const char *text, float *values, int capacity, int *finite) {
  int n = 0;
  *finite = 1;
  while (n < capacity) {
    char *end;
    double v = strtod(text, &end);
    if (end == text)
      break;
    if (!std::isfinite(v) || !std::isfinite((float)v))
      *finite = 0;
    values[n++] = (float)v;
    text = end;
  }
  return n;
}

// The word at the start of line (after blanks) followed by a blank or the
// end: the text after it, else null.
static const char *after_word(const char *line, const char *word) {
  if (!string_match_word(line, word))
    return nullptr;
  while (*line == ' ' || *line == '\t')
    line++;
  return line + strlen(word);
}

// One number after a keyword into *field; 0 when it is no finite number.
static int read_field(const char *rest, float *field) {
  float v;
  if (sscanf(rest, "%f", &v) != 1)
    return 1;  // no number: the line says nothing
  if (!std::isfinite(v))
    return 0;
  *field = v;
  return 1;
}

// Reads one line of at most BRAAP_LINE_MAX characters; a longer line's rest
// is skipped. 0 at the end.
static int read_braap_line(stream *s, char *line) {
  if (!stream_read_line(s, line, BRAAP_LINE_MAX + 1))
    return 0;
  size_t len = strlen(line);
  if (len && line[len - 1] != '\n') {
    int c;
    while ((c = stream_getc(s)) >= 0 && c != '\n') {
    }
  }
  char *hash = strchr(line, '#');
  if (hash)
    *hash = 0;
  len = strlen(line);
  while (len && (line[len - 1] == '\n' || line[len - 1] == '\r' || line[len - 1] == ' ' || line[len - 1] == '\t'))
    line[--len] = 0;
  return 1;
}

int engine_sound_read_braap(engine_sound_desc *desc, stream *s, const char *name) {
  engine_sound_desc d = *desc;
  char line[BRAAP_LINE_MAX + 2];
  int ok = 1;
  while (ok && read_braap_line(s, line)) {
    const char *rest;
    if ((rest = after_word(line, "pipe"))) {
      float a = 5.0f, b = 0.91820717f, c = -0.85f;
      int first = 0, last = 15;
      sscanf(rest, "%f %f %f %d %d", &a, &b, &c, &first, &last);
      engine_sound_set_pipe(&d, a, b, c, first, last);
    } else if ((rest = after_word(line, "minrpm"))) {
      ok = read_field(rest, &d.minrpm);
    } else if ((rest = after_word(line, "lowtorque"))) {
      ok = read_field(rest, &d.lowtorque);
    } else if ((rest = after_word(line, "hightorque"))) {
      ok = read_field(rest, &d.hightorque);
    } else if ((rest = after_word(line, "bias"))) {
      d.bias_count = read_number_list(rest, d.bias, ENGINE_SOUND_CYCLE_VALUES, &ok);
    } else if ((rest = after_word(line, "scale"))) {
      d.scale_count = read_number_list(rest, d.scale, ENGINE_SOUND_CYCLE_VALUES, &ok);
    } else if ((rest = after_word(line, "soundtable"))) {
      while (*rest == ' ' || *rest == '\t')
        rest++;
      const soundtable *t = soundtable_load(rest);
      if (t)
        d.table = t;
    }
  }
  // Equal torques would divide by zero when the load is worked out.
  if (!ok || !(d.lowtorque != d.hightorque) || !std::isfinite(d.hightorque - d.lowtorque)) {
    char message[600];
    string_format(message, sizeof message, "Error reading '%.512s'", name);
    console_print(message);
    return 0;
  }
  if (d.bias_count == 0) {
    d.bias_count = 1;
    d.bias[0] = 0;
  }
  if (d.scale_count == 0) {
    d.scale_count = 1;
    d.scale[0] = 1;
  }
  *desc = d;
  return 1;
}

const char *engine_sound_default_name(const char *engine_class) {
  static const char *const defaults[][2] = {
      {"50", "@default50.braap"},   {"125", "@default125.braap"}, {"250f", "@default250f.braap"},
      {"250", "@default250.braap"}, {"450f", "@default450f.braap"},
  };
  if (!engine_class)
    return nullptr;
  for (const auto &d : defaults)
    if (!strcmp(engine_class, d[0]))
      return d[1];
  return nullptr;
}

stream *engine_sound_open_default(const char *engine_class) {
  const char *name = engine_sound_default_name(engine_class);
  return name ? stream_open(name, "rb") : nullptr;
}

void engine_sound_files_free() {
  while (tables) {
    soundtable *next = tables->next;
    table_free(tables);
    tables = next;
  }
  sample_file *files = (sample_file *)sample_cache.data;
  for (int32_t i = 0; i < sample_cache.count; i++)
    mem_free(files[i].samples);
  arr_free(&sample_cache);
  sample_cache.elem_size = 0;
}
