// Points series: a fixed run of events (races on given tracks and lengths)
// against a fixed field of computer riders known by their rider numbers.
// Each comes from a ".series" text file in the game data; the results of
// the events raced so far live in its "_standings" companion in the user
// folder. Loading, scoring a finished (or abandoned) race, the standings
// and the next event's grid. Main thread only.
#pragma once

#include "state/game_state.h"

#include <cstdint>

struct race_field;
struct stream;

enum {
  SERIES_MAX_COMPETITORS = 159,  // the local player takes the 160th entry
  SERIES_FILE_POINTS = 40,       // points the file gives per event and table
  SERIES_NUMBER_MAX = 9999999,   // rider numbers are at most 7 digits
};

struct series_event {
  const char *title;  // interned
  int32_t track_index;  // in the track list
  int32_t minutes;      // 0 = laps only
  int32_t laps;
  int32_t race_points[MAX_SLOTS];    // by finishing position
  int32_t series_points[MAX_SLOTS];  // by overall place; [0] == 0: not a scoring event
  // Entrants 0..n-1 are the competitors in series order, n the player; the
  // value n means unplaced. Always within 0..n.
  int32_t positions[MAX_SLOTS];
  int32_t places[MAX_SLOTS];  // overall place, set at a scoring event
};

struct series {
  const char *title;     // interned
  char *standings_path;  // "@" + file name + "_standings" (owned)
  int32_t event_count;
  series_event *events;  // owned
  int32_t events_done;
  int32_t skill_class;  // 0 Novice, 1 Amateur, 2 Expert
  int32_t competitor_count;
  int32_t competitor_numbers[MAX_SLOTS];
};

extern series *series_list;
extern int32_t series_count;
extern int32_t series_selected;
// The series and event being raced and to be scored; -1 = none.
extern int32_t series_racing;
extern int32_t series_racing_event;

// Reads the ".series" file (an "@" name without the "@", as the file index
// lists it) into s, then its standings file; every track it names must be
// in the track list. 1, or 0 after a message with nothing kept.
int series_load(series *s, const char *file_name);
// The reading of series_load from a stream, without the standings:
// file_name names the file in messages. 1, or 0 after a message with s
// left empty.
int series_read(stream *in, series *s, const char *file_name);
// Loads every ".series" file of the file index into series_list (those that
// fail are dropped); the number loaded.
int32_t series_load_all();
// Frees a record's events and path; the record is left empty.
void series_free(series *s);
void series_free_all();

// Reads the standings file into positions (values outside 1..n+1 count as
// unplaced) and sets events_done to the complete lines; a missing file
// means nothing done. Then recomputes the places.
void series_read_standings(series *s);
// The same from a stream (null: no standings file).
void series_read_standings_from(series *s, stream *in);
// Rewrites the standings file with every done event (through a temporary
// file renamed into place); 1 on success, 0 with memory untouched.
int series_write_standings(const series *s);
// Recomputes the overall places of every done scoring event from the
// positions and race points.
void series_compute_standings(series *s);

// Scores the event being raced (series_racing) from results_order when the
// results are final, else from the running order, using the riders'
// numbers, finishes and crossing logs in field; then rewrites the
// standings. Nothing when no series race is on or it is stale.
void series_score_race_field(const race_field *field);

// series_score_race_field on the live race (results_update, a track
// change and shutdown call it, so an abandoned race is scored too).
void series_score_race();

// The grid (MAX_SLOTS kinds) of the next event of s: the
// first event puts competitor k on gate k and the player on gate n; later
// ones start the worst of the previous event first on the fan of gates. A
// competitor's kind is 1000 + its number, the player's 1. 0 when the
// series has no event left.
int series_next_grid(const series *s, int32_t *grid);
// Starts the next event of series_selected: its track becomes the Track
// choice and the load gets the grid, no demo, the Record Demo choice, the
// event's minutes as tics, its laps and the series' skill. 0 when the
// series has no event left (or there is no such series).
int series_start_next_event();
// The same with the loader given (track_load's arguments).
int series_start_next_event_with(void (*load)(const int32_t *grid, int play_demo, int record, int32_t race_tics,
                                              int32_t laps, int32_t skill));
// Gate of the j-th entrant (worst first) on a later event's grid of n
// competitors.
int32_t series_gate_for(int32_t competitors, int32_t j);
