// The race server protocol, byte by byte: builders of every datagram the
// client sends, readers of every datagram the server sends (each checks
// the datagram's length before it reads a field), the 47-byte state entry,
// the payloads of the reliable messages, the password proof, the version
// report and the setup-change report. Integers are 32-bit little-endian
// unless marked u16; texts travel without terminator and a received text
// ends with its datagram. No state and no I/O here.
#pragma once

#include <cstdint>

enum {
  NET_PROTOCOL_NUMBER = 43,
  NET_SERVER_VERSION = 6,  // the only server protocol version accepted
  NET_MAX_DATAGRAM = 1023,  // bytes sent or read of one datagram at most
  NET_NO_SLOT = 160,
  NET_FRAME_BYTES = 39,  // one packed bike state
  NET_STATE_ENTRY_BYTES = 47,
  NET_STATES_HEADER_BYTES = 17,
  NET_CLIENT_INFO_HEADER = 41,
  NET_DESCRIPTOR_ROOM = 982,  // capacity handed to the descriptor in the client info
  NET_DESCRIPTOR_CHANGE_ROOM = 466,  // capacity of a changed descriptor (message 3), 465 and the terminator
  NET_RELIABLE_MAX = 480,     // a whole reliable packet
  NET_RELIABLE_HEADER = 13,   // kind 17, slot, client id, sequence number
  NET_RELIABLE_PAYLOAD_MAX = 466,
  NET_VERSION_REPORT_MAX = 255,
  NET_SETUP_WATCH_COUNT = 40,
  NET_SETUP_REPORT_BYTES = 61,
  NET_REDIRECT_HOST_MAX = 127,
};

// Datagram kinds (byte 0).
enum {
  NET_CONNECT = 0,
  NET_SERVER_FULL = 1,
  NET_WELCOME = 2,
  NET_CLIENT_INFO = 3,
  NET_TRACK_INFO = 4,
  NET_TRACK_ACK = 5,
  NET_ROSTER_ENTRY = 6,
  NET_ROSTER_ACK = 7,
  NET_RACE_START = 8,
  NET_RACE_LOADED = 9,
  NET_TIMING = 10,
  NET_STATES = 11,
  NET_RESTART_REQUEST = 13,
  NET_NEW_RACE = 14,
  NET_DISCONNECT = 15,
  NET_SERVER_MESSAGE = 16,
  NET_RELIABLE = 17,
  NET_ACK = 18,
  NET_REDIRECT = 25,
};

// Reliable message kinds (the byte after the reliable packet's header).
enum {
  NET_MSG_DESCRIPTOR = 3,
  NET_MSG_CHAT = 19,
  NET_MSG_KEEP_ALIVE = 20,
  NET_MSG_CHECKPOINTS = 21,
  NET_MSG_COMMAND = 24,
  NET_MSG_ERODE = 27,
  NET_MSG_VERSION_OFFSET = 30,
  NET_MSG_ALIVE_REPLY = 31,
  NET_MSG_SCRIPT = 32,
};

extern const char net_keep_alive_text[];   // 29 characters
extern const char net_alive_reply_text[];  // 25 characters

// ---------------------------------------------------------------- fields

uint32_t net_get_u32(const uint8_t *p);
uint16_t net_get_u16(const uint8_t *p);
void net_put_u32(uint8_t *p, uint32_t v);

// ---------------------------------------------------------------- client to server

// Each builder writes the whole datagram into out and returns its length.
// Reserved fields are zeros.
// Connect (21 bytes): the password flag, the protocol number, the stamp.
int net_pack_connect(uint8_t *out, int password_set, uint32_t connect_stamp);
// Client info (41 + n bytes, n at most 982): descriptor of n bytes, sent
// without its terminator; proof: 4 bytes as net_password_proof gives them.
int net_pack_client_info(uint8_t *out, uint32_t slot, uint32_t client_id, const uint8_t proof[4],
                         uint32_t connect_stamp, const char *descriptor, int32_t n);
// The 13-byte messages naming the race: track acknowledgement (5), race
// loaded (9), restart acknowledgement (14).
int net_pack_race_message(uint8_t *out, int kind, uint32_t slot, uint32_t client_id, uint32_t race_id);
// Roster acknowledgement (17 bytes).
int net_pack_roster_ack(uint8_t *out, uint32_t slot, uint32_t client_id, uint32_t race_id, uint32_t highest_slot);
// State (60 bytes): the newest server tic, the client's tic and its frame.
int net_pack_state(uint8_t *out, uint32_t slot, uint32_t client_id, uint32_t race_id, uint32_t server_tic,
                   uint32_t client_tic, const uint8_t frame[NET_FRAME_BYTES]);
// Restart request (13 bytes).
int net_pack_restart_request(uint8_t *out, uint32_t slot, uint32_t client_id);
// Disconnect (9 bytes).
int net_pack_disconnect(uint8_t *out, uint32_t slot, uint32_t client_id);
// Reliable packet (14 + m bytes, m cut to 466): header, message kind, payload.
int net_pack_reliable(uint8_t *out, uint32_t slot, uint32_t client_id, uint32_t sequence, int kind,
                      const void *payload, int32_t m);
// Acknowledgement (13 bytes) of the server's reliable packet sequence.
int net_pack_ack(uint8_t *out, uint32_t slot, uint32_t client_id, uint32_t sequence);

// The password proof for the client info: the RIPEMD-160 digest of the
// password's bytes followed by client_id (4 bytes little-endian); its bytes
// d0..d3 stored as d3, d2, d1, d0. Four zeros without a password (null or
// empty). The digest lives on the stack and is wiped before returning.
void net_password_proof(const char *password, uint32_t client_id, uint8_t proof[4]);

// ---------------------------------------------------------------- reliable payloads

// Checkpoint report (kind 21, 12 bytes): race, checkpoint index, tic.
int net_pack_checkpoint_report(uint8_t *out, uint32_t race_id, int32_t index, int32_t tic);
// Erosion (kind 27): race, then the erode message of length bytes (the sum
// cut to 466). Returns the payload length.
int net_pack_erode(uint8_t *out, uint32_t race_id, const uint8_t *message, int32_t length);
// Script message (kind 32): "%d %.128s"; returns the text length.
int net_pack_script_message(char *out, int32_t size, uint32_t race_id, const char *text);
// The version report: "version 0 43 ", 40 reserved characters, " %d %d %d "
// (time in seconds, two reserved numbers), 64 reserved hexadecimal
// characters, then " build renderer version"; cut to 255 characters. The
// reserved parts are zeros ('0'). out holds 256 bytes; returns the length.
int net_version_report(char *out, uint32_t seconds, const char *build, const char *renderer, const char *gl_version);
// The offset form (kind 30): every byte lowered by 128, mod 256.
void net_version_offset(uint8_t *text, int32_t length);
// The setup-change report: "[SPAM] Setup change ", one character per
// watched value (flags[i]: its letter when it changed, else '-'), a line
// feed; out holds 62 bytes; returns 61.
int net_setup_change_report(char *out, const char flags[NET_SETUP_WATCH_COUNT]);

// ---------------------------------------------------------------- server to client

// Each reader returns 1 and fills its record when the datagram (data,
// length, the kind byte included) holds at least the kind's fixed part;
// 0 otherwise (the datagram is ignored). Texts are copied with their
// terminator added; a text longer than its room is cut.
struct net_welcome {
  int32_t slot;  // as sent; 0..159 only is a slot
  uint32_t client_id;
  int32_t version;
};
int net_read_welcome(const uint8_t *data, int32_t length, net_welcome *out);

struct net_track_info {
  uint32_t race_id;
  int32_t race_tics;
  int32_t laps;
  int32_t gate_drop_tic;
  uint8_t digest[20];
  char folder[NET_MAX_DATAGRAM + 1];
};
int net_read_track_info(const uint8_t *data, int32_t length, net_track_info *out);

// Roster entry (kind 6) and race start (kind 8): race, a slot (the grid
// position for kind 8) and a descriptor.
struct net_rider_message {
  uint32_t race_id;
  int32_t slot;
  char descriptor[NET_MAX_DATAGRAM + 1];
};
int net_read_roster_entry(const uint8_t *data, int32_t length, net_rider_message *out);
int net_read_race_start(const uint8_t *data, int32_t length, net_rider_message *out);

// Timing (kind 10) and the head of states (kind 11).
struct net_timing {
  uint32_t race_id;
  uint32_t server_tic;
  uint32_t echoed_tic;  // 0 = none
  uint32_t count;       // kind 11: entries announced
  uint32_t present;     // kind 11: whole entries the datagram holds, at most count
};
int net_read_timing(const uint8_t *data, int32_t length, net_timing *out);
int net_read_states(const uint8_t *data, int32_t length, net_timing *out);

struct net_state_entry {
  uint16_t slot;
  uint16_t ping;
  uint32_t tic;
  uint8_t frame[NET_FRAME_BYTES];
};
// Entry k of a states datagram whose net_read_states gave present > k.
void net_read_state_entry(const uint8_t *data, uint32_t k, net_state_entry *out);

// New race (kind 14).
int net_read_new_race(const uint8_t *data, int32_t length, uint32_t *race_id);

// Redirect (kind 25): the stamp and at most 127 characters of host.
struct net_redirect {
  uint32_t stamp;
  char host[NET_REDIRECT_HOST_MAX + 1];
};
int net_read_redirect(const uint8_t *data, int32_t length, net_redirect *out);

// Reliable packet (kind 17): sequence, message kind, payload (pointing
// into data) and its length.
struct net_reliable_in {
  uint32_t sequence;
  int kind;
  const uint8_t *payload;
  int32_t payload_length;
};
int net_read_reliable(const uint8_t *data, int32_t length, net_reliable_in *out);
// Acknowledgement (kind 18).
int net_read_ack(const uint8_t *data, int32_t length, uint32_t *sequence);
// Server message (kind 16): its text, cut to size - 1.
void net_read_text(const uint8_t *data, int32_t length, int32_t from, char *out, int32_t size);

// Checkpoint times from the server (kind 21 payload): race and the count
// of announced entries; net_checkpoint_entry reads entry k when it lies
// wholly inside the payload (1), else 0.
int net_read_checkpoint_times(const uint8_t *payload, int32_t length, uint32_t *race_id, uint32_t *count);
int net_checkpoint_entry(const uint8_t *payload, int32_t length, uint32_t k, int32_t *slot, int32_t *index,
                         int32_t *tic);
