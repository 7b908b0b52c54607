// The console's way to the race server: chat lines (kind 19) and the
// announcement of a file upload (kind 24) go out as reliable messages.
// The network's reliable channel fills the table at start-up
// (game/main.cpp); while it is empty, or no socket is open, the console
// answers every such line as offline ("Not connected to server").
// Main thread only.
#pragma once

#include <cstdint>

// The most payload bytes one reliable message carries: 480-byte packets
// with a 13-byte head and the kind byte.
enum { CONSOLE_NET_PAYLOAD_MAX = 466 };

struct console_net_table {
  // Queues one reliable message: a new packet holding the kind byte and
  // the first min(length, 466) bytes of data (no terminator).
  void (*queue_message)(int32_t kind, const void *data, int32_t length);
};
inline console_net_table console_net;

// 1 when the console can reach the server: a socket is open and the
// channel's call is filled.
int console_online();
