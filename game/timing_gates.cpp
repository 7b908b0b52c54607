// Timing gates file: reader and writer.
#include "game/timing_gates.h"

#include "core/console.h"
#include "core/stream.h"
#include "core/text.h"
#include "state/game_state.h"
#include "game/racing_lines.h"
#include "state/run_options.h"
#include "game/statue.h"
#include "platform/velk.h"
#include "render/model.h"
#include "render/tex.h"
#include "terrain/sphere_set.h"

#include <cmath>
#include <cstring>

namespace {

// The normal list is stored right behind the first one, so lap_gates can receive up to 2048
// entries in all.
constexpr int32_t MAX_LIST = 1024;  // entries of each lap list
constexpr float PI = 3.14159265f;

int finite(const float *v, int n) {
  for (int i = 0; i < n; i++)
    if (!std::isfinite(v[i]))
      return 0;
  return 1;
}

// The width in the format must equal TIMING_TOKEN_MAX. The token is emptied first, so a failed
// read leaves a string the callers can still compare.
int read_token(stream *s, char token[TIMING_TOKEN_MAX + 1]) {
  token[0] = 0;
  return stream_scanf(s, " %80s", token) == 1;
}

// The rest of the current line, thrown away.
void skip_line(stream *s) {
  int c;
  while ((c = stream_getc(s)) != EOF && c != '\n') {
  }
}

// Starting-gate lines up to the "checkpoints:" line; 0 on a bad line or a
// section without that line.
int read_gates(stream *s) {
  // Gates are stored and their statues added line by line, so a bad line leaves the earlier ones
  // in place. The "checkpoints:" line is consumed here, which puts the stream at the first
  // checkpoint.
  game_state_record &g = game_state;
  char line[1024];
  skip_line(s);
  for (;;) {
    if (!stream_read_line(s, line, sizeof line))
      return 0;
    char first[TIMING_TOKEN_MAX + 1] = "";
    // The keyword is tested before the gate limit, so a section with exactly MAX_GATES gates is
    // still accepted.
    if (string_scan(line, " %80s", first) == 1 && strcmp(first, "checkpoints:") == 0)
      return 1;
    if (g.gate_count >= MAX_GATES)
      return 0;
    float v[4];
    // Being static, the buffers are shared between calls, which relies on main-thread use. They
    // are emptied for each line so no name carries over from the previous gate.
    static char names[3][1024];
    names[0][0] = names[1][0] = names[2][0] = 0;
    int got = string_scan(line, " [ %f %f %f ] %f %1023s %1023s %1023s", &v[0], &v[1], &v[2], &v[3], names[0],
                          names[1], names[2]);
    if (got < 4 || !finite(v, 4))
      return 0;
    // The conversion count tells which names were given: 4 is numbers only, 5 adds the model, 6
    // the texture, 7 the shape. A missing name gets its default, while a written "null" is passed
    // on and means none.
    const char *model = got >= 5 ? names[0] : "@startgate.zm";
    const char *texture = got >= 6 ? names[1] : "@startgate.ppm";
    const char *shape = got >= 7 ? names[2] : "@startgate.shp";
    float a = v[3];
    if (a < -PI || a > PI) {
      // Wraps the heading into -pi to pi by whole turns: 4.0 gives u = 1.137, whose fraction 0.137
      // maps back to -2.283, which is 4.0 - 2 pi. This also keeps the value away from the statue
      // angles with special meaning, 3.25 and up or -2 pi and down.
      double u = ((double)a + M_PI) / (2 * M_PI);
      a = (float)((u - std::floor(u)) * 2 * M_PI - M_PI);
    }
    int32_t i = g.gate_count++;
    g.gate_positions[i][0] = v[0];
    g.gate_positions[i][1] = v[1];
    g.gate_positions[i][2] = v[2];
    g.gate_angles[i] = a;
    g.gate_raise[i] = 1.0f;
    g.gate_fall_speed[i] = 0.0f;
    // The statue stands 3 units ahead of the gate position along its heading; at angle 0 that is z
    // - 3. The stored gate position stays without this offset, so writing and reading the file
    // does not shift it again.
    g.gate_statues[i] = statue_add(v[0] - 3.0f * std::sin(a), v[1], v[2] - 3.0f * std::cos(a), a, model, texture, shape);
  }
}

// A lap list into lap_gates from position at; its length and its switch
// points (plain entries) come back.
void read_list(stream *s, int32_t at, int32_t checkpoints, int32_t *length, int32_t *sections) {
  *length = *sections = 0;
  int32_t e;
  // Scanning ends at the first token that is not an integer, normally the next keyword, which
  // stays in the stream for read_token.
  while (*length < MAX_LIST && stream_scanf(s, " %d", &e) == 1) {
    int32_t stored = 0;
    // Negative entries become 0 and the rest are clamped to an existing checkpoint with their flag
    // kept: with 10 checkpoints, TIMED_GATE_FLAG + 12 is stored as TIMED_GATE_FLAG + 9.
    if (e >= 0) {
      int32_t c = e % TIMED_GATE_FLAG;
      if (c > checkpoints - 1)
        c = checkpoints - 1;
      if (c < 0)
        c = 0;
      stored = e < TIMED_GATE_FLAG ? c : c + TIMED_GATE_FLAG;
    }
    game_state.lap_gates[at + (*length)++] = stored;
    *sections += stored < TIMED_GATE_FLAG;
  }
}

}  // namespace

void timing_gates_read(stream *s) {
  game_state_record &g = game_state;
  racing_lines_free();
  // Old timing is cleared before anything is parsed. The new counts stay in locals until the whole
  // file has passed, so an early return leaves zero checkpoints and zero lap lengths even if the
  // arrays were partly filled.
  g.checkpoint_count = g.gate_count = 0;
  g.first_lap_length = g.normal_lap_length = 0;
  g.first_lap_sections = g.normal_lap_sections = 0;
  if (!s)
    return;
  char token[TIMING_TOKEN_MAX + 1];
  read_token(s, token);
  if (strcmp(token, "version2") == 0)
    read_token(s, token);
  // Both accepted forms continue just past "checkpoints:", since read_gates has already consumed
  // that keyword when there are starting gates.
  if (strcmp(token, "startinggate:") == 0) {
    if (!read_gates(s)) {
      velk_log("Error reading starting gate\n");
      return;
    }
  } else if (strcmp(token, "checkpoints:") != 0) {
    velk_log("Error reading starting gate\n");
    return;
  }
  int32_t m = 0;
  while (m < MAX_CHECKPOINTS) {
    float v[7];
    // The loop ends where seven numbers no longer match, normally at "firstlap:". Past
    // MAX_CHECKPOINTS the next token is a leftover number, so the keyword test below refuses the
    // file.
    if (stream_scanf(s, " %f [ %f %f %f ] [ %f %f %f ] ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) != 7 ||
        !finite(v, 7))
      break;
    checkpoint &c = g.checkpoints[m++];
    c.radius = v[0];
    memcpy(c.centre, v + 1, sizeof c.centre);
    memcpy(c.direction, v + 4, sizeof c.direction);
    c.flags = 0;
  }
  if (!read_token(s, token) || strcmp(token, "firstlap:") != 0) {
    velk_log("Error reading checkpoints\n");
    return;
  }
  int32_t f, s1, n, s2;
  read_list(s, 0, m, &f, &s1);
  if (!read_token(s, token) || strcmp(token, "normallap:") != 0) {
    velk_log("Error reading firstlap\n");
    return;
  }
  read_list(s, f, m, &n, &s2);
  // Sections count only entries without the timed flag, so a list of five entries with three
  // flagged ones fails, having just two sections.
  if (m < 1 || f < 3 || n < 3 || s1 < 3 || s2 < 3) {
    velk_log("Timing gate error: lap length must be at least 3\n");
    return;
  }
  g.checkpoint_count = m;
  g.first_lap_length = f;
  g.normal_lap_length = n;
  g.first_lap_sections = s1;
  g.normal_lap_sections = s2;
  // The allocation takes no arguments, so the lap counts must already be in game_state.
  racing_lines_alloc();
  if (run_options.verbose)
    velk_log("Found %d timing gates, first lap has %d gates, normal lap has %d\n", m, f, n);
}

void timing_gates_load(const char *path) {
  stream *s = stream_open(path, "rb");
  // Called even when the file did not open: the null stream clears the previous track's timing.
  timing_gates_read(s);
  if (s)
    stream_close(s);
}

int timing_gates_write(stream *s) {
  const game_state_record &g = game_state;
  // Failures gather in ok while writing goes on, so one failed call makes the result 0 without an
  // early exit.
  int ok = 1;
  if (g.checkpoint_count > 254 || g.first_lap_length + g.normal_lap_length > 254)
    ok &= stream_puts(s, "version2\n") >= 0;
  if (g.gate_count > 0) {
    ok &= stream_puts(s, "startinggate:\n") >= 0;
    for (int32_t i = 0; i < g.gate_count; i++) {
      ok &= stream_printf(s, "[%f %f %f] %f", g.gate_positions[i][0], g.gate_positions[i][1], g.gate_positions[i][2],
                          g.gate_angles[i]) >= 0;
      const statue *st = statue_at(g.gate_statues[i]);
      const char *model = st && st->model ? model_name(st->model) : nullptr;
      const char *texture = st && st->texture ? tex_name((GLuint)st->texture) : nullptr;
      const char *shape = st && st->shape ? sphere_set_name(st->shape) : nullptr;
      // The names are positional on the line, so an absent one is written as "null" to keep those
      // after it in place.
      model = model ? model : "null";
      texture = texture ? texture : "null";
      shape = shape ? shape : "null";
      // A gate with all three default names gets a line without names, which read_gates fills in
      // with the same defaults.
      if (!st || (strcmp(model, "@startgate.zm") == 0 && strcmp(texture, "@startgate.ppm") == 0 &&
                  strcmp(shape, "@startgate.shp") == 0))
        ok &= stream_puts(s, "\n") >= 0;
      else
        ok &= stream_printf(s, " %s %s %s\n", model, texture, shape) >= 0;
    }
  }
  if (g.checkpoint_count > 0) {
    ok &= stream_puts(s, "checkpoints:\n") >= 0;
    for (int32_t i = 0; i < g.checkpoint_count; i++) {
      const checkpoint &c = g.checkpoints[i];
      ok &= stream_printf(s, "%f [%f %f %f] [%f %f %f]\n", c.radius, c.centre[0], c.centre[1], c.centre[2],
                          c.direction[0], c.direction[1], c.direction[2]) >= 0;
    }
  }
  const char *titles[2] = {"firstlap:\n", "normallap:\n"};
  // Both lists lie back to back in lap_gates; at moves past the first before the second is
  // written. Entries go out with their flag, the form read_list takes.
  int32_t lengths[2] = {g.first_lap_length, g.normal_lap_length}, at = 0;
  for (int k = 0; k < 2; k++) {
    if (lengths[k] <= 0)
      continue;
    ok &= stream_puts(s, titles[k]) >= 0;
    for (int32_t i = 0; i < lengths[k]; i++)
      ok &= stream_printf(s, "%d ", g.lap_gates[at + i]) >= 0;
    ok &= stream_puts(s, "\n") >= 0;
    at += lengths[k];
  }
  return ok;
}

static int write_gates(stream *s, void *) { return timing_gates_write(s); }

int timing_gates_save() {
  if (!game_state.track_folder)
    return 0;
  char name[1200];
  string_format(name, sizeof name, "@%s/timing_gates", game_state.track_folder);
  // The old file stays until the new one is whole.
  if (stream_save_replacing(name, write_gates, nullptr))
    return 1;
  console_print("Can't open 'timing_gates'\n");
  return 0;
}
