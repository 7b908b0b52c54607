// The track's "edinfo": one "add_gradient x1 z1 x2 z2" line per gradient,
// then one "add_point type distance height" line per profile point. The
// file is untrusted: a number that is not finite or lies beyond 2^20, or a
// distance that does not ascend, would feed a division by a zero span or
// an overflowing slope into every gradient height, so such lines are
// dropped (and a dropped gradient takes its points with it). No program
// here sets a locale, so numbers use the C syntax both ways.
#include "editor/editor_gradient.h"

#include "core/console.h"
#include "core/stream.h"
#include "core/text.h"
#include "editor/editor_state.h"
#include "state/game_state.h"

#include <cctype>
#include <cmath>
#include <cstring>

enum { EDINFO_LINE_BYTES = 1000 };

// Larger coordinates or heights than this are no track's.
static constexpr float EDINFO_LIMIT = 1048576.0f;  // 2^20
// A profile reaches along its whole axis, and an axis between two ends
// within the limit is up to 2^21 sqrt 2 long: its points are kept.
static constexpr float EDINFO_DISTANCE_LIMIT = 4194304.0f;  // 2^22

static int sane(float v) { return std::isfinite(v) && std::fabs(v) <= EDINFO_LIMIT; }
static int sane_distance(float v) { return std::isfinite(v) && std::fabs(v) <= EDINFO_DISTANCE_LIMIT; }

// The text after the keyword that string_match_word accepted.
static const char *after_keyword(const char *line, const char *word) {
  while (isspace((unsigned char)*line))
    line++;
  return line + strlen(word);
}

void edinfo_read(stream *s) {
  char line[EDINFO_LINE_BYTES];
  // Set while the last add_gradient was dropped: its points go too.
  int dropping = 0;
  while (stream_read_line(s, line, (int)sizeof line)) {
    if (string_match_word(line, "add_gradient")) {
      float v[4];
      if (string_scan(after_keyword(line, "add_gradient"), "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) < 4)
        continue;
      dropping = !(sane(v[0]) && sane(v[1]) && sane(v[2]) && sane(v[3])) || !gradient_new();
      if (dropping)
        continue;
      editor_gradient *g = gradient_current();
      g->x1 = v[0];
      g->z1 = v[1];
      g->x2 = v[2];
      g->z2 = v[3];
      g->points.count = 0;
      g->types.count = 0;
    } else if (string_match_word(line, "add_point")) {
      int type = 0;
      float distance = 0.0f, height = 0.0f;
      if (string_scan(after_keyword(line, "add_point"), "%d %f %f", &type, &distance, &height) < 3)
        continue;
      editor_gradient *g = gradient_current();
      if (!g || dropping || !sane_distance(distance) || !sane(height))
        continue;
      const profile_point *p = (const profile_point *)g->points.data;
      if (g->points.count > 0 && !(distance > p[g->points.count - 1].distance))
        continue;
      profile_point point = {distance, height};
      uint8_t kind = type == 1 ? GRADIENT_CURVE : GRADIENT_LINE;
      if (!arr_append(&g->points, &point))
        continue;
      if (!arr_append(&g->types, &kind))
        g->points.count--;
    }
  }
}

int edinfo_write(stream *s) {
  growable_array &list = editor_state.gradients;
  int ok = 1;
  for (int32_t i = 0; i < list.count; i++) {
    editor_gradient *g = (editor_gradient *)arr_at(&list, i);
    ok &= stream_printf(s, "add_gradient %f %f %f %f\n", g->x1, g->z1, g->x2, g->z2) >= 0;
    const profile_point *p = (const profile_point *)g->points.data;
    const uint8_t *types = (const uint8_t *)g->types.data;
    for (int32_t j = 0; j < g->points.count && j < g->types.count; j++)
      ok &= stream_printf(s, "add_point %d %f %f\n", types[j], p[j].distance, p[j].height) >= 0;
  }
  return ok;
}

// "@<track folder>/edinfo"; 0 without a track.
static int edinfo_name(char *name, size_t size) {
  if (!game_state.track_folder)
    return 0;
  string_format(name, size, "@%s/edinfo", game_state.track_folder);
  return 1;
}

void editor_load_edinfo() {
  char name[1200];
  if (!edinfo_name(name, sizeof name))
    return;
  stream *s = stream_open(name, "rb");
  if (!s)
    return;
  edinfo_read(s);
  stream_close(s);
}

int editor_save_edinfo() {
  char name[1200];
  int ok = edinfo_name(name, sizeof name) &&
           stream_save_replacing(name, [](stream *s, void *) { return edinfo_write(s); }, nullptr);
  if (!ok)
    console_print("Can't open 'edinfo'\n");
  return ok;
}
