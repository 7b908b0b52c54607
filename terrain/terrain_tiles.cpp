// The "tileinfo" and "texturelist" readers. Nothing in a tileinfo stops a
// load: a bad line is a console warning and is skipped. No GL here:
// textures come through the caller's loader.
#include "terrain/terrain_tiles.h"

#include "core/console.h"
#include "core/mem.h"
#include "core/stream.h"
#include "core/text.h"
#include "terrain/terrain.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------- text helpers

int match_prefix(const char **cursor, const char *prefix) {
  // The cursor moves only on a match, so a caller can try one prefix after another from the same
  // place.
  size_t n = strlen(prefix);
  if (strncmp(*cursor, prefix, n) != 0)
    return 0;
  *cursor += n;
  return 1;
}

char *string_replace_suffix(const char *text, const char *ending, const char *replacement) {
  // A null result means either that the ending is absent or that memory ran out. Otherwise the
  // caller owns the new string and releases it with mem_free.
  if (!string_ends_with(text, ending))
    return nullptr;
  size_t keep = strlen(text) - strlen(ending), add = strlen(replacement);
  char *out = (char *)mem_alloc(keep + add + 1);
  if (!out)
    return nullptr;
  memcpy(out, text, keep);
  // The extra byte copies the terminating NUL along with the replacement.
  memcpy(out + keep, replacement, add + 1);
  return out;
}

static int is_token_delimiter(char c) { return c == ' ' || c == '\f' || c == '\n' || c == '\r' || c == '\t' || c == '\b'; }

// Splits text in place into NUL-terminated tokens packed back to back and returns their number.
// Quotes are dropped and protect the blanks inside them: texture="a b.png" size=2 becomes the two
// tokens texture=a b.png and size=2. Writing can share the buffer because a token's characters are
// stored at or before the place they were read from.
int tileinfo_tokenize(char *text) {
  char *read = text, *write = text;
  int count = 0;
  for (;;) {
    while (*read && is_token_delimiter(*read))
      read++;
    if (!*read)
      break;
    while (*read && !is_token_delimiter(*read)) {
      if (*read == '"') {
        read++;
        while (*read && *read != '"')
          *write++ = *read++;
        if (*read == '"')
          read++;
      } else {
        *write++ = *read++;
      }
    }
    // Step over the delimiter before the NUL goes in: without quotes the
    // write position is the read position, and the NUL would end the text.
    if (*read)
      read++;
    *write++ = '\0';
    count++;
  }
  // When the last token ends at the end of the text and no quotes were removed, its NUL has
  // already gone over the old terminator. For "ab" read is 2 and write is 3, so another store here
  // would land outside the string.
  if (write <= read)
    *write = '\0';
  return count;
}

// Returns null when memory runs out; whoever keeps the copy frees it with mem_free.
static char *copy_text(const char *text) {
  size_t n = strlen(text);
  char *out = (char *)mem_alloc(n + 1);
  if (out)
    memcpy(out, text, n + 1);
  return out;
}

static void warn(const char *text) { console_print(text); }

// ---------------------------------------------------------------- defaults

static void roost_type_reset(roost_type *r, uint32_t roost_texture) {
  r->roost_kind = ROOST_NONE;
  r->texture = roost_texture;
  r->count = 10.0f;
  r->dig = 1.0f;
  r->slip_threshold = 4.0f;
  // Angles are in radians: 90 degrees here and 11.25 degrees in the next line. Values from a
  // tileinfo are stored without conversion, so they use the same unit.
  r->slow_angle = (float)(M_PI / 2.0);
  r->fast_angle = (float)(M_PI / 16.0);
  r->slow_speed = 0.0f;
  r->fast_speed = 64.0f;
  r->size = 0.25f;
  r->grow = 4.0f;
  r->drag = 0.5f;
  r->vscale = 1.0f;
  r->randomize = 15.0f;
  r->colour[0] = r->colour[1] = r->colour[2] = r->colour[3] = 255;
  r->fade[0] = r->fade[1] = r->fade[2] = 0;
  r->fade[3] = -2;
}

// Frees the name it may hold.
static void treadmark_type_reset(treadmark_type *m) {
  // The free has to come before the memset, which wipes the pointer. It also means the struct must
  // hold null or an owned name on entry; the readers ensure this by allocating the pending tile
  // zeroed.
  mem_free(m->tread_texture_name);
  memset(m, 0, sizeof *m);
  m->size = 8.0f;
  m->aspect = 0.5f;
  m->spacing = 6.0f;
  m->offset = 0.0f;
  m->slip_threshold = 0.0f;
  m->speed_threshold = 0.0f;
  m->front = -1;
  m->tread_valid = 0;
}

// Erosion values 0..15 and 40..42 and no limits; the limit slots are kept.
static void erode_params_reset(tile_erode_params *e) {
  // Filled through a single float pointer, so the struct must keep sixteen consecutive floats from
  // erode_depth on, in the order of the key list in erode_field. For example, head[10], 15, lands
  // in erode_on_speed.
  static const float head[16] = {1, 50, 150, 2, 4, 0.125f, 2, -0.5f, 0.5f, 10, 15, 0, 5, 1, 1.5f, 0};
  float *f = &e->erode_depth;
  for (int i = 0; i < 16; i++)
    f[i] = head[i];
  e->erode_project_to_ground = 1.0f;
  e->erode_lateral_scale = 1.0f;
  e->erode_front_scale = 1.0f;
  // Zero is what tile_add looks for when it supplies a default limit.
  e->erode_limit_count = 0;
}

static void friction_reset(float *coef, float *speed, float value) {
  for (int i = 0; i < TILE_FRICTION_POINTS; i++) {
    coef[i] = value;
    // Only the first point is live after a reset. The first friction line overwrites it, so the
    // default survives only in a tile that gives no points.
    speed[i] = i == 0 ? 1.0f : TILE_FRICTION_EMPTY;
  }
}

static void roll_reset(roll_resist_pair *roll, float *speed, float low, float high) {
  for (int i = 0; i < TILE_ROLL_POINTS; i++) {
    roll[i] = {low, high};
    // Unused slots hold speed 0, while points read from a tileinfo are raised to at least 2^-20,
    // so the two stay distinguishable.
    speed[i] = i == 0 ? 1.0f : 0.0f;
  }
}

// Puts the pending tile back to its defaults before each new tile. It frees leftover tread names,
// so the tile must be zeroed or previously reset. A null loader is allowed and gives texture 0.
void tile_info_reset(tile_info *tile, tile_texture_loader load) {
  tile->name[0] = '\0';
  tile->texture_name[0] = '\0';
  friction_reset(tile->friction_coef, tile->friction_speed, 1.0f);
  roll_reset(tile->roll_resist, tile->roll_resist_speed, 5.0f, 15.0f);
  tile->slip_function = 0;
  uint32_t roost_texture = load ? load("@roost.png") : 0;
  for (int i = 0; i < TILE_ROOST_TYPES; i++)
    roost_type_reset(&tile->roost_types[i], roost_texture);
  for (int i = 0; i < TILE_TREAD_TYPES; i++)
    treadmark_type_reset(&tile->treadmark_types[i]);
  erode_params_reset(&tile->erode_params);
  // These counters are the next free slot of each list, and tile_add sorts only as many points as
  // they say were read.
  tile->friction_read = tile->roll_read = tile->roost_read = tile->tread_read = 0;
}

// Visits every slot rather than the first count, and nulls each one, so a second call has nothing
// left to free.
void tile_texture_names_free(tile_texture_names *names) {
  for (int i = 0; i < MAX_TILES; i++) {
    mem_free(names->names[i]);
    names->names[i] = nullptr;
  }
  names->count = 0;
}

// Releases the names that tile_store moved into the terrain's tables. The other fields of the
// tread marks and the tile count stay as they are.
void tile_tread_names_free(terrain_record *terrain) {
  for (int t = 0; t < MAX_TILES; t++)
    for (int i = 0; i < TILE_TREAD_TYPES; i++) {
      mem_free(terrain->treadmark_types[t][i].tread_texture_name);
      terrain->treadmark_types[t][i].tread_texture_name = nullptr;
    }
}

// ---------------------------------------------------------------- storing a tile

// Stores tile t of the terrain's tables. The tread-mark names move into
// the tables (the pending tile keeps none).
static void tile_store(terrain_record *terrain, int t, tile_info *tile, tile_texture_names *names, const char *name) {
  // The index is not checked here: the readers' loops stop at MAX_TILES, which keeps t inside the
  // tables.
  string_format(terrain->tile_names[t], TILE_NAME_BYTES, "%.47s", name);
  memcpy(terrain->friction_coef[t], tile->friction_coef, sizeof tile->friction_coef);
  memcpy(terrain->friction_speed[t], tile->friction_speed, sizeof tile->friction_speed);
  terrain->slip_function[t] = tile->slip_function;
  memcpy(terrain->roll_resist[t], tile->roll_resist, sizeof tile->roll_resist);
  memcpy(terrain->roll_resist_speed[t], tile->roll_resist_speed, sizeof tile->roll_resist_speed);
  memcpy(terrain->roost_types[t], tile->roost_types, sizeof tile->roost_types);
  for (int i = 0; i < TILE_TREAD_TYPES; i++) {
    // The slot may still hold a name from an earlier load. The struct assignment below overwrites
    // the pointer, so the old name is released first, and the pending tile's pointer is then
    // nulled to leave one owner.
    mem_free(terrain->treadmark_types[t][i].tread_texture_name);
    terrain->treadmark_types[t][i] = tile->treadmark_types[i];
    tile->treadmark_types[i].tread_texture_name = nullptr;
  }
  terrain->erode_params[t] = tile->erode_params;
  mem_free(names->names[t]);
  // Null when the tile has no texture name, and also when the copy cannot be allocated.
  names->names[t] = tile->texture_name[0] ? copy_text(tile->texture_name) : nullptr;
  names->count = t + 1;
}

// Sorts the first count points by ascending speed, swapping a point with
// every later one that is slower, as the tile format has always done.
template <typename V>
static void sort_by_speed(float *speed, V *value, int count) {
  // Values travel with their speeds: 30, 10, 20 becomes 10, 30, 20 in the first pass and 10, 20,
  // 30 in the second. Points of equal speed may change their order, as in 20a, 20b, 10, which ends
  // as 10, 20b, 20a. A count of 0 or 1 changes nothing.
  for (int j = 0; j + 1 < count; j++)
    for (int k = j + 1; k < count; k++)
      if (speed[j] > speed[k]) {
        float s = speed[j];
        speed[j] = speed[k];
        speed[k] = s;
        V v = value[j];
        value[j] = value[k];
        value[k] = v;
      }
}

static void tile_add(terrain_record *terrain, tile_info *tile, tile_texture_names *names) {
  // Finishes the pending tile and appends it at the current count. Sorting happens here, so a
  // tileinfo may list its points in any order; slots beyond the points read keep their reset
  // values and stay at the end.
  int t = terrain->tile_count;
  sort_by_speed(tile->friction_speed, tile->friction_coef, tile->friction_read);
  sort_by_speed(tile->roll_resist_speed, tile->roll_resist, tile->roll_read);
  tile_erode_params *e = &tile->erode_params;
  // Guarantees every stored tile at least one limit, starting at depth 0 with both scales at 1.
  if (e->erode_limit_count == 0) {
    e->erode_limit_depth[0] = 0.0f;
    e->erode_limit_depth_scale[0] = 1.0f;
    e->erode_limit_inner_scale[0] = 1.0f;
    e->erode_limit_count = 1;
  }
  // A tile without a name of its own is listed under its texture name, cut to 47 characters by
  // tile_store.
  tile_store(terrain, t, tile, names, tile->name[0] ? tile->name : tile->texture_name);
  terrain->tile_count = t + 1;
}

// ---------------------------------------------------------------- numbers

// Reads count floats from text with "%f" rules; 1 only when all were read
// and every one is finite ("%f" accepts "nan" and "inf", which no tile
// value may be).
static int scan_floats(const char *text, int count, float *out) {
  // Handles one to three values. On failure out may be partly overwritten, so callers use it only
  // after a result of 1.
  int got;
  if (count == 1)
    got = string_scan(text, "%f", &out[0]);
  else if (count == 2)
    got = string_scan(text, "%f %f", &out[0], &out[1]);
  else
    got = string_scan(text, "%f %f %f", &out[0], &out[1], &out[2]);
  if (got != count)
    return 0;
  for (int i = 0; i < count; i++)
    if (!std::isfinite(out[i]))
      return 0;
  return 1;
}

// A token's number after its "key=" prefix: the runtime's text-to-double
// rules; 0 when nothing could be read or the value is not finite as a
// float (a double beyond the float range has no float value to convert to).
static int token_number(const char *text, double *out) {
  char *end;
  double v = strtod(text, &end);
  // The comparison is negated so that NaN, for which every ordering test is false, is refused as
  // well. 1e40 is a valid double but exceeds FLT_MAX and is refused too. Storing 0 lets callers go
  // on using the result after a failure.
  if (end == text || !(std::fabs(v) <= (double)FLT_MAX)) {
    *out = 0.0;
    return 0;
  }
  *out = v;
  return 1;
}

// A colour or fade value as the low eight bits of its integer part. Values
// beyond the int range are clamped first: converting them is undefined.
static uint8_t low_byte(double v) {
  if (v > 2147483647.0)
    v = 2147483647.0;
  if (v < -2147483648.0)
    v = -2147483648.0;
  // 300 gives 44 and -2 gives 254, which the signed fade fields turn back into -2. The fraction is
  // cut towards zero first, so -1.7 gives 255.
  return (uint8_t)((int64_t)v & 0xff);
}

// ---------------------------------------------------------------- roost and tread tokens

static void roost_token(roost_type *r, const char *token, tile_texture_loader load) {
  // Each entry pairs a prefix with the offset of the field it sets. The store goes through a float
  // pointer, so only float fields may be listed. The "=" belongs to the prefix, which keeps "r="
  // from matching "randomize=", so the order of entries does not matter.
  static const struct {
    const char *prefix;
    size_t offset;
  } floats[] = {
      {"count=", offsetof(roost_type, count)},
      {"dig=", offsetof(roost_type, dig)},
      {"slip_threshold=", offsetof(roost_type, slip_threshold)},
      {"slow_angle=", offsetof(roost_type, slow_angle)},
      {"fast_angle=", offsetof(roost_type, fast_angle)},
      {"slow_speed=", offsetof(roost_type, slow_speed)},
      {"fast_speed=", offsetof(roost_type, fast_speed)},
      {"size=", offsetof(roost_type, size)},
      {"grow=", offsetof(roost_type, grow)},
      {"drag=", offsetof(roost_type, drag)},
      {"vscale=", offsetof(roost_type, vscale)},
      {"randomize=", offsetof(roost_type, randomize)},
  };
  static const char *const bytes[8] = {"r=", "g=", "b=", "a=", "fade_r=", "fade_g=", "fade_b=", "fade_a="};
  const char *p = token;
  double v;
  char message[256];
  if (match_prefix(&p, "texture=")) {
    r->texture = load ? load(p) : 0;
    return;
  }
  if (match_prefix(&p, "splash=")) {
    // An unreadable number counts as 0 without a warning. Zero leaves the kind alone: it stays
    // dirt, or splash if an earlier token on the line set it.
    token_number(p, &v);
    if (v != 0.0)
      r->roost_kind = ROOST_SPLASH;
    return;
  }
  for (const auto &f : floats) {
    p = token;
    if (match_prefix(&p, f.prefix)) {
      // A bad number is reported, yet v is then 0 and is still stored, so the field does not keep
      // its default.
      if (!token_number(p, &v)) {
        // The precision is one less than the prefix length, which leaves the "=" out of the
        // message.
        string_format(message, sizeof message, "tileinfo warning: bad %.*s\n", (int)strlen(f.prefix) - 1, f.prefix);
        warn(message);
      }
      *(float *)((char *)r + f.offset) = (float)v;
      return;
    }
  }
  for (int i = 0; i < 8; i++) {
    p = token;
    if (match_prefix(&p, bytes[i])) {
      if (!token_number(p, &v)) {
        string_format(message, sizeof message, "tileinfo warning: bad %.*s\n", (int)strlen(bytes[i]) - 1, bytes[i]);
        warn(message);
      }
      // The first four prefixes fill the unsigned colour bytes, the last four the signed fade
      // bytes; "fade_a=" has index 7 and sets fade[3].
      if (i < 4)
        r->colour[i] = low_byte(v);
      else
        r->fade[i - 4] = (int8_t)low_byte(v);
      return;
    }
  }
  char quote[STRING_QUOTE_BYTES];
  string_format(message, sizeof message, "tileinfo warning: unknown roost parameter '%s'\n",
                string_quote(token, quote, 40));
  warn(message);
}

static void tread_token(treadmark_type *m, const char *token) {
  static const struct {
    const char *prefix;
    const char *name;
    size_t offset;
  } floats[] = {
      {"size=", "size", offsetof(treadmark_type, size)},
      {"aspect=", "aspect", offsetof(treadmark_type, aspect)},
      {"spacing=", "spacing", offsetof(treadmark_type, spacing)},
      {"offset=", "offset", offsetof(treadmark_type, offset)},
      {"slip_threshold=", "slip_threshold", offsetof(treadmark_type, slip_threshold)},
      {"speed_threshold=", "speed_threshold", offsetof(treadmark_type, speed_threshold)},
  };
  const char *p = token;
  char message[256];
  if (match_prefix(&p, "texture=")) {
    // A repeated texture token replaces the earlier one. The name is copied because the token lies
    // in the line buffer, which the next line overwrites.
    mem_free(m->tread_texture_name);
    m->tread_texture_name = copy_text(p);
    return;
  }
  for (const auto &f : floats) {
    p = token;
    if (match_prefix(&p, f.prefix)) {
      double v;
      if (!token_number(p, &v)) {
        string_format(message, sizeof message, "tileinfo warning: bad tread %s\n", f.name);
        warn(message);
      }
      *(float *)((char *)m + f.offset) = (float)v;
      return;
    }
  }
  p = token;
  if (match_prefix(&p, "front=")) {
    char *end;
    long v = strtol(p, &end, 10);
    // Without digits front becomes 0, not its default of -1. A fraction is ignored, so 2.7 reads
    // as 2.
    if (end == p) {
      warn("tileinfo warning: bad tread front\n");
      v = 0;
    }
    // long is wider than 32 bits on some platforms, so the value is clamped before it is narrowed.
    m->front = v > 2147483647L ? 2147483647 : (v < -2147483647L ? -2147483647 : (int32_t)v);
    return;
  }
  char quote[STRING_QUOTE_BYTES];
  string_format(message, sizeof message, "tileinfo warning: unknown tread parameter '%s'\n",
                string_quote(token, quote, 40));
  warn(message);
}

// Applies every token of value (rewritten in place) to a roost or tread type.
template <typename F>
static void for_each_token(char *value, F apply) {
  // Depends on the packed layout left by tileinfo_tokenize: after "count=5", seven characters
  // long, the next token begins eight bytes on. Tokens are valid only while the line buffer is.
  int n = tileinfo_tokenize(value);
  const char *token = value;
  for (int i = 0; i < n; i++) {
    apply(token);
    token += strlen(token) + 1;
  }
}

// ---------------------------------------------------------------- tileinfo lines

static float *erode_field(tile_erode_params *e, const char *key) {
  // Finds the float a key names, or null for an unknown key. The first sixteen keys index from
  // erode_depth and the last three from erode_project_to_ground, so erode_lateral_scale, index 17,
  // is one float past the latter. Reordering the keys or the struct fields alone would send values
  // to the wrong setting.
  static const char *const keys[19] = {
      "erode_depth",        "erode_lower",           "erode_upper",        "erode_displacement",
      "erode_radius",       "erode_inner_depth",     "erode_inner_radius", "erode_min_slope",
      "erode_max_slope",    "erode_off_speed",       "erode_on_speed",     "erode_slip_lower",
      "erode_slip_upper",   "erode_slip_base_scale", "erode_slip_scale",   "erode_downhill_scale",
      "erode_project_to_ground", "erode_lateral_scale", "erode_front_scale",
  };
  for (int i = 0; i < 19; i++)
    if (strcmp(key, keys[i]) == 0)
      return i < 16 ? &e->erode_depth + i : &e->erode_project_to_ground + (i - 16);
  return nullptr;
}

// The three erosion distances drive loops over grid points: keep them
// within a sane bound.
static float erode_bounded(const tile_erode_params *e, const float *field, float v) {
  // Fields are recognised by address, so field must point into this same e. Other settings pass
  // through unchanged.
  if (field == &e->erode_radius || field == &e->erode_inner_radius || field == &e->erode_displacement)
    return v < 0.0f ? 0.0f : (v > TILE_ERODE_RADIUS_MAX ? TILE_ERODE_RADIUS_MAX : v);
  return v;
}

static void tileinfo_line(terrain_record *terrain, tile_info *tile, char *line, tile_texture_loader load,
                          tile_texture_names *names) {
  // Splits the line in place into a key and the rest, then acts on the key. "friction 0.9 20"
  // gives the key friction and the value 0.9 20. Settings gather in the pending tile and reach the
  // terrain only at addtile, so they must stand before the addtile they belong to.
  char *p = line + strspn(line, " \t\r\n");
  if (!*p)
    return;
  char *key = p;
  p += strcspn(p, " \t\r\n");
  char *value;
  if (*p == ' ' || *p == '\t') {
    *p++ = '\0';
    p += strspn(p, " \t");
    value = p;
  } else {
    *p = '\0';
    // The key reached the end of the line, so value points at its NUL and is an empty string, not
    // null.
    value = p;
  }
  value[strcspn(value, "\r\n")] = '\0';

  float f[3];
  char message[1100];
  if (strcmp(key, "addtile") == 0) {
    // Storing comes before the reset, which would erase the tile. The next tile then starts from
    // defaults and inherits nothing.
    tile_add(terrain, tile, names);
    tile_info_reset(tile, load);
  } else if (strcmp(key, "name") == 0) {
    string_format(tile->name, sizeof tile->name, "%.47s", value);
  } else if (strcmp(key, "texture") == 0) {
    if (load)
      load(value);
    // The name is kept rather than the loader's result; tile_store later hands it to the names
    // list.
    string_format(tile->texture_name, sizeof tile->texture_name, "%s", value);
  } else if (strcmp(key, "friction") == 0) {
    if (tile->friction_read >= TILE_FRICTION_POINTS) {
      warn("tileinfo warning: too many friction points\n");
    } else if (scan_floats(value, 2, f)) {
      // Negative grip becomes 0, and speeds are capped at 1048575 in the next line.
      tile->friction_coef[tile->friction_read] = f[0] > 0.0f ? f[0] : 0.0f;
      tile->friction_speed[tile->friction_read] = f[1] < 1048575.0f ? f[1] : 1048575.0f;
      tile->friction_read++;
    } else {
      warn("tileinfo warning: bad friction parameters\n");
    }
  } else if (strcmp(key, "slip_function") == 0) {
    int v;
    int got = string_scan(value, "%d", &v);
    if (got == 1)
      tile->slip_function = v;
    if (got != 1 || v < 0 || v > 2)
      warn("tileinfo warning: bad slip_function\n");
  } else if (strcmp(key, "roll_resist") == 0) {
    if (tile->roll_read >= TILE_ROLL_POINTS) {
      warn("tileinfo warning: too many roll_resist points\n");
    } else if (scan_floats(value, 3, f)) {
      tile->roll_resist[tile->roll_read] = {f[0] > 0.0f ? f[0] : 0.0f, f[1] > 0.0f ? f[1] : 0.0f};
      // Raises zero and negative speeds to 2^-20, about one millionth.
      tile->roll_resist_speed[tile->roll_read] = f[2] > 0x1p-20f ? f[2] : 0x1p-20f;
      tile->roll_read++;
    } else {
      warn("tileinfo warning: bad roll_resist parameters\n");
    }
  } else if (strcmp(key, "roost") == 0) {
    if (tile->roost_read >= TILE_ROOST_TYPES) {
      warn("tileinfo warning: too many roost types\n");
    } else {
      roost_type *r = &tile->roost_types[tile->roost_read];
      // Set before the tokens are applied, so that a splash token can override it. Parameters the
      // line omits keep their reset defaults.
      r->roost_kind = ROOST_DIRT;
      for_each_token(value, [&](const char *token) { roost_token(r, token, load); });
      tile->roost_read++;
    }
  } else if (strcmp(key, "treadmark") == 0) {
    if (tile->tread_read >= TILE_TREAD_TYPES) {
      warn("tileinfo warning: too many treadmark types\n");
    } else {
      treadmark_type *m = &tile->treadmark_types[tile->tread_read];
      m->tread_valid = 1;
      for_each_token(value, [&](const char *token) { tread_token(m, token); });
      tile->tread_read++;
    }
  } else if (strcmp(key, "erode_limit") == 0) {
    tile_erode_params *e = &tile->erode_params;
    int n = e->erode_limit_count;
    if (n >= TILE_ERODE_LIMITS) {
      warn("tileinfo warning: too many erode limits\n");
    } else if (!scan_floats(value, 3, f)) {
      warn("tileinfo warning: bad erode_limit\n");
    } else {
      // The values go into the slot before the order check, but only a raised count makes them
      // part of the list. With depths 1, 3, 2 the third is refused and the count stays 2; a
      // following 5 reuses that slot. Accepted depths therefore strictly increase.
      e->erode_limit_depth[n] = f[0];
      e->erode_limit_depth_scale[n] = f[1];
      e->erode_limit_inner_scale[n] = f[2];
      if (n > 0 && !(f[0] > e->erode_limit_depth[n - 1]))
        warn("tileinfo warning: erode_limit depth <= prev depth\n");
      else
        e->erode_limit_count = n + 1;
    }
  } else if (float *field = erode_field(&tile->erode_params, key)) {
    // Unlike a bad number in a roost or treadmark token, a bad value here leaves the field as it
    // was.
    if (scan_floats(value, 1, f)) {
      *field = erode_bounded(&tile->erode_params, field, f[0]);
    } else {
      string_format(message, sizeof message, "tileinfo warning: bad %s\n", key);
      warn(message);
    }
  } else {
    char quote[STRING_QUOTE_BYTES];
    string_format(message, sizeof message, "tileinfo warning: Unknown identifier '%s'\n", string_quote(key, quote));
    warn(message);
  }
}

static void progress(const char *text) {
  // The callback is optional, so loading also works without one.
  if (terrain_loading.progress)
    terrain_loading.progress(text);
}

int tileinfo_read(terrain_record *terrain, stream *file, tile_texture_loader load, tile_texture_names *names) {
  // Zeroed memory matters: the first reset frees the tread name pointers it finds.
  tile_info *tile = (tile_info *)mem_calloc(1, sizeof(tile_info));
  if (!tile) {
    console_print("Out of memory reading tileinfo");
    return 0;
  }
  // The old names and count go before the first line is read, so a load that yields no tiles does
  // not leave the previous list behind.
  tile_texture_names_free(names);
  terrain->tile_count = 0;
  tile_info_reset(tile, load);
  char line[1024];
  // The count is tested first, so reading stops once the tables are full and later lines stay
  // unread.
  while (terrain->tile_count < MAX_TILES && stream_read_line(file, line, sizeof line)) {
    progress("Loading tileinfo");
    tileinfo_line(terrain, tile, line, load, names);
  }
  // The pending tile after the last "addtile" is dropped.
  for (int i = 0; i < TILE_TREAD_TYPES; i++)
    mem_free(tile->treadmark_types[i].tread_texture_name);
  mem_free(tile);
  if (terrain->tile_count == 0) {
    console_print("No ground tiles");
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- texturelist

int texturelist_read(terrain_record *terrain, stream *file, tile_texture_loader load, tile_texture_names *names) {
  // Builds one tile per non-blank line, with three optional leading numbers: friction, then low
  // and high rolling resistance. It shares tile_add with the tileinfo reader, so both formats fill
  // the same tables.
  tile_info *tile = (tile_info *)mem_calloc(1, sizeof(tile_info));
  if (!tile) {
    console_print("Out of memory reading texturelist");
    return 0;
  }
  tile_texture_names_free(names);
  terrain->tile_count = 0;
  char line[1023];
  while (terrain->tile_count < MAX_TILES && stream_read_line(file, line, sizeof line)) {
    progress("Loading tileinfo");
    const char *p = line + strspn(line, " \t\r\n\f\v");
    if (!*p)
      continue;
    float a = 1.0f, b = 5.0f, c = 15.0f;
    int offset = 0;
    float v[3];
    const char *name = p;
    // %n is not counted in the result, so 3 means all three numbers were read. In "0.8 4 12
    // dirt.png" offset becomes 9, where the name starts. With fewer numbers the whole line is the
    // name, as in "2 grass.png".
    if (string_scan(p, "%f %f %f %n", &v[0], &v[1], &v[2], &offset) == 3 && offset > 0) {
      name = p + offset;
      // A number that is not finite keeps its default; a negative one is
      // 0, as in a tileinfo (negative grip or rolling resistance would
      // push a wheel forward).
      float *value[3] = {&a, &b, &c};
      for (int k = 0; k < 3; k++)
        if (std::isfinite(v[k]))
          *value[k] = v[k] > 0.0f ? v[k] : 0.0f;
    }
    // The reset must come first, since it would overwrite the friction, rolling resistance and
    // roost kind set below.
    tile_info_reset(tile, load);
    friction_reset(tile->friction_coef, tile->friction_speed, a);
    roll_reset(tile->roll_resist, tile->roll_resist_speed, b, c);
    // This format cannot describe roost, so each tile gets one dirt type with the default
    // parameters.
    tile->roost_types[0].roost_kind = ROOST_DIRT;
    // "@" and the rest of the line without its last character, which is
    // the line feed (a last line without one loses a real character).
    size_t n = strlen(name);
    // "dirt.png" with its line feed has nine characters; eight are kept, giving "@dirt.png".
    string_format(tile->texture_name, sizeof tile->texture_name, "@%.*s", (int)(n > 0 ? n - 1 : 0), name);
    if (load)
      load(tile->texture_name);
    // No name was set, so the tile is listed under its "@" texture name. The read counters are 0,
    // so the points set above are not sorted.
    tile_add(terrain, tile, names);
  }
  // No tread names need freeing here, because this format does not set any.
  mem_free(tile);
  if (terrain->tile_count == 0) {
    console_print("No ground tiles");
    return 0;
  }
  return 1;
}
