// The erosion queue: decoded erosion samples wait in one ring of 131072
// events until the frame loop applies a budgeted number after each frame's
// tics. An event digs a smooth hole where the wheel worked and deposits
// the same volume a little way along its working force, within the ground
// tile's limits. Messages come from this machine (offline), the race
// server or a demo; all machines apply the same decoded events. Main
// thread only; the tic and the terrain come from game_state.
#pragma once

#include "terrain/erode_message.h"

#include <cstdint>

enum { ERODE_QUEUE_SIZE = 131072 };
inline constexpr int32_t ERODE_NO_DEADLINE = 2147483647;

struct erode_queue_record {
  erode_event *events;  // ERODE_QUEUE_SIZE of them, static
  int32_t head;   // oldest event
  int32_t count;  // 0..131072; event n is at (head + n) mod size
  int32_t erode_deadline;  // tic after which processing stops waiting for the viewer
  int32_t queue_full_reported;
};
extern erode_queue_record erode_queue;

// Empties the queue and clears the deadline (each track load); the
// queue-full report stays given.
void erode_queue_reset();
// Decodes an erosion message (untrusted: network kind 27, demo record 5 or
// this machine) and queues its events in order; a short or foreign one
// queues nothing. A full queue drops events and shows "Erode queue full!"
// once per run. The number of events the message held (0: refused).
int32_t erode_receive(const uint8_t *message, int32_t length);
// Applies at most count / 512 + max(0, count - 8192) / 64 + 4 queued events
// (count at the call) at rate (the erosion rate, 0..100). With a viewer
// position (x, y, z) an event within 10 units of it waits, for at most 256
// tics, so no one sees the ground move under their wheels; beyond 8192
// queued events nobody waits. The caller clears heights_locked around it.
void erode_process(const float *viewer, float rate);

// Where a finished batch goes. The network layer points this at its
// sender (net_queue_erode) while it runs; null (offline) hands the
// message straight to erode_receive.
typedef void (*erode_message_sink)(const uint8_t *message, int32_t length);
extern erode_message_sink erode_network_sink;
void erode_forward(const uint8_t *message, int32_t length);
