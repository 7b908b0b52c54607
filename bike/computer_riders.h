// The computer riders' table: 80 riders numbered 20 to 99, each with a
// personality (a row of the driving table, by name), a bike model and
// optional liveries (null: the model's own textures). Every race shuffles
// the table and no entry rides twice, so a race holds at most 80 computer
// riders.
#pragma once

enum { COMPUTER_RIDER_ENTRIES = 80 };

struct computer_rider_entry {
  const char *number;       // rider number text
  const char *personality;  // "orrin", "halden" or "ferro"
  const char *model;        // bike model id of the model table
  const char *rider_texture, *head_texture, *bike_texture, *wheel_texture;  // null: none
};

extern const computer_rider_entry computer_rider_table[COMPUTER_RIDER_ENTRIES];
