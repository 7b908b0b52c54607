// Defaults, ranges and steps of the editor's panel settings.
#include "editor/editor_settings.h"

static const char *const submode_names[] = {"Assign", "Raise Only", "Lower Only"};
static const char *const segment_names[] = {"Line", "Curve"};

#define NO_RECT {-1, -1, -1, -1}

widget_slider editor_zoom = {"Zoom", 1.0, 0.125, -3.0, 8.0, NO_RECT, 0, 0};
widget_slider editor_strength = {"Strength", 3.0, 0.25, -5.0, 5.0, NO_RECT, 0, 0};
widget_slider editor_focus = {"Focus", 0.5, 0.03125, 0.0, 1.0, NO_RECT, 0, 0};
widget_slider editor_radius = {"Radius", 64.0, 1.0, 1.0, 128.0, NO_RECT, 0, 0};
widget_choice editor_submode = {"SubMode", submode_names, 3, 0, NO_RECT};
widget_choice editor_segment_type = {"Segment Type", segment_names, 2, 0, NO_RECT};
widget_slider editor_granularity = {"Granularity", 0.0, 0.0625, 0.0, 1.0, NO_RECT, 0, 0};
// The static maximum; editor_start sets the loaded track's.
widget_slider editor_tile = {"Tile", 0.0, 1.0, 0.0, 255.0, NO_RECT, 0, 0};
