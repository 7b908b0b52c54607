// The series standings screen (screen 5): the standings of
// series_list[series_selected] in blocks of eight rounds, each block
// sorted by the series points totals through its last round, under the
// buttons that enter or practise the next event. The table is computed
// again every frame from the series records, which it only reads. A round
// is a run of events ending with a scoring event; its events are motos.
// Main thread only; drawing needs the GL context.
#pragma once

#include "game/series.h"

#include <cstddef>
#include <cstdint>

enum { STANDINGS_BLOCK_ROUNDS = 8 };

struct standings_row {
  int32_t entrant;   // 0..n-1 the competitors, n the player
  int32_t total;     // series points through the block's last round
  int32_t tiebreak;  // the place in the last round counted, 0-based
};

struct standings_block {
  int32_t rounds;                                // rounds shown in the block (0..8)
  int32_t round_numbers[STANDINGS_BLOCK_ROUNDS]; // from 1
  int32_t scoring_events[STANDINGS_BLOCK_ROUNDS];// the event that ends each round
  int32_t row_count;                             // n + 1
  standings_row rows[MAX_SLOTS];                 // sorted: best first
  int more;                                      // 1 when a further block follows
};

// Builds block b (rounds 8b + 1 .. 8b + 8) of s: the header's rounds and
// the rows sorted by total, highest first, equal totals by the better
// tie-break place, equal both in entrant order.
void standings_block_build(const series *s, int32_t b, standings_block *block);
// The text of the cell of entrant in the round that scoring event ends:
// "%d (%d)" for one moto (or four and more), "%d (%d-%d)" or "- (%d-)"
// for two, "%d (%d-%d-%d)" for three, else "-"; places and positions are
// shown from 1.
void standings_cell_text(const series *s, int32_t scoring_event, int32_t entrant, char *text, size_t size);
// The title band's text: "Next Event: %.900s" or "%.900s Final Standings".
void standings_band_text(const series *s, char *text, size_t size);

// Draws screen 5.
void menu_draw_series_standings();
