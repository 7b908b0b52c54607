// The texture choices of the rider setup filled from the installed texture
// files by file-name prefix (riding gear "rider_body-", helmet
// "rider_head-", wheels "wheels-", bike graphics the chosen model's
// prefix), and the console's switch toggles. Main thread only.
#pragma once

#include "core/text.h"

// One prefix per bike model, the 80 models listed as the bike list names
// them (newest first by class); several models share one. Not the models'
// own texture stems: those name the stock look, these the family of
// graphics kits a model takes.
struct bike_texture_prefix_entry {
  const char *id, *prefix;
};
extern const bike_texture_prefix_entry bike_texture_prefixes[];
// The bike-graphics prefix of a model id; "" for an id not in the table.
const char *bike_texture_prefix(const char *id);

// Rebuilds one list pair from the file index: entry 0 is the file null
// shown as "default", then for every indexed ".png" (not "_norm.png" or
// "_spec.png") whose base name begins with prefix (case-sensitive), the
// file "@" + its index name and the base name without the prefix and
// ".png", both interned. Arrays of text pointers, made on first use. An
// entry that finds no room is left out.
void texture_choice_list_build(growable_array *files, growable_array *names, const char *prefix);
// The same over a given null-terminated list of index names (sorted as the
// file index sorts them).
void texture_choice_list_build_from(growable_array *files, growable_array *names, const char *prefix,
                                    const char *const *index_names);

// The four choices' lists built with their prefixes (the bike's as
// chosen, its choice back at entry 0) and pointed at by the setup records.
void texture_lists_build_all();
// The bike-graphics list again for the chosen bike, its choice at entry 0.
void texture_lists_rebuild_bike();
// Frees the eight arrays; the choices show "default" alone again.
void texture_lists_free();

// Flips an int switch (0 becomes 1, anything else 0) and prints
// "%.60s ON" or "%.60s OFF" with its new state.
void toggle_with_message(const char *text, int32_t *flag);
