// The buttons of the menu screens, shared by their drawing and their key
// handling. Main thread only.
#pragma once

#include "frontend/widget.h"

enum { MAIN_MENU_BUTTONS = 9 };

extern widget_button main_menu_buttons[MAIN_MENU_BUTTONS];
extern widget_button back_to_main;
extern widget_button back_to_graphics;
extern widget_button back_to_series_list;
extern widget_button back_to_bike_setup;
extern widget_button cancel_button;
extern widget_button start_button;
extern widget_button prev_page_button;
extern widget_button next_page_button;
// "Enter Next Event", "Practice Next Event", "Reset Points".
extern widget_button standings_buttons[3];
extern widget_button advanced_button;
// "Use Compatibility Settings" .. "Use High Detail Settings" (presets 0..3).
extern widget_button preset_buttons[4];
extern widget_button switch_mode_button;
// "Connect", or "Disconnect" while a socket is open (set as it is drawn).
extern widget_button connect_button;
extern widget_button restart_button;
