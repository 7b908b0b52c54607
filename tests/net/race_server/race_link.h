// The race server's sockets and its simulated network: every datagram the
// server sends or receives passes the fault options (loss, duplication,
// reordering, delay with jitter, a blackout and injected garbage), is
// counted by kind and direction, and is written to the log before any
// fault touches it.
#pragma once

#include "race_wire.h"

#include <netinet/in.h>

#include <cstdint>
#include <cstdio>

enum { LINK_MAIN = 0, LINK_ROGUE_PORT = 1, LINK_ROGUE_HOST = 2, LINK_SOCKETS = 3 };

struct link_faults {
  double loss, dup, reorder, garbage;  // probabilities 0..1 per datagram
  double delay, jitter;                // seconds
  double blackout_at, blackout_length; // seconds since start; length 0 = none
  uint64_t seed;
};

// Where a received datagram goes once the faults let it through.
typedef void (*link_deliver_fn)(const uint8_t *b, int32_t n, const sockaddr_in *from);

// Binds the main socket on 127.0.0.1 (port 0: any free one) and the two
// rogue sockets (another port, and 127.0.0.2). 0 after a message on failure.
int link_open(const link_faults *faults, FILE *log, link_deliver_fn deliver);
// The main socket's port and descriptor.
int link_port();
int link_main_socket();
// Seconds on the monotonic clock since link_open.
double link_now();

// Sends one datagram from the given socket through the outgoing faults.
// race_id (when not 0) lets garbage carry another race's number.
void link_send(int which, const uint8_t *b, int32_t n, const sockaddr_in *to, uint32_t race_id);
// Sends at once, bypassing the faults (driven mode builds the faults it
// wants itself).
void link_send_plain(int which, const uint8_t *b, int32_t n, const sockaddr_in *to);
// Reads every waiting datagram of the main socket into the incoming faults;
// the ones due are delivered by link_release.
void link_receive_all();
// Sends and delivers everything whose delay has passed.
void link_release();
// Seconds until the next delayed datagram is due (a large value when none).
double link_next_due();

// 1 when both addresses name the same IPv4 address and port.
int link_same_address(const sockaddr_in *a, const sockaddr_in *b);
// A uniform value in [0, 1) from the seeded generator.
double link_random();
uint32_t link_random32();

// Adds one line of text to the log (when there is one).
void link_log_text(const char *text);

// Reliable-channel events the counters report beside the datagrams.
void link_count_delivery();
void link_count_duplicate();
void link_count_resend();
// Writes the counters: datagrams and bytes by kind and direction, the
// reliable events and what the faults did.
void link_print_counters(FILE *out);
