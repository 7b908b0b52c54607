// The texture registry: entries in load order, alias links, generations.
#include "render/tex.h"

#include "core/console.h"
#include "core/mem.h"
#include "core/stream.h"
#include "core/text.h"
#include "render/gl.h"
#include "render/image_png.h"
#include "render/image_raster.h"
#include "render/tex_anim.h"
#include "render/tex_upload.h"

#include <cstdio>
#include <cstring>

tex_settings_record tex_settings = {0, 0, 262144, 0};
int32_t tex_generation = 0;

// The fallback of an alias whose target does not load.
static const char *const LINK_FALLBACK = "@colors/white.png";
// Alias files may name alias files; past this depth the chain is taken to
// loop (a fallback that is itself an alias would recurse for ever).
static const int LINK_MAX_DEPTH = 8;
// Alias targets: the rest of the file after "LINK", at most this much.
static const int LINK_TARGET_MAX = 1023;

struct texture_link {
  const char *from;  // interned
  const char *to;    // interned
};

static int lists_ready;
static growable_array entries;  // texture_entry *
static growable_array links;    // texture_link

static texture_entry *entry_at(int i) { return *(texture_entry **)arr_at(&entries, i); }

// Names whose load failed since the last flush, so that a track naming one
// missing texture a million times (statues probe six companions each)
// opens it once. Open addressing on the text's hash; the names are
// interned. Once three quarters full, further failures are not kept: they
// only cost their probes again.
static const uint32_t FAILED_SLOTS = 16384;
static const char *failed_names[FAILED_SLOTS];
static uint32_t failed_count;

static uint32_t name_hash(const char *name) {
  uint32_t h = 2166136261u;
  for (const unsigned char *p = (const unsigned char *)name; *p; p++)
    h = (h ^ *p) * 16777619u;
  return h;
}

// The slot holding name, or the empty slot where it would go.
static uint32_t failed_slot(const char *name) {
  uint32_t i = name_hash(name) & (FAILED_SLOTS - 1);
  while (failed_names[i] && strcmp(failed_names[i], name)) i = (i + 1) & (FAILED_SLOTS - 1);
  return i;
}

static void remember_failure(const char *name) {
  if (failed_count >= FAILED_SLOTS / 4 * 3) return;
  uint32_t i = failed_slot(name);
  if (failed_names[i]) return;
  if (const char *kept = string_intern(name)) {
    failed_names[i] = kept;
    failed_count++;
  }
}

static void show(const char *format, const char *text) {
  char line[1024];
  snprintf(line, sizeof line, format, text);
  console_print(line);
}

static int lists_init() {
  if (lists_ready) return 1;
  if (!arr_init(&entries, sizeof(texture_entry *)) || !arr_init(&links, sizeof(texture_link))) {
    arr_free(&entries);
    arr_free(&links);
    return 0;
  }
  lists_ready = 1;
  return 1;
}

// ---------------------------------------------------------------- queries

// Equal when the letters A to Z are taken as a to z (and nothing else).
static int same_ignoring_case(const char *a, const char *b) {
  for (;; a++, b++) {
    int ca = *a >= 'A' && *a <= 'Z' ? *a + 32 : *a;
    int cb = *b >= 'A' && *b <= 'Z' ? *b + 32 : *b;
    if (ca != cb) return 0;
    if (!ca) return 1;
  }
}

GLuint tex_find(const char *name) {
  if (!lists_ready || !name) return 0;
  for (int i = 0; i < entries.count; i++) {
    texture_entry *e = entry_at(i);
    if (strcmp(e->name, name)) {
      if (!same_ignoring_case(e->name, name)) continue;
      show("Warning: case mismatch on '%.900s'", name);
    }
    if (e->generation != 0 && e->generation != tex_generation) {
      tex_bytes_total += e->bytes;
      e->generation = tex_generation;
    }
    return e->id;
  }
  return 0;
}

static texture_entry *entry_with_id(GLuint id) {
  if (!lists_ready || !id) return nullptr;
  for (int i = 0; i < entries.count; i++)
    if (entry_at(i)->id == id) return entry_at(i);
  return nullptr;
}

const char *tex_name(GLuint id) {
  texture_entry *e = entry_with_id(id);
  return e ? e->name : nullptr;
}

const char *tex_info(GLuint id) {
  texture_entry *e = entry_with_id(id);
  return e ? e->info : nullptr;
}

int tex_entry_count() { return lists_ready ? entries.count : 0; }

// ---------------------------------------------------------------- loading

static int wrap_flags_of(const char *name) {
  if (strstr(name, "-repeat.")) return TEX_REPEAT_S | TEX_REPEAT_T;
  int flags = 0;
  if (strstr(name, "-hrepeat.")) flags |= TEX_REPEAT_S;
  if (strstr(name, "-vrepeat.")) flags |= TEX_REPEAT_T;
  return flags;
}

// Registers a loaded texture; on a failed list growth the id is still
// returned, only unregistered.
static void add_entry(GLuint id, int64_t bytes_before, char *info, const char *name) {
  size_t len = strlen(name);
  texture_entry *e = (texture_entry *)mem_alloc(sizeof(texture_entry) + len + 1);
  if (!e) {
    mem_free(info);
    return;
  }
  e->id = id;
  e->generation = tex_generation;
  e->bytes = (int32_t)(tex_bytes_total - bytes_before);
  e->info = info;
  e->name = (char *)(e + 1);
  memcpy(e->name, name, len + 1);
  if (!arr_append(&entries, &e)) {
    mem_free(info);
    mem_free(e);
  }
}

static GLuint load_named(const char *name, int depth);
static GLuint load_opened(stream *file, const char *name, int reduction, int64_t bytes_before, int depth);

// The rest of a "LINK" file names the target; the alias points at the white
// fallback until the target has loaded.
static GLuint load_link(stream *file, const char *name, int depth) {
  texture_link link = {string_intern(name), string_intern(LINK_FALLBACK)};
  int index = arr_append(&links, &link) ? links.count - 1 : -1;
  char target[LINK_TARGET_MAX + 1];
  size_t n = stream_read(file, target, LINK_TARGET_MAX);
  stream_close(file);
  target[n] = 0;
  while (n > 0 && strchr(" \t\r\n\v\f", target[n - 1])) target[--n] = 0;
  const char *start = target;
  while (*start && strchr(" \t\r\n\v\f", *start)) start++;
  GLuint id = load_named(start, depth + 1);
  texture_entry *e = entry_with_id(id);
  if (e && index >= 0) ((texture_link *)arr_at(&links, index))->to = string_intern(e->name);
  return id;
}

// Uploads a decoded image and registers it; the pixels are freed and the
// info text is kept by the entry (or freed).
static GLuint add_image(uint8_t *pixels, int w, int h, int channels, int reduction, int flags, char *info,
                        const char *name, int64_t bytes_before) {
  GLuint id = tex_upload_reduced(pixels, w, h, channels, reduction, flags, name);
  mem_free(pixels);
  if (!id) {
    mem_free(info);
    return 0;
  }
  if ((w & (w - 1)) | (h & (h - 1))) show("Warning: Non power of 2 texture '%.950s'", name);
  add_entry(id, bytes_before, info, name);
  return id;
}

static GLuint load_named(const char *name, int depth) {
  if (depth > LINK_MAX_DEPTH || !name || !lists_init()) return 0;
  int64_t bytes_before = tex_bytes_total;
  int reduction = tex_settings.reduction_level;
  if (name[0] == '!') {
    reduction = 0;
    name++;
  }
  for (int i = 0; i < links.count; i++) {
    const texture_link *link = (const texture_link *)arr_at(&links, i);
    if (!strcmp(link->from, name)) {
      name = link->to;
      break;
    }
  }
  GLuint id = tex_find(name);
  if (id) return id;
  if (failed_names[failed_slot(name)]) return 0;
  stream *file = stream_open(name, "rb");
  if (!file) {
    if (tex_settings.verbose) show("Can't open texture \"%.900s\"", name);
    remember_failure(name);
    return 0;
  }
  id = load_opened(file, name, reduction, bytes_before, depth);
  if (!id) remember_failure(name);
  return id;
}

// The rest of a load once the file is open at its first token; the stream
// is closed here.
static GLuint load_opened(stream *file, const char *name, int reduction, int64_t bytes_before, int depth) {
  GLuint id;
  char token[16];
  if (stream_scanf(file, "%15s", token) != 1) {
    stream_close(file);
    return 0;
  }
  int flags = wrap_flags_of(name);
  if (!strcmp(token, "LINK")) return load_link(file, name, depth);
  if (!strcmp(token, "ANIM1")) {
    id = tex_anim_load(file, flags);
    stream_close(file);
    if (id) add_entry(id, bytes_before, nullptr, name);
    return id;
  }
  int channels = 0;
  uint8_t *pixels = nullptr;
  int w = 0, h = 0, ok = 0;
  if (!strcmp(token, "Z7")) {
    channels = 4;
    ok = img_read_zraster_rgba(token, file, &pixels, &w, &h);
  } else if (!strcmp(token, "Z6")) {
    channels = 3;
    ok = img_read_zraster_rgb(token, file, &pixels, &w, &h);
  } else if (!strcmp(token, "P3") || !strcmp(token, "P6")) {
    channels = 3;
    ok = img_read_ppm(token, file, &pixels, &w, &h);
  } else {
    // Anything else is read as PNG, the only format with info text and
    // the only one ever compressed.
    stream_close(file);
    char *info;
    if (!img_read_png(name, &pixels, &w, &h, &channels, &info)) return 0;
    int compress = tex_settings.compression == 2 ||
                   (tex_settings.compression == 1 && info && strstr(info, "[compress]"));
    return add_image(pixels, w, h, channels, reduction, flags | (compress ? TEX_COMPRESS : 0), info, name,
                     bytes_before);
  }
  stream_close(file);
  if (!ok) return 0;
  return add_image(pixels, w, h, channels, reduction, flags, nullptr, name, bytes_before);
}

GLuint tex_load(const char *name) { return load_named(name, 0); }

GLuint tex_load_stream(stream *file, const char *name) {
  if (!lists_init()) {
    stream_close(file);
    return 0;
  }
  return load_opened(file, name, tex_settings.reduction_level, tex_bytes_total, 0);
}

GLuint tex_load_variant(const char *name, const char *suffix, const char *replacement) {
  if (!string_ends_with(name, suffix)) return 0;
  size_t keep = strlen(name) - strlen(suffix), more = strlen(replacement);
  char *variant = (char *)mem_alloc_or_die(keep + more + 1);
  memcpy(variant, name, keep);
  memcpy(variant + keep, replacement, more + 1);
  GLuint id = tex_load(variant);
  mem_free(variant);
  return id;
}

// ---------------------------------------------------------------- freeing

void tex_flush(int all) {
  // Files may have come since (the editor saves, a new track's folder):
  // every name is worth one more try.
  memset(failed_names, 0, sizeof failed_names);
  failed_count = 0;
  if (!lists_ready) return;
  for (int i = entries.count - 1; i >= 0; i--) {
    texture_entry *e = entry_at(i);
    if (!all && (e->generation == 0 || e->generation == tex_generation)) continue;
    if (tex_settings.verbose) {
      char line[1024];
      snprintf(line, sizeof line, "deleting tid %d (%.900s)", (int)e->id, e->name);
      console_print(line);
    }
    qzglDeleteTextures(1, &e->id);
    mem_free(e->info);
    mem_free(e);
    texture_entry **data = (texture_entry **)entries.data;
    memmove(data + i, data + i + 1, sizeof(*data) * (size_t)(entries.count - i - 1));
    entries.count--;
  }
  tex_anim_flush(all, tex_settings.verbose);
  if (all) {
    arr_free(&entries);
    arr_free(&links);
    lists_ready = 0;
  }
}
