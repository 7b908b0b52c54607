// Track scripts of the default data: each is kept as it is written in
// data/<track>/ and goes into its track's folder unchanged, so the game
// runs exactly the text in the repository.
#include "tools/data_generators.h"

#include <cstdio>
#include <cstring>

// Track folder and script name, one row per script.
static const char *const scripts[][2] = {
    {"rabbithill", "frills.js"},
};

int gen_scripts(data_list *list) {
  for (const auto &s : scripts) {
    std::string name = std::string(s[0]) + "/" + s[1];
    std::string text;
    if (!data_read_file((std::string(TORVALE_DATA_DIR) + "/" + name).c_str(), &text)) {
      fprintf(stderr, "gen_scripts: can't read data/%s\n", name.c_str());
      return 0;
    }
    // A script is text for the engine: a NUL would end it early.
    if (text.empty() || memchr(text.data(), 0, text.size())) {
      fprintf(stderr, "gen_scripts: data/%s is empty or not text\n", name.c_str());
      return 0;
    }
    if (!data_add(list, name, text))
      return 0;
  }
  return 1;
}
