// The game's way up to the multiplayer client: a table of the client's
// calls that start-up fills (game/main.cpp), so the frame loop, shutdown,
// track load and the watching rules reach the network without including
// it, and the records both sides read: the per-slot roster the server
// gives for a race, and the grid a network race starts with. Every call is
// safe to make offline; an unset entry means the game runs without a
// client (tests of the game library). Main thread only.
#pragma once

#include "state/game_state.h"

#include <cstdint>

// The reliable message kind of chat lines (the setup-change report goes as one).
enum { NET_MSG_KIND_CHAT = 19 };

struct net_hooks_table {
  // The network step, once per tic while connect_host is set.
  void (*step)();
  // 1 while the client has a socket open (connected or connecting).
  int (*socket_open)();
  // The estimate of the server's tic that the race clock follows; 0 or
  // less until the server's clock is known.
  int32_t (*tic_estimate)();
  // Clears the per-slot roster and state histories (an offline race load).
  void (*reset_slots)();
  // Queues one reliable message of the kind to the server ("Not connected
  // to server" without a socket).
  void (*queue_message)(int kind, const void *data, int32_t length);
  // A track script's message to the other riders of this race.
  void (*script_broadcast)(const char *text);
};

inline net_hooks_table net_hooks;

inline int net_socket_open() { return net_hooks.socket_open && net_hooks.socket_open(); }
inline int32_t net_tic_estimate() { return net_hooks.tic_estimate ? net_hooks.tic_estimate() : 0; }

// ---------------------------------------------------------------- roster

// What the server told about each slot of this race (cleared per race).
enum { ROSTER_NONE = 0, ROSTER_OWN = 1, ROSTER_REMOTE = 5, ROSTER_NUMBER_BYTES = 4 };
inline int32_t roster_status[MAX_SLOTS];
// Interned texts from the descriptor's first line; null when never given.
inline const char *roster_model[MAX_SLOTS];
inline const char *roster_rider_texture[MAX_SLOTS];
inline const char *roster_bike_texture[MAX_SLOTS];
inline const char *roster_wheel_texture[MAX_SLOTS];
inline const char *roster_head_texture[MAX_SLOTS];
// At most 3 characters and a terminating 0.
inline char roster_number[MAX_SLOTS][ROSTER_NUMBER_BYTES];
// Tic of the newest state taken for the slot (unsigned: tics wrap).
inline uint32_t slot_last_tic[MAX_SLOTS];
// The slot's delay for display, in tics.
inline int32_t slot_ping[MAX_SLOTS];

// ---------------------------------------------------------------- race start

// The grid of a race the server starts: 160 roster kinds (roster_status),
// then the server's gate-drop tic. track_load knows a network race by this
// array and takes net_race_track as its folder.
inline int32_t net_race_grid[MAX_SLOTS + 1];
inline const char *net_race_track;
