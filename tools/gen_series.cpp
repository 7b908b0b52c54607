// The points series of the default data: each ".series" file is kept as it
// is written in data/series/ and goes into the archive's "series/" folder
// unchanged, so a new player finds a series on the default tracks.
#include "tools/data_generators.h"

static const char *const series_files[] = {"spring_cup.series"};

int gen_series(data_list *list) {
  for (const char *file : series_files)
    if (!data_add_text_source(list, TORVALE_DATA_DIR, std::string("series/") + file, "gen_series"))
      return 0;
  return 1;
}
