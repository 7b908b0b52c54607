// Points series: the ".series" reader, the standings file, scoring and
// the next event's grid.
#include "game/series.h"

#include "core/console.h"
#include "core/file_index.h"
#include "core/mem.h"
#include "core/stream.h"
#include "core/text.h"
#include "game/race_results.h"
#include "state/settings.h"
#include "state/run_options.h"
#include "game/track_load.h"
#include "game/track_list.h"
#include "platform/velk.h"

#include <cctype>
#include <cstring>

// Parses series files into records, keeps their results in a standings file and works out the next
// grid from them. series_load_all fills series_list through series_load, which reads the
// definition and then the saved positions. series_start_next_event passes the selected series'
// grid, lengths and skill to the track loader; series_score_race turns a race's order into a row
// of positions, recomputes the places and saves. events_done ties these steps together: it counts
// the scored rows and is also the index of the next event, so scoring needs series_racing_event to
// equal it.
series *series_list;
int32_t series_count;
int32_t series_selected;
int32_t series_racing = -1;
int32_t series_racing_event = -1;

// Longest text without its terminator: the buffer holds one byte more, and the %1023s in
// read_series has to match.
enum { SERIES_TEXT_MAX = 1023 };

// ---------------------------------------------------------------- reading

static void skip_space(stream *s) {
  int c;
  // Peeking leaves the first character after the blanks in the stream for the caller.
  while ((c = stream_peekc(s)) != -1 && isspace(c))
    stream_getc(s);
}

// A double-quoted text (quotes not kept) or one word, at most 1023
// characters; 1 when one was read.
static int read_text(stream *s, char *out) {
  skip_space(s);
  int c = stream_peekc(s);
  if (c == -1)
    return 0;
  int n = 0;
  if (c != '"') {
    while ((c = stream_peekc(s)) != -1 && !isspace(c)) {
      if (n == SERIES_TEXT_MAX)
        break;  // a longer word goes on as the next item
      out[n++] = (char)stream_getc(s);
    }
    out[n] = 0;
    return n > 0;
  }
  // The opening quote was only peeked at, so it is dropped here; otherwise the loop would end on
  // it at once with an empty text.
  stream_getc(s);
  while ((c = stream_getc(s)) != '"') {
    // Unlike a bare word, a quoted text that is too long or not closed fails instead of being
    // split. Exactly 1023 characters still pass, since the closing quote is seen before the length
    // is tested.
    if (c == -1 || n == SERIES_TEXT_MAX)
      return 0;
    out[n++] = (char)c;
  }
  out[n] = 0;
  return n > 0;
}

static int read_int(stream *s, int32_t *out) { return stream_scanf(s, "%d", out) == 1; }

// The track list position of a folder named exactly so; -1 when none.
static int32_t exact_track(const char *folder) {
  // Case counts in the comparison, and list entries without a folder are skipped.
  for (int32_t i = 0; i < track_list_count; i++)
    if (track_list_folders[i] && strcmp(track_list_folders[i], folder) == 0)
      return i;
  return -1;
}

// Returns 0 so that callers can print the reason and fail in one statement. The file name is cut
// at 200 characters to leave room for the reason.
static int series_refuse(const char *file_name, const char *what) {
  char line[1200];
  string_format(line, sizeof line, "Series %.200s: %s", file_name, what);
  console_print(line);
  return 0;
}

// One event after the title; 0 on a bad item or an unknown track.
static int read_event(stream *s, const char *file_name, series_event *e, char *text) {
  // Items come in a fixed order: title, track folder, minutes, laps, 40 race points, 40 series
  // points. The next read overwrites text, so the title is interned first.
  if (!read_text(s, text))
    return series_refuse(file_name, "event title missing");
  e->title = string_intern(text);
  if (!read_text(s, text))
    return series_refuse(file_name, "event track missing");
  e->track_index = exact_track(text);
  if (e->track_index < 0) {
    char what[1100];
    string_format(what, sizeof what, "track '%.200s' not installed", text);
    return series_refuse(file_name, what);
  }
  if (run_options.verbose)
    velk_log("  event %s (%s)\n", text, e->title);
  if (!read_int(s, &e->minutes) || !read_int(s, &e->laps))
    return series_refuse(file_name, "event length missing");
  // Only the first 40 entries are filled; later ones keep the zeros set by read_series, so lower
  // places score nothing.
  for (int i = 0; i < SERIES_FILE_POINTS; i++)
    if (!read_int(s, &e->race_points[i]))
      return series_refuse(file_name, "race points missing");
  for (int i = 0; i < SERIES_FILE_POINTS; i++)
    if (!read_int(s, &e->series_points[i]))
      return series_refuse(file_name, "series points missing");
  return 1;
}

static int read_series(stream *in, series *s, const char *file_name, char *text) {
  if (!read_text(in, text))
    return series_refuse(file_name, "title missing");
  s->title = string_intern(text);
  int32_t n = 0;
  if (stream_scanf(in, "%d %1023s", &n, text) != 2)
    return series_refuse(file_name, "competitors missing");
  // The player is entrant n, so n itself must be a valid index: 159 competitors and the player use
  // 0 to 159.
  if (n < 0 || n > SERIES_MAX_COMPETITORS)
    return series_refuse(file_name, "too many competitors");
  s->competitor_count = n;
  // Any word other than these two, misspelt ones included, gives class 2.
  s->skill_class = strcmp(text, "Novice") == 0 ? 0 : strcmp(text, "Amateur") == 0 ? 1 : 2;
  for (int32_t k = 0; k < n; k++) {
    if (!read_int(in, &s->competitor_numbers[k]))
      return series_refuse(file_name, "competitor number missing");
    // The grid carries a competitor as 1000 + number: a negative number
    // would read back as another kind of rider.
    if (s->competitor_numbers[k] < 0 || s->competitor_numbers[k] > SERIES_NUMBER_MAX)
      return series_refuse(file_name, "competitor number out of range");
  }
  int32_t events = 0;
  if (!read_int(in, &events) || events < 0)
    return series_refuse(file_name, "event count missing");
  if (run_options.verbose)
    velk_log("series %s (%s)\n", file_name, s->title);
  // The count is not trusted to size the table: it grows as events are read.
  int32_t room = 0;
  for (int32_t i = 0; i < events; i++) {
    if (i == room) {
      // Room goes 8, 16, 32 and so on, so a huge count in a short file fails at the first missing
      // item before much memory is taken.
      int32_t grown = room ? room * 2 : 8;
      void *more = mem_realloc(s->events, (size_t)grown * sizeof(series_event));
      if (!more)
        return series_refuse(file_name, "out of memory");
      // Stored at once, so that series_free releases the table if a later event fails.
      s->events = (series_event *)more;
      room = grown;
    }
    series_event *e = &s->events[i];
    memset(e, 0, sizeof *e);
    // Unplaced is n, not the 0 left by the clearing above: 0 would mean a win.
    for (int k = 0; k < MAX_SLOTS; k++)
      e->positions[k] = e->places[k] = n;
    if (!read_event(in, file_name, e, text))
      return 0;
    s->event_count = i + 1;
  }
  return 1;
}

// The record is cleared first, so a failure at any point can hand it to series_free. One scratch
// buffer serves the whole read and is freed on both outcomes.
int series_read(stream *in, series *s, const char *file_name) {
  memset(s, 0, sizeof *s);
  char *text = (char *)mem_alloc(SERIES_TEXT_MAX + 1);
  int ok = text && read_series(in, s, file_name, text);
  mem_free(text);
  if (!ok)
    series_free(s);
  return ok;
}

int series_load(series *s, const char *file_name) {
  memset(s, 0, sizeof *s);
  char name[1100];
  // A name that fills the buffer is taken as cut off and refused.
  if (!file_name || string_format(name, sizeof name, "@%s", file_name) >= (int)sizeof name - 1)
    return series_refuse(file_name ? file_name : "", "name too long");
  stream *in = stream_open(name, "rb");
  if (!in)
    return series_refuse(file_name, "can't open");
  int ok = series_read(in, s, file_name);
  stream_close(in);
  // The path is made only now because series_read clears the whole record.
  if (ok) {
    // sizeof counts the terminator too: the 9 characters of "@a.series" give 9 + 11 = 20 bytes.
    size_t length = strlen(name) + sizeof "_standings";
    s->standings_path = (char *)mem_alloc(length);
    ok = s->standings_path != nullptr;
    if (ok)
      string_format(s->standings_path, length, "%s_standings", name);
  }
  if (!ok) {
    series_free(s);
    return 0;
  }
  series_read_standings(s);
  return 1;
}

void series_free(series *s) {
  mem_free(s->events);
  mem_free(s->standings_path);
  memset(s, 0, sizeof *s);
}

int32_t series_load_all() {
  // Dropping the old list also resets the selection and the race being scored, since both are
  // indices into it.
  series_free_all();
  int32_t files = file_index_count();
  for (int32_t i = 0; i < files; i++) {
    const file_index_entry *entry = file_index_entry_at(i);
    if (!entry || !entry->name || !string_ends_with(entry->name, ".series"))
      continue;
    // Names repeat in the index (one per priority): load each once.
    if (i > 0 && file_index_entry_at(i - 1) && strcmp(file_index_entry_at(i - 1)->name, entry->name) == 0)
      continue;
    // Growing the list may move the records, so pointers into it must not be kept across a load.
    void *more = mem_realloc(series_list, (size_t)(series_count + 1) * sizeof(series));
    if (!more)
      break;
    series_list = (series *)more;
    // The count goes up only on success: a refused file leaves its slot empty for the next one.
    if (series_load(&series_list[series_count], entry->name))
      series_count++;
  }
  return series_count;
}

void series_free_all() {
  for (int32_t i = 0; i < series_count; i++)
    series_free(&series_list[i]);
  mem_free(series_list);
  series_list = nullptr;
  series_count = 0;
  series_selected = 0;
  series_racing = series_racing_event = -1;
}

// ---------------------------------------------------------------- standings

void series_read_standings(series *s) {
  stream *in = s->standings_path ? stream_open(s->standings_path, "rb") : nullptr;
  series_read_standings_from(s, in);
  if (in)
    stream_close(in);
}

void series_read_standings_from(series *s, stream *in) {
  s->events_done = 0;
  int32_t n = s->competitor_count;
  if (in) {
    // A row holds n + 1 values, the competitors in series order and then the player. It is read
    // whole into values before anything is stored, so an incomplete last row changes no positions
    // and ends the reading.
    for (int32_t e = 0; e < s->event_count; e++) {
      int32_t values[MAX_SLOTS];
      int complete = 1;
      for (int32_t k = 0; k <= n && complete; k++)
        complete = read_int(in, &values[k]);
      if (!complete)
        break;
      // A hand-edited value outside 1..n+1 means nothing: unplaced.
      for (int32_t k = 0; k <= n; k++)
        s->events[e].positions[k] = values[k] >= 1 && values[k] <= n + 1 ? values[k] - 1 : n;
      s->events_done = e + 1;
    }
  }
  series_compute_standings(s);
}

// Writes positions counted from 1, which the reader turns back: with two competitors, positions 1,
// 0, 2 become "2 1 3 ".
static int write_standings(stream *out, void *context) {
  const series *s = (const series *)context;
  for (int32_t e = 0; e < s->events_done; e++) {
    for (int32_t k = 0; k <= s->competitor_count; k++)
      if (stream_printf(out, "%d ", s->events[e].positions[k] + 1) < 0)
        return 0;
    if (stream_puts(out, "\n") < 0)
      return 0;
  }
  return 1;
}

int series_write_standings(const series *s) {
  return s->standings_path && stream_save_replacing(s->standings_path, write_standings, (void *)s);
}

// Race points add up from event to event until a scoring event, which ranks the entrants by sum
// and starts the sums over. Events in between get no places.
void series_compute_standings(series *s) {
  int32_t n = s->competitor_count;
  int64_t sums[MAX_SLOTS] = {};
  for (int32_t e = 0; e < s->events_done && e < s->event_count; e++) {
    series_event &ev = s->events[e];
    for (int32_t k = 0; k <= n; k++)
      sums[k] += ev.race_points[ev.positions[k]];
    if (ev.series_points[0] == 0)
      continue;
    uint8_t placed[MAX_SLOTS] = {};
    // Picks the best entrant still left for each place. Equal sums go to the better position in
    // this event, then to the lower index. With sums 25, 30, 30 and positions 2, 1, 0, the places
    // become 2, 1, 0.
    for (int32_t place = 0; place <= n; place++) {
      int32_t best = -1;
      for (int32_t k = 0; k <= n; k++) {
        if (placed[k])
          continue;
        if (best < 0 || sums[k] > sums[best] || (sums[k] == sums[best] && ev.positions[k] < ev.positions[best]))
          best = k;
      }
      placed[best] = 1;
      ev.places[best] = place;
    }
    for (int32_t k = 0; k <= n; k++)
      sums[k] = 0;
  }
}

// ---------------------------------------------------------------- scoring

void series_score_race_field(const race_field *field) {
  if (series_racing < 0)
    return;
  // The race counts only if its event is the next one due; otherwise the positions would land in
  // the wrong row. The range of series_racing is tested first because later terms index the list
  // with it.
  if (series_racing >= series_count || series_racing_event < 0 ||
      series_list[series_racing].events_done != series_racing_event ||
      series_racing_event >= series_list[series_racing].event_count) {
    series_racing = series_racing_event = -1;
    return;
  }
  series &s = series_list[series_racing];
  series_event &ev = s.events[series_racing_event];
  int32_t n = s.competitor_count;
  const game_state_record &g = game_state;
  const running_order_entry *order = results_final ? results_order : g.running_order;
  for (int32_t k = 0; k < MAX_SLOTS; k++)
    ev.positions[k] = n;
  // Counts series entrants only, so other riders take up no place: with a stranger first,
  // competitor 0 second and competitor 1 third, the two get 0 and 1.
  int32_t c = 0;
  for (int32_t r = 0; r < g.running_count; r++) {
    int32_t slot = order[r].slot;
    if (slot < 0 || slot >= MAX_SLOTS)
      continue;
    // Before the results are final, the player gets a place only when finished and without a cut
    // penalty. Otherwise the player stays unplaced and the competitors behind move up.
    if (g.slot_status[slot] == SLOT_LOCAL &&
        (results_final || (field->finished(slot) &&
                           race_cut_penalty_of(field->logs, g.running_order, g.running_count, slot, 0) == 0)))
      ev.positions[n] = c++;
    const char *number = field->numbers[slot];
    if (!number)
      continue;
    for (int32_t k = 0; k < n; k++) {
      char text[16];
      // Numbers are compared as text, so a rider showing "07" does not match 7.
      string_format(text, sizeof text, "%d", s.competitor_numbers[k]);
      if (strcmp(text, number) == 0) {
        ev.positions[k] = c++;
        break;
      }
    }
  }
  // Counted before the recompute, which covers only done events.
  s.events_done++;
  series_compute_standings(&s);
  // With no race marked, another call for the same race does nothing.
  series_racing = series_racing_event = -1;
  series_write_standings(&s);
}

void series_score_race() {
  if (series_racing < 0)
    return;
  static race_field field;
  race_field_from_bikes(&field);
  series_score_race_field(&field);
}

// ---------------------------------------------------------------- grid

int32_t series_gate_for(int32_t competitors, int32_t j) {
  // Gates go outward from the middle, 10, 9, 11, 8 and so on to 19 and 0, then upward from 20.
  static const int32_t fan[40] = {10, 9,  11, 8,  12, 7,  13, 6,  14, 5,  15, 4,  16, 3,  17, 2,  18, 1,  19, 0,
                                  20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
  // Small fields take every second gate from 6: 14 competitors and the player fill gates 6 to 34.
  if (competitors <= 14)
    return 6 + 2 * j;
  // Past the table the places simply go on, so a field of up to 159
  // competitors still has a gate for everyone.
  return j < 40 ? fan[j] : j;
}

int series_next_grid(const series *s, int32_t *grid) {
  if (s->events_done >= s->event_count || s->events_done < 0)
    return 0;
  int32_t n = s->competitor_count;
  for (int32_t i = 0; i < MAX_SLOTS; i++)
    grid[i] = 0;
  auto kind = [&](int32_t entrant) { return entrant == n ? 1 : 1000 + s->competitor_numbers[entrant]; };
  if (s->events_done == 0) {
    for (int32_t k = 0; k <= n; k++)
      grid[k] = kind(k);
    return 1;
  }
  const series_event &previous = s->events[s->events_done - 1];
  int32_t j = 0;
  // Going down from n puts last and unplaced entrants on the first gates dealt. Those sharing a
  // position go in series order, the player after the competitors.
  for (int32_t position = n; position >= 0; position--)
    for (int32_t e = 0; e <= n; e++) {
      int32_t p = previous.positions[e];
      // Clamping makes each entrant match exactly one position, so nobody is left off the grid or
      // entered twice.
      p = p > n ? n : p < 0 ? 0 : p;
      if (p == position)
        grid[series_gate_for(n, j++)] = kind(e);
    }
  return 1;
}

int series_start_next_event_with(void (*load)(const int32_t *grid, int play_demo, int record, int32_t race_tics,
                                              int32_t laps, int32_t skill)) {
  if (series_selected < 0 || series_selected >= series_count)
    return 0;
  const series &s = series_list[series_selected];
  int32_t grid[MAX_SLOTS];
  if (!series_next_grid(&s, grid))
    return 0;
  // events_done is a valid index here because series_next_grid has just returned 1.
  const series_event &ev = s.events[s.events_done];
  if (ev.track_index >= 0 && ev.track_index < setting_track.count)
    setting_track.index = ev.track_index;
  // Minutes come from a file: a length past the tic counter's range is cut
  // to it, a negative one races by laps.
  double tics = ev.minutes * 60 / tic_seconds;
  int32_t race_tics = tics <= 0 ? 0 : tics >= INT32_MAX ? INT32_MAX : (int32_t)tics;
  load(grid, 0, setting_record.index, race_tics, ev.laps, s.skill_class);
  return 1;
}

int series_start_next_event() { return series_start_next_event_with(track_load); }
