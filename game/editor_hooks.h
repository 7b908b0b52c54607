// The game's calls into the track editor, which sits on a floor above it:
// main fills the table at start-up; every member stays null in programs
// built without the editor (tests, tools), which then skip the calls.
#pragma once

#include <cstdint>

struct terrain_record;

struct editor_hook_table {
  // After a track's terrain, objects and map are loaded (with "--editor").
  void (*start)(terrain_record *terrain);
  // When the track is freed; releases every editor allocation.
  void (*free)();
  // Once per tic while the editor view is shown.
  void (*frame)();
  // Draws the editor view: the frame loop's view in the editor case.
  void (*draw)();
  // Every input event in the editor view with no menu open; nonzero when
  // consumed (the event then ends there).
  int (*key)(uint32_t code, int pressed);
};

inline editor_hook_table editor_hooks = {};
