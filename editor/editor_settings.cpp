// Defaults, ranges and steps of the editor's panel settings.
#include "editor/editor_settings.h"

// Defines the panel settings as global widget records that the panel code and the editing tools
// share. A slider lists its starting value, step, minimum and maximum; a choice lists its names,
// their count and the starting index. editor_settings_reset repeats the starting values by hand,
// so a changed default has to be changed in both places.
static const char *const submode_names[] = {"Assign", "Raise Only", "Lower Only"};
static const char *const segment_names[] = {"Line", "Curve"};
static const char *const no_yes_names[] = {"No", "Yes"};
// The order must match the DECAL_ORIENT_ constants, which index this list: DECAL_ORIENT_FLOW is 2,
// "Flow".
static const char *const orientation_names[] = {"Copy", "Random", "Flow", "Flow2", "Uphill"};
// Indexed by the DECAL_LEVEL_ constants, so the two orders must agree.
static const char *const level_names[] = {"Top", "Under Current", "Over Current", "Bottom"};

#define NO_RECT {-1, -1, -1, -1}

// As the view height is extent / 2^Zoom, 1.0 shows half the extent, 8 shows 1/256 of it and -3
// shows eight times it.
widget_slider editor_zoom = {"Zoom", 1.0, 0.125, -3.0, 8.0, NO_RECT, 0, 0};
// An exponent: the default 3 means an amount of 8, and the range runs from 1/32 to 32.
widget_slider editor_strength = {"Strength", 3.0, 0.25, -5.0, 5.0, NO_RECT, 0, 0};
widget_slider editor_focus = {"Focus", 0.5, 0.03125, 0.0, 1.0, NO_RECT, 0, 0};
widget_slider editor_radius = {"Radius", 64.0, 1.0, 1.0, 128.0, NO_RECT, 0, 0};
widget_choice editor_submode = {"SubMode", submode_names, 3, 0, NO_RECT};
widget_choice editor_segment_type = {"Segment Type", segment_names, 2, 0, NO_RECT};
widget_slider editor_granularity = {"Granularity", 0.0, 0.0625, 0.0, 1.0, NO_RECT, 0, 0};
// The static maximum; editor_start sets the loaded track's.
widget_slider editor_tile = {"Tile", 0.0, 1.0, 0.0, 255.0, NO_RECT, 0, 0};

widget_slider editor_billboard_spacing = {"Spacing", 1.0, 0.25, 0.25, 1000.0, NO_RECT, 0, 0};
widget_slider editor_billboard_height = {"Height", 0.0, 0.25, -50.0, 50.0, NO_RECT, 0, 0};
widget_choice editor_show_wireframe = {"Show Wireframe", no_yes_names, 2, 0, NO_RECT};
widget_choice editor_show_collidable = {"Show Collidable", no_yes_names, 2, 0, NO_RECT};
widget_slider editor_decal_spacing = {"Spacing", 0.75, 0.0625, 0.25, 4.0, NO_RECT, 0, 0};
widget_choice editor_orientation = {"Orientation", orientation_names, 5, DECAL_ORIENT_FLOW, NO_RECT};
widget_choice editor_hide_different = {"Hide different", no_yes_names, 2, 0, NO_RECT};
widget_choice editor_level = {"Level", level_names, 4, DECAL_LEVEL_OVER_CURRENT, NO_RECT};

// Restores values and indices only. Rectangles and ranges stay, including the tile maximum set for
// the loaded track.
void editor_settings_reset() {
  editor_zoom.value = 1.0;
  editor_strength.value = 3.0;
  editor_focus.value = 0.5;
  editor_radius.value = 64.0;
  editor_submode.index = EDITOR_SUBMODE_ASSIGN;
  editor_segment_type.index = 0;
  editor_granularity.value = 0.0;
  editor_tile.value = 0.0;
  editor_billboard_spacing.value = 1.0;
  editor_billboard_height.value = 0.0;
  editor_show_wireframe.index = 0;
  editor_show_collidable.index = 0;
  editor_decal_spacing.value = 0.75;
  editor_orientation.index = DECAL_ORIENT_FLOW;
  editor_hide_different.index = 0;
  editor_level.index = DECAL_LEVEL_OVER_CURRENT;
}
