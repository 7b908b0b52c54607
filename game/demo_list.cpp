/*
 * Filters the file index into two parallel arrays, one of borrowed index names and one of
 * allocated display names. The build counts the matches first, then allocates exactly that many
 * entries and fills them.
 */
#include "game/demo_list.h"

#include "core/file_index.h"
#include "core/mem.h"
#include "core/text.h"
#include "state/run_options.h"
#include "platform/velk.h"

#include <cstring>

int32_t demo_list_count;
const char **demo_list_paths;
char **demo_list_names;

char *demo_display_name(const char *path) {
  const char *slash = strrchr(path, '/');
  const char *start = slash ? slash + 1 : path;
  // Searched from the file name on, so a dot in a folder is ignored: "demos/v1.2/run.a.qzdemo"
  // gives "run.a".
  const char *dot = strrchr(start, '.');
  size_t n = dot ? (size_t)(dot - start) : strlen(start);
  char *name = (char *)mem_alloc_or_die(n + 1);
  memcpy(name, start, n);
  name[n] = 0;
  return name;
}

void demo_list_build() {
  // Also sets the count to 0, which the filling loop uses as its write index.
  demo_list_free();
  const char **names = file_index_build();
  if (!names)
    return;
  int32_t count = 0;
  for (const char **n = names; *n; n++)
    count += !strncmp(*n, "demos/", 6) && string_ends_with(*n, ".qzdemo");
  if (!count)
    return;
  demo_list_paths = (const char **)mem_alloc_or_die(sizeof *demo_list_paths * (size_t)count);
  demo_list_names = (char **)mem_alloc_or_die(sizeof *demo_list_names * (size_t)count);
  for (const char **n = names; *n; n++) {
    // Must match the counting test above, or the arrays overflow.
    if (strncmp(*n, "demos/", 6) || !string_ends_with(*n, ".qzdemo"))
      continue;
    demo_list_paths[demo_list_count] = *n;
    demo_list_names[demo_list_count] = demo_display_name(*n);
    if (run_options.verbose)
      velk_log("%s -> %s\n", *n, demo_list_names[demo_list_count]);
    demo_list_count++;
  }
}

void demo_list_free() {
  // The path strings belong to the index, so just their array is freed.
  for (int32_t i = 0; i < demo_list_count; i++)
    mem_free(demo_list_names[i]);
  mem_free(demo_list_names);
  mem_free(demo_list_paths);
  demo_list_names = nullptr;
  demo_list_paths = nullptr;
  demo_list_count = 0;
}
