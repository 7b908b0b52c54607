// The race roster the server gives: rider descriptors into the per-slot
// roster tables (game/net_hooks.h) and rider_names. Main thread only.
#pragma once

#include <cstdint>

// Fills the slot's roster tables and name from a rider descriptor
// ("model|gear|bike|wheel|helmet\nnumber\nname", any part may be missing:
// a missing field keeps the table's value, no second line feed keeps the
// name). The text is modified in place. Slots outside 0..159 are ignored.
void rider_descriptor_parse(int32_t slot, char *text);
// A roster entry: the descriptor parsed into the slot, which becomes a
// remote rider of this race.
void net_roster_entry(int32_t slot, char *descriptor);
// Race start: the own slot is this client's rider, described by the
// descriptor the server confirmed.
void net_roster_own(int32_t slot, char *descriptor);
// Every roster table back to empty (no rider, no texts, no tics).
void net_roster_clear();
