// The reliable message channel to the race server: each outgoing message
// rides in its own numbered packet, only the oldest one is in flight and it
// is resent every half second until the server acknowledges its number;
// the server's packets are acknowledged on arrival, delivered once each in
// sequence order (early ones held, repeats dropped) and dispatched to their
// handlers. Main thread only.
#pragma once

#include "net/net_protocol.h"

#include <cstdint>

// One outgoing packet: the datagram as it goes on the wire.
struct reliable_packet {
  double send_time;  // game clock of the next (re)send; 0: the next step
  reliable_packet *next;
  uint32_t sequence;
  int32_t length;  // bytes used in buffer, 13..480
  uint8_t buffer[NET_RELIABLE_MAX];
};

// One early packet of the server, kept until its turn.
struct held_packet {
  held_packet *next;
  uint32_t sequence;
  int32_t length;
  uint8_t data[NET_MAX_DATAGRAM];
};

// Server packets this far or further past the expected one are neither
// acknowledged nor held (a conforming server resends them later).
enum { NET_HELD_WINDOW = 1024 };

extern reliable_packet *outgoing_queue;  // oldest first
extern held_packet *held_packets;        // ascending sequence numbers

// Appends a zeroed packet with the next sequence number and its 13-byte
// header to the queue; the caller appends one message. Never null.
reliable_packet *net_reliable_new();
// Queues one message of the kind with the first min(length, 466) bytes of
// data; "Not connected to server" and nothing queued without a socket.
void net_queue_message(int kind, const void *data, int32_t length);
// The erosion route: offline straight to erode_receive, online as message
// 27 with the race number.
void net_queue_erode(const uint8_t *message, int32_t length);
// Handles one in-order packet of the server (the whole datagram).
void net_handle_reliable(const uint8_t *packet, int32_t length);

// One demo record of what the server's messages applied (net_demo_record_hook
// or the recording).
void net_demo_record(int32_t type, const void *payload, uint32_t length);

// Kind 17 from the server: acknowledged, then delivered, held or dropped.
void net_reliable_receive(const uint8_t *data, int32_t length);
// Kind 18 from the server: frees the head when it carries its number.
void net_reliable_acknowledged(const uint8_t *data, int32_t length);
// The network step's send: the head once the clock is past its send time
// (and the server gave this client its slot), then every 0.5 s.
void net_reliable_send_due();
// Frees both lists (the sequence counters are the reset's).
void net_reliable_free_all();
// Packets waiting in the outgoing queue, the one in flight included.
int32_t net_outgoing_count();
// Packets held for later delivery.
int32_t net_held_count();
