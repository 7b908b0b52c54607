// The game's calls into the track editor, which sits on a floor above it:
// main fills the table at start-up; every member stays null in programs
// built without the editor (tests, tools), which then skip the calls.
#pragma once

struct terrain_record;

struct editor_hook_table {
  // After a track's terrain, objects and map are loaded (with "--editor").
  void (*start)(terrain_record *terrain);
  // When the track is freed; releases every editor allocation.
  void (*free)();
  // Once per tic while the editor view is shown.
  void (*frame)();
};

inline editor_hook_table editor_hooks = {};
