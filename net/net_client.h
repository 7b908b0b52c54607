// The client side of a race server connection: contacting the server, the
// handshake from welcome through track information, roster and race start
// into racing, the datagram each state repeats every second, the state
// exchange every 4th tic while racing, the estimate of the server's tic
// that the frame loop follows, new races, redirects, disconnection and
// reset, and the "--fake-lag"/"--fake-loss" delay queue. Everything runs
// in net_step, once per tic before the race tic while connect_host names a
// server. Main thread only.
#pragma once

#include "net/net_socket.h"

#include <cstddef>
#include <cstdint>

// Connection states; each but racing repeats its datagram every second.
enum {
  NET_STATE_CONTACTING = 0,  // connect
  NET_STATE_WELCOMED = 3,    // client info
  NET_STATE_TRACK = 5,       // track acknowledgement
  NET_STATE_ROSTER = 7,      // roster acknowledgement
  NET_STATE_LOADED = 9,      // race loaded
  NET_STATE_RACING = 11,     // the state datagram every 4th tic instead
  NET_STATE_NEW_RACE = 14,   // restart acknowledgement
  NET_STATE_ENDED = 15,      // disconnect
};

enum {
  NET_DELAY_ENTRIES = 1024,
  NET_DELAY_BYTES = 1024,
  NET_REDIRECTS_MAX = 5,     // redirects in a row short of a welcome
  NET_DISCONNECTS_MAX = 5,   // unanswered disconnects before a local reset
  NET_TEXT_MAX = 128,        // redirect texts: 127 characters and the terminator
};

// ---------------------------------------------------------------- connection

extern int32_t server_socket;  // -1: none
extern net_address server_address;
extern int32_t connection_state;
extern uint32_t client_id;
extern uint32_t race_id;
// Seconds of the wall clock when the client contacted the server (a server
// may read it, so it stays seconds).
extern uint32_t connect_stamp;
extern double last_send_time;  // game clock
extern uint32_t server_tic_latest;
extern int32_t server_tic_estimate;
extern int32_t reported_checkpoints;
extern int32_t highest_roster_slot;  // 160 until the first roster entry
// The race the server offered with its track information.
extern int32_t offered_race_tics, offered_race_laps, offered_gate_drop_tic;
extern uint8_t server_track_hash[20];
extern const char *server_track_folder;  // the track list's own text
// A redirect by the server's command (fired at redirect_time) and the host
// of a redirect datagram.
extern char redirect_target[NET_TEXT_MAX];
extern double redirect_time;
extern char redirect_host[NET_TEXT_MAX];
// Sequence numbers of the reliable channel, both directions.
extern uint32_t expected_sequence, next_sequence;
// Set when the rider's descriptor changed and is to be sent again (the
// rider setup's flag).
extern int32_t client_info_pending;
// Server-set rules that a reset puts back.
extern int32_t no_arcade_latch;
extern float off_course_bias, off_course_scale;
// A version report asked for: 1 plain, 2 in the offset form.
extern int32_t version_request;

// ---------------------------------------------------------------- seams

// The uniform 0..32767 source of the loss test (null: the built-in one).
extern int32_t (*net_random_hook)();
// The wall clock in whole seconds for connect_stamp (null: time()).
extern uint32_t (*net_stamp_clock_hook)();
// When set, every datagram to the server goes here instead of the socket;
// returns the bytes taken or -1.
extern int (*net_send_hook)(const uint8_t *data, int32_t length);
// The rider descriptor (rider_descriptor_format of the rider setup) into
// buffer of size bytes, terminated, for tests; null: the rider setup's own.
extern void (*net_rider_descriptor_hook)(char *buffer, size_t size);

// Where the reliable handlers' demo records go (null: demo_write_record).
extern void (*net_demo_record_hook)(int32_t type, const void *payload, uint32_t length);

// ---------------------------------------------------------------- the step

// The network step: contacting, the estimate, net_poll, the due sends.
void net_step();
// Receives and handles every waiting datagram (through the delay queue
// while fake_lag or fake_loss is set).
void net_poll();
// Handles one received datagram of length bytes from sender: ignored unless
// it comes from server_address and passes its kind's length and state
// rules. The entry net_poll uses, for tests and fuzzing.
void net_receive_datagram(const uint8_t *data, int32_t length, const net_address *sender);
// Closes the connection and clears its state; a due redirect target
// becomes connect_host.
void net_reset();
// Clears the per-slot roster, grid_position, highest_roster_slot, the
// server tics, reported_checkpoints and every slot's state history.
void net_reset_slots();

// ---------------------------------------------------------------- sends

// The connect datagram; "Contacting server" after a successful send.
void net_send_connect();
// The disconnect datagram; "Disconnecting".
void net_send_disconnect();
// The restart request; "Requesting restart".
void net_send_restart_request();
// Queues the version report (offset form when offset is 1); "Not connected
// to server" without a socket.
void net_send_version(int offset);
// One datagram to the server (or net_send_hook); prints "sendto error
// (%.100s)" on a failure with an error name. Bytes sent or -1.
int net_send_to_server(const uint8_t *data, int32_t length);

// The race length text printed on entering the race: "%d minutes + %d
// laps", "%d minutes" or "%d laps".
void net_race_length_text(char *out, int32_t size, int32_t race_tics, int32_t laps);

// Leaving the server (shutdown, the menus): with a socket open, one
// disconnect datagram and a reset that takes no pending redirect.
void net_leave();

// Fills the game's hook table with this client's calls.
void net_install_hooks();
