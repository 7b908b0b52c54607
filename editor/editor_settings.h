// The editor's panel settings: each one static widget record that keeps
// its value for the whole run, across track loads. Main thread only.
#pragma once

#include "state/widget_records.h"

extern widget_slider editor_zoom;         // "Zoom": view_height = extent / 2^Zoom
extern widget_slider editor_strength;     // "Strength": brush amount 2^Strength
extern widget_slider editor_focus;        // "Focus": inner radius as a share of the radius
extern widget_slider editor_radius;       // "Radius": brush radius in window pixels
extern widget_choice editor_submode;      // "SubMode": Assign, Raise Only, Lower Only
extern widget_choice editor_segment_type; // "Segment Type": Line, Curve
extern widget_slider editor_granularity;  // "Granularity": profile drag grid, 0 off
extern widget_slider editor_tile;         // "Tile": the tile painted; max set per track

enum {
  EDITOR_SUBMODE_ASSIGN = 0,
  EDITOR_SUBMODE_RAISE_ONLY = 1,
  EDITOR_SUBMODE_LOWER_ONLY = 2,
};

// The mode rows' settings, each shown only in its mode.
extern widget_slider editor_billboard_spacing;  // "Spacing" (mode 12): copies s x this apart
extern widget_slider editor_billboard_height;   // "Height" (mode 12): the selected billboard's offset
extern widget_choice editor_show_wireframe;     // "Show Wireframe" (mode 13)
extern widget_choice editor_show_collidable;    // "Show Collidable" (mode 13)
extern widget_slider editor_decal_spacing;      // "Spacing" (mode 15): decal chain spacing x size
extern widget_choice editor_orientation;        // "Orientation" (mode 15)
extern widget_choice editor_hide_different;     // "Hide different" (mode 15)
extern widget_choice editor_level;              // "Level" (mode 15)

enum {
  DECAL_ORIENT_COPY = 0,
  DECAL_ORIENT_RANDOM = 1,
  DECAL_ORIENT_FLOW = 2,
  DECAL_ORIENT_FLOW2 = 3,
  DECAL_ORIENT_UPHILL = 4,
};
enum {
  DECAL_LEVEL_TOP = 0,
  DECAL_LEVEL_UNDER_CURRENT = 1,
  DECAL_LEVEL_OVER_CURRENT = 2,
  DECAL_LEVEL_BOTTOM = 3,
};

// Puts every panel setting back at its default (tests, a fresh run).
void editor_settings_reset();
