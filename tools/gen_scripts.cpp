// Track scripts of the default data: each is kept as it is written in
// data/<track>/ and goes into its track's folder unchanged, so the game
// runs exactly the text in the repository.
#include "tools/data_generators.h"

// Track folder and script name, one row per script.
static const char *const scripts[][2] = {
    {"rabbithill", "frills.js"},
};

int gen_scripts(data_list *list) {
  for (const auto &s : scripts)
    if (!data_add_text_source(list, TORVALE_DATA_DIR, std::string(s[0]) + "/" + s[1], "gen_scripts"))
      return 0;
  return 1;
}
