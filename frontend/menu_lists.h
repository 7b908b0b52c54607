// The list screens: the list chooser (screen 2) that picks one entry of a
// long choice (a track, a bike, a texture), the demo list (screen 3) that
// plays a recorded race, and the series list (screen 4) that opens a
// series' standings. Each shows a page of 20 entries between "Prev Page"
// and "Next Page"; the keyboard passes over the entries and page buttons
// that are not shown. Main thread only.
#pragma once

#include "frontend/menu.h"

#include <cstdint>

// The last page of a list of count entries: max(ceil(count / 20) - 1, 0).
int32_t menu_list_last_page(int32_t count);
// Opens the chooser over target's names at page 0 with item 0 selected;
// chosen gets the list index picked, and the chooser returns to the screen
// open now.
void list_chooser_open(const char *title, widget_choice *target, void (*chosen)(int32_t index));
// Fills the chooser's 20 entries from its choice's names at page (clamped
// to 0 .. the last page); the page used is stored.
void list_chooser_page(int32_t page);
// The "Track" choice's key on the new-race and time-trial screens: "enter",
// "keypad enter" or a "cursor-left" press opens "Choose Track"; any other
// key goes to the choice itself.
void track_chooser_open(uint32_t key);
// The chooser's callback for a plain choice: sets its index.
void chooser_set_index(int32_t index);
// One press on screen 2, 3 or 4 (the selection move included).
void menu_list_key(uint32_t key);
// The key handler of the demo list (screen 3).
void demo_list_key(uint32_t key);
// What choosing demo index of the list does, with the race loader given
// (track_load's arguments): the grid (empty, or the player on the first
// "Human" gate to race against it), demo_file_arg set to "@" + its file
// for the load and cleared after it, the menu closed and any connection
// ended first.
void demo_list_play_with(int32_t index, void (*load)(const int32_t *grid, int play_demo, int record,
                                                     int32_t race_tics, int32_t laps, int32_t skill));
