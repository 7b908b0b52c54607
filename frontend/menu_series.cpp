// The series standings screen: the buttons, the next event's band and the
// table of rounds, built again every frame.
#include "frontend/menu_series.h"
#include "frontend/menu.h"
#include "frontend/menu_records.h"

#include "core/text.h"
#include "render/gl_queue.h"
#include "render/text.h"
#include "state/game_state.h"
#include "state/setup_records.h"

#include <algorithm>

namespace {

const float ROW = 1.375f;
const float BUTTON_W = 15.0f;
const float TABLE_W = 57.0f;  // the table's bands, in its 2/3 scale
const float COLUMN = 6.0f;    // "No." and "Total" share the first column

int scoring(const series_event &e) { return e.series_points[0] != 0; }

int32_t clamp_entrant(const series *s, int32_t value) {
  int32_t n = s->competitor_count;
  return value < 0 ? 0 : value > n ? n : value;
}

int32_t points_of(const series *s, const series_event &e, int32_t entrant) {
  return e.series_points[clamp_entrant(s, e.places[entrant])];
}

// One block at the pen: the header band and its texts, then the first
// shown rows one unit apart, every second on a light band; the bands
// first, then every text in one batch.
void draw_rows(const series *s, const standings_block &block, int32_t shown, char *text, size_t size) {
  static float bands[MAX_SLOTS / 2 + 1][4];
  int32_t band_count = 0;
  for (int32_t r = 1; r < shown; r += 2)
    bands[band_count][0] = 0, bands[band_count][1] = (float)-r, bands[band_count][2] = TABLE_W,
    bands[band_count++][3] = (float)(-r - 1);
  widget_fill_rect(0, 0, 0, 0.5f, 0, 1, TABLE_W, 0);
  if (band_count)
    widget_fill_rects(1, 1, 1, 0.25f, bands, band_count);

  text_batch_begin();
  text_batch_centered(1, 1, 1, 1, 0, 3, 0, "No.");
  text_batch_centered(1, 1, 1, 1, 3, 6, 0, "Total");
  for (int32_t c = 0; c < block.rounds; c++) {
    string_format(text, size, "Rd %d", block.round_numbers[c]);
    text_batch_centered(1, 1, 1, 1, COLUMN * (c + 1), COLUMN * (c + 2), 0, text);
  }
  int32_t n = s->competitor_count;
  for (int32_t r = 0; r < shown; r++) {
    const standings_row &row = block.rows[r];
    float y = (float)(-1 - r);
    if (row.entrant == n) {
      text_batch_centered(0.75f, 0.75f, 1, 1, 0, 3, y, setup_number.buffer);
    } else {
      string_format(text, size, "%d", s->competitor_numbers[row.entrant]);
      text_batch_centered(1, 1, 1, 1, 0, 3, y, text);
    }
    for (int32_t c = 0; c < block.rounds; c++) {
      standings_cell_text(s, block.scoring_events[c], row.entrant, text, size);
      text_batch_centered(1, 1, 1, 1, COLUMN * (c + 1), COLUMN * (c + 2), y, text);
    }
    string_format(text, size, "%d", row.total);
    text_batch_centered(1, 1, 1, 1, 3, 6, y, text);
  }
  text_batch_end();
}

const series *selected_series() {
  return series_list && series_selected >= 0 && series_selected < series_count ? &series_list[series_selected]
                                                                               : nullptr;
}

}  // namespace

void standings_block_build(const series *s, int32_t b, standings_block *block) {
  int32_t n = s->competitor_count < 0 ? 0 : s->competitor_count > MAX_SLOTS - 1 ? MAX_SLOTS - 1 : s->competitor_count;
  block->rounds = 0;
  block->more = 0;
  block->row_count = n + 1;
  for (int32_t i = 0; i <= n; i++)
    block->rows[i] = {i, 0, 0};
  int32_t first = STANDINGS_BLOCK_ROUNDS * b + 1, last = first + STANDINGS_BLOCK_ROUNDS - 1;
  int32_t round = 0;
  for (int32_t k = 0; k < s->event_count; k++) {
    const series_event &e = s->events[k];
    if (!scoring(e))
      continue;
    if (++round > last) {
      block->more = 1;  // the next block starts with this round
      break;
    }
    if (round >= first) {
      block->round_numbers[block->rounds] = round;
      block->scoring_events[block->rounds] = k;
      block->rounds++;
    }
    if (k >= s->events_done)
      continue;
    // Every run round through the block's last counts, earlier blocks' too.
    for (int32_t i = 0; i <= n; i++) {
      block->rows[i].total += points_of(s, e, i);
      block->rows[i].tiebreak = e.places[i];
    }
  }
  std::stable_sort(block->rows, block->rows + n + 1, [](const standings_row &a, const standings_row &c) {
    return a.total != c.total ? a.total > c.total : a.tiebreak < c.tiebreak;
  });
}

void standings_cell_text(const series *s, int32_t k, int32_t entrant, char *text, size_t size) {
  string_format(text, size, "-");
  if (k < 0 || k >= s->event_count || entrant < 0 || entrant > s->competitor_count)
    return;
  // The motos of the round: back to the event after the previous scoring one.
  int32_t start = k;
  while (start > 0 && !scoring(s->events[start - 1]))
    start--;
  int32_t motos = k - start + 1;
  int32_t done = s->events_done;
  const series_event &e = s->events[k];
  auto position = [&](int32_t event) { return clamp_entrant(s, s->events[event].positions[entrant]) + 1; };
  if (motos == 2) {
    if (k < done)
      string_format(text, size, "%d (%d-%d)", points_of(s, e, entrant), position(start), position(start + 1));
    else if (start < done)
      string_format(text, size, "- (%d-)", position(start));
  } else if (motos == 3) {
    if (k < done)
      string_format(text, size, "%d (%d-%d-%d)", points_of(s, e, entrant), position(start), position(start + 1),
                    position(start + 2));
  } else if (k < done) {
    string_format(text, size, "%d (%d)", points_of(s, e, entrant), clamp_entrant(s, e.places[entrant]) + 1);
  }
}

void standings_band_text(const series *s, char *text, size_t size) {
  if (s->events_done >= 0 && s->events_done < s->event_count && s->events)
    string_format(text, size, "Next Event: %.900s", s->events[s->events_done].title ? s->events[s->events_done].title : "");
  else
    string_format(text, size, "%.900s Final Standings", s->title ? s->title : "");
}

void menu_draw_series_standings() {
  const series *s = selected_series();
  float o[2], sc[2];
  menu_common_frame(s && s->title ? s->title : "", &back_to_series_list, o, sc);
  menu_advance(o, sc, 0, -ROW);
  menu_draw_start_button(&standings_buttons[0], 1, o, sc);
  for (int32_t i = 1; i < 3; i++) {
    menu_advance(o, sc, 0, -ROW);
    widget_draw_button(&standings_buttons[i], menu_selection == 1 + i, o, sc, BUTTON_W, 0.5f);
  }
  if (!s) {
    menu_end();
    return;
  }
  char text[1024];
  qzglTranslatef(2.33f, -2, 0);
  widget_fill_rect(0, 0, 0, 0.5f, 0, 1, 38, 0);
  standings_band_text(s, text, sizeof text);
  text_draw_centered(1, 1, 1, 1, 0, 38, text);
  qzglScalef(2.0f / 3, 2.0f / 3, 2.0f / 3);
  qzglTranslatef(0, -1, 0);

  // y is the table's pen in its own (2/3) units below the band's row; a row
  // whose top lies below the window's bottom edge shows nothing, so only
  // its place is kept (a long field runs far past the window).
  float band_y = o[1] - 2, y = -1;
  // (A window of unknown height culls nothing.)
  float window_bottom = (float)game_state.window_height;
  auto visible = [&](float row_y) {
    return window_bottom <= 0 || (band_y + (row_y + 1) * (2.0f / 3)) * sc[1] < window_bottom;
  };
  static standings_block block;
  for (int32_t b = 0;; b++) {
    if (!visible(y))
      break;  // this block and every later one lie below the window
    standings_block_build(s, b, &block);
    int32_t shown = 0;
    for (int32_t r = 0; r < block.row_count; r++)
      shown += visible(y - 1 - r);
    draw_rows(s, block, shown, text, sizeof text);
    if (!block.more)
      break;
    // Half a unit between the last row and the next block's header.
    float step = block.row_count + 1.5f;
    qzglTranslatef(0, -step, 0);
    y -= step;
  }
  menu_end();
}
