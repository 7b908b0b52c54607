// The bike setup screens: "Bike Setup" (screen 7: bike, name and number,
// graphics, assists and brakes), "Suspension and Gearing" (screen 8, with
// the physical value each setting gives on the chosen bike) and "Advanced
// Stability Setup" (screen 9). Every widget is one setup record; a change
// reaches the ridden bike only while it stands still, and a change of the
// rider's description marks it to be sent to a server again. Main thread
// only; drawing needs the GL context.
#pragma once

#include "frontend/menu.h"

#include <cstddef>
#include <cstdint>

enum { BIKE_SETUP_ITEMS = 25, SUSPENSION_ITEMS = 21, STABILITY_ITEMS = 17 };

// The item list of screen 7, 8 or 9 into items (room for 25); the count.
int32_t bike_setup_items(int32_t screen, menu_item *items);

void menu_draw_bike_setup();
void menu_draw_suspension_setup();
void menu_draw_stability_setup();

// The key handler of screen 7 (the selection move included).
void bike_setup_key(uint32_t key);
// After a change on screens 7 to 9: the setup goes to the viewed bike when
// that is the local rider's (and only while it stands still).
void bike_setup_apply_rule();
// The "Choose Bike" callback: the new bike's graphics list is built and
// its description marked for sending; the index already chosen does
// nothing.
void bike_choice_changed(int32_t index);

// The physical value item (1..20) of screen 8 shows for the bike the
// "Bike" choice names ("%.3f kg/mm", "%.2f mm", "%.2f teeth"); 0 with an
// empty text for an item without one or a bike the table does not know.
int suspension_value_text(int32_t item, char *text, size_t size);
