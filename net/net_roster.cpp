// Rider descriptors into the roster tables.
#include "net/net_roster.h"

#include "core/text.h"
#include "game/net_hooks.h"

#include <cstring>

// Turns rider descriptors into per-slot roster data, cutting the text in place and storing its
// pieces as interned strings plus a short fixed-size number. The two entry functions share this
// parser and differ in the status they give the slot, while clearing puts the status, texts,
// number, last tic and ping of each slot back to empty.
void rider_descriptor_parse(int32_t slot, char *text) {
  if (slot < 0 || slot >= MAX_SLOTS || !text)
    return;
  char *second = strchr(text, '\n');
  if (second) {
    *second++ = 0;
    char *third = strchr(second, '\n');
    if (third)
      *third++ = 0;
    // The first three characters, shorter numbers padded with zero bytes.
    char *number = roster_number[slot];
    memset(number, 0, ROSTER_NUMBER_BYTES);
    // The loop stops one byte short of the field, so the zero from the memset always ends the
    // text.
    for (int i = 0; i < ROSTER_NUMBER_BYTES - 1 && second[i]; i++)
      number[i] = second[i];
    if (third) {
      char *end = strchr(third, '\n');
      if (end)
        *end = 0;
      rider_names[slot] = string_intern(third);
    }
  }
  const char **tables[5] = {&roster_model[slot], &roster_rider_texture[slot], &roster_bike_texture[slot],
                            &roster_wheel_texture[slot], &roster_head_texture[slot]};
  // The line feeds were cut first, so the last texture field ends before the number.
  char *field = text;
  for (int i = 0; i < 5 && field; i++) {
    // With "a||c" the second table gets an empty text, the third gets "c", and the last two keep
    // their pointers because bar is then null.
    char *bar = strchr(field, '|');
    if (bar)
      *bar++ = 0;
    *tables[i] = string_intern(field);
    field = bar;
  }
}

void net_roster_entry(int32_t slot, char *descriptor) {
  if (slot < 0 || slot >= MAX_SLOTS)
    return;
  rider_descriptor_parse(slot, descriptor);
  // Set even when the descriptor is null and the parser changed nothing.
  roster_status[slot] = ROSTER_REMOTE;
}

void net_roster_own(int32_t slot, char *descriptor) {
  if (slot < 0 || slot >= MAX_SLOTS)
    return;
  roster_status[slot] = ROSTER_OWN;
  rider_descriptor_parse(slot, descriptor);
}

void net_roster_clear() {
  for (int i = 0; i < MAX_SLOTS; i++) {
    roster_status[i] = ROSTER_NONE;
    roster_model[i] = roster_rider_texture[i] = roster_bike_texture[i] = nullptr;
    roster_wheel_texture[i] = roster_head_texture[i] = nullptr;
    memset(roster_number[i], 0, ROSTER_NUMBER_BYTES);
    slot_last_tic[i] = 0;
    slot_ping[i] = 0;
  }
}
