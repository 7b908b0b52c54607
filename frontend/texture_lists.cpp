/*
 * Turns the index of installed files into the entries of the setup's texture choices. For each
 * choice a pair of parallel arrays is built, one of file names and one of shown names, and the
 * setup records are then pointed straight into those arrays. A rebuild may move the arrays, so it
 * has to be followed by pointing the choice again. The bike's list depends on the currently chosen
 * model, so the model has to be set first. A small switch toggle that reports to the console
 * stands apart from this.
 */
#include "frontend/texture_lists.h"

#include "bike/bike_info.h"
#include "core/console.h"
#include "core/file_index.h"
#include "state/setup_records.h"

#include <cstring>

// The closing dash is part of each prefix and keeps families apart: "450sxf-" does not match a
// file that begins with "450sxfv2016-".
const bike_texture_prefix_entry bike_texture_prefixes[BIKE_INFO_COUNT] = {
    {"450sxf(2018)", "450sxfv2016-"}, {"crf450(2018)", "crf450v2017-"}, {"fc450(2018)", "fc450v2016-"},
    {"kx450f(2018)", "kx450fv2016-"}, {"rmz450(2018)", "rmz450v2018-"}, {"yz450f(2018)", "yz450fv2014-"},
    {"450sxf(2017)", "450sxfv2016-"}, {"crf450(2017)", "crf450v2017-"}, {"fc450(2017)", "fc450v2016-"},
    {"kx450f(2017)", "kx450fv2016-"}, {"rmz450(2017)", "rmz450-"}, {"yz450f(2017)", "yz450fv2014-"},
    {"450sxf(2016)", "450sxfv2016-"}, {"crf450(2016)", "crf450v2013-"}, {"kx450f(2016)", "kx450fv2016-"},
    {"rmz450(2016)", "rmz450-"}, {"yz450f(2016)", "yz450fv2014-"}, {"450sxf(2013)", "450sxfv2013-"},
    {"crf450(2013)", "crf450v2013-"}, {"kx450f(2013)", "kx450f-"}, {"rmz450(2013)", "rmz450-"},
    {"yz450f(2013)", "yz450f-"}, {"450sxf(2011)", "450sxf-"}, {"crf450(2011)", "crf450-"},
    {"kx450f(2011)", "kx450f-"}, {"rmz450(2011)", "rmz450-"}, {"yz450f(2011)", "yz450f-"},
    {"350sxf(2017)", "350sxfv2016-"}, {"350sxf(2013)", "350sxfv2013-"}, {"350sxf(2011)", "350sxf-"},
    {"250sx(2012)", "250sx-"}, {"cr250(2007)", "cr250-"}, {"kx250(2006)", "kx250-"},
    {"rm250(2008)", "rm250-"}, {"yz250(2012)", "yz250-"}, {"250sxf(2018)", "250sxfv2016-"},
    {"crf250(2018)", "crf250v2018-"}, {"fc250(2018)", "fc250v2016-"}, {"kx250f(2018)", "kx250fv2017-"},
    {"rmz250(2018)", "rmz250v2010-"}, {"yz250f(2018)", "yz250fv2014-"}, {"250sxf(2017)", "250sxfv2016-"},
    {"crf250(2017)", "crf250v2014-"}, {"fc250(2017)", "fc250v2016-"}, {"kx250f(2017)", "kx250fv2017-"},
    {"rmz250(2017)", "rmz250v2010-"}, {"yz250f(2017)", "yz250fv2014-"}, {"250sxf(2016)", "250sxfv2016-"},
    {"crf250(2016)", "crf250v2014-"}, {"kx250f(2016)", "kx250fv2013-"}, {"rmz250(2016)", "rmz250v2010-"},
    {"yz250f(2016)", "yz250fv2014-"}, {"250sxf(2013)", "250sxfv2013-"}, {"crf250(2013)", "crf250v2010-"},
    {"kx250f(2013)", "kx250fv2013-"}, {"rmz250(2013)", "rmz250v2010-"}, {"yz250f(2013)", "yz250fv2010-"},
    {"250sxf(2009)", "250sxf-"}, {"crf250(2009)", "crf250-"}, {"kx250f(2009)", "kx250f-"},
    {"rmz250(2009)", "rmz250-"}, {"yz250f(2009)", "yz250f-"}, {"crf250(2008)", "crf250-"},
    {"kx250f(2008)", "kx250f-"}, {"rmz250(2008)", "rmz250-"}, {"yz250f(2008)", "yz250f-"},
    {"crf250(2007)", "crf250-"}, {"kx250f(2007)", "kx250f-"}, {"rmz250(2007)", "rmz250-"},
    {"yz250f(2007)", "yz250f-"}, {"yz250f_se(2006)", "yz250f_se-"}, {"125sx", "125sx-"},
    {"cr125", "cr125-"}, {"kx125", "kx125-"}, {"rm125", "rm125-"},
    {"yz125", "yz125-"}, {"rs50cr", "cr125-"}, {"rs50kx", "kx125-"},
    {"rs50rm", "rm125-"}, {"rs50yz", "yz125-"},
};

// Linear search by exact, case-sensitive id; a null id gets the same "" as an unknown one.
const char *bike_texture_prefix(const char *id) {
  if (id)
    for (const bike_texture_prefix_entry &e : bike_texture_prefixes)
      if (!strcmp(e.id, id))
        return e.prefix;
  return "";
}

// Appends text pointers as 8-byte elements; 0 when the array is full and
// cannot grow.
static int append_text(growable_array *array, const char *text) { return arr_append(array, &text); }

// An empty prefix passes the name test for every base name, so the list then holds each indexed
// ".png" that is not a "_norm" or "_spec" map.
void texture_choice_list_build_from(growable_array *files, growable_array *names, const char *prefix,
                                    const char *const *index_names) {
  if (!files->data || files->elem_size != sizeof(const char *))
    arr_init(files, sizeof(const char *));
  if (!names->data || names->elem_size != sizeof(const char *))
    arr_init(names, sizeof(const char *));
  // Only the counts are reset, so a rebuild reuses the memory the arrays already have.
  files->count = names->count = 0;
  // The name goes in last, so a names count of 0 tells point_choice that there is no usable pair.
  if (!append_text(files, nullptr) || !append_text(names, "default"))
    return;
  size_t prefix_length = strlen(prefix);
  char buffer[1100];
  for (const char *const *n = index_names; n && *n; n++) {
    const char *name = *n;
    if (!string_ends_with(name, ".png") || string_ends_with(name, "_norm.png") || string_ends_with(name, "_spec.png"))
      continue;
    const char *slash = strrchr(name, '/');
    const char *base = slash ? slash + 1 : name;
    size_t base_length = strlen(base);
    // The 4 is the length of ".png". The length test keeps the unsigned subtraction below from
    // wrapping when prefix and extension would overlap.
    if (strncmp(base, prefix, prefix_length) || base_length < prefix_length + 4)
      continue;
    string_format(buffer, sizeof buffer, "@%s", name);
    // The arrays hold bare pointers and buffer is overwritten for the next text, so both texts
    // must be interned.
    const char *file = string_intern(buffer);
    // For "rider_body-red.png" this keeps 18 - 11 - 4 = 3 characters, "red".
    string_format(buffer, sizeof buffer, "%.*s", (int)(base_length - prefix_length - 4), base + prefix_length);
    const char *shown = string_intern(buffer);
    if (!append_text(files, file))
      continue;
    if (!append_text(names, shown))
      files->count--;  // the pair stays parallel
  }
}

void texture_choice_list_build(growable_array *files, growable_array *names, const char *prefix) {
  // Without a built index the list is just "default"; asking first keeps this call from starting a
  // build.
  const char *const *index_names = file_index_built() ? file_index_build() : nullptr;
  texture_choice_list_build_from(files, names, prefix, index_names);
}

// The setup records point into these arrays, and one index selects the same entry in both arrays
// of a pair.
static growable_array list_files[TEXTURE_CHOICE_COUNT], list_names[TEXTURE_CHOICE_COUNT];

// Points a texture choice at its rebuilt list.
static void point_choice(int texture) {
  widget_choice &c = setup_textures[texture];
  static const char *const only_default[] = {"default"};
  static const char *const no_file[] = {nullptr};
  if (list_names[texture].count > 0) {
    c.names = (const char *const *)list_names[texture].data;
    c.count = list_names[texture].count;
    setup_texture_files[texture] = (const char *const *)list_files[texture].data;
  } else {
    c.names = only_default;
    c.count = 1;
    setup_texture_files[texture] = no_file;
  }
  // An index still in range is kept by position, not by name; index 7 in a list of 5 goes back to
  // 0.
  if (c.index < 0 || c.index >= c.count)
    c.index = 0;
}

static const char *texture_prefix(int texture) {
  switch (texture) {
  case TEXTURE_RIDER:
    return "rider_body-";
  case TEXTURE_HEAD:
    return "rider_head-";
  case TEXTURE_WHEEL:
    return "wheels-";
  default:
    return bike_texture_prefix(setup_bike_id());
  }
}

void texture_lists_build_all() {
  for (int t = 0; t < TEXTURE_CHOICE_COUNT; t++) {
    texture_choice_list_build(&list_files[t], &list_names[t], texture_prefix(t));
    // Reset before pointing, since the old position would pick an unrelated kit from another
    // model's list.
    if (t == TEXTURE_BIKE)
      setup_textures[t].index = 0;
    point_choice(t);
  }
}

void texture_lists_rebuild_bike() {
  texture_choice_list_build(&list_files[TEXTURE_BIKE], &list_names[TEXTURE_BIKE], texture_prefix(TEXTURE_BIKE));
  setup_textures[TEXTURE_BIKE].index = 0;
  point_choice(TEXTURE_BIKE);
}

void texture_lists_free() {
  for (int t = 0; t < TEXTURE_CHOICE_COUNT; t++) {
    arr_free(&list_files[t]);
    arr_free(&list_names[t]);
    // Pointing again after the frees takes the choice off the released memory and onto the static
    // "default" entry.
    point_choice(t);
  }
}

void toggle_with_message(const char *text, int32_t *flag) {
  int32_t old = *flag;
  *flag = old == 0 ? 1 : 0;
  char line[80];
  // The text is chosen by the old value, so it names the new state. At most 60 + 4 characters and
  // the terminator fit the 80 bytes.
  string_format(line, sizeof line, old == 0 ? "%.60s ON" : "%.60s OFF", text);
  console_print(line);
}
