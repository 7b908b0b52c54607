// The generators of the default game data, one per kind of data. Each
// appends its files to the list and answers 1, or 0 after a message on
// standard error. The archive holds the files in the order the builder
// calls the generators, and each generator's files in the order it adds
// them.
#pragma once

#include "tools/data_files.h"

int gen_base(data_list *list);   // readme, colours and fonts
int gen_track(data_list *list);  // the default track "rabbithill"
int gen_sounds(data_list *list);  // the default engine sounds by engine class
