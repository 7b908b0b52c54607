// The generators of the default game data, one per kind of data, listed in
// tools/generators.def. Each appends its files to the list and answers 1,
// or 0 after a message on standard error. The archive holds the files in
// the order the builder calls the generators, and each generator's files
// in the order it adds them.
#pragma once

#include "tools/data_files.h"

#define GEN(name) int name(data_list *list);
#include "tools/generators.def"
#undef GEN
