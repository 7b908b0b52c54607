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
