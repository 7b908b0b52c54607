// The test race server's own view of the wire: datagram builders for every
// server kind and validators for every client kind, written from the
// protocol tables alone. Nothing here is shared with the game's client, so
// a misreading of the format on one side cannot pass unnoticed on both.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
  WIRE_MAX_DATAGRAM = 1023,      // read and sent at most, both ways
  WIRE_PROTOCOL = 43,            // carried by the connect datagram
  WIRE_SERVER_VERSION = 6,       // the welcome's version a client accepts
  WIRE_NO_SLOT = 160,            // "none" / "only watching"
  WIRE_FRAME_BYTES = 39,         // one packed bike state
  WIRE_ENTRY_BYTES = 47,         // one state entry of kind 11
  WIRE_STATES_HEAD = 17,         // kind 11 before its entries
  WIRE_ENTRIES_PER_DATAGRAM = 21,  // (1023 - 17) / 47
  WIRE_RELIABLE_MAX = 480,       // a client reliable packet, header included
  WIRE_RELIABLE_HEAD = 14,       // client packet: kind, slot, id, sequence, message kind
  WIRE_SERVER_RELIABLE_HEAD = 6, // server packet: kind, sequence, message kind
};

// A datagram being built or received; n bytes of b are used.
struct wire_datagram {
  uint8_t b[1024];
  int32_t n;
};

// ---- little-endian fields ----------------------------------------------

void wire_put8(wire_datagram *d, uint32_t v);
void wire_put16(wire_datagram *d, uint32_t v);
void wire_put32(wire_datagram *d, uint32_t v);
// Appends length bytes (as many as still fit in 1023).
void wire_put_bytes(wire_datagram *d, const void *data, size_t length);
// The 32-bit little-endian value at offset (the caller checked the length).
uint32_t wire_get32(const uint8_t *b, int32_t offset);
uint32_t wire_get16(const uint8_t *b, int32_t offset);

// ---- server to client ---------------------------------------------------

void wire_build_full(wire_datagram *d);
void wire_build_welcome(wire_datagram *d, uint32_t slot, uint32_t client_id, uint32_t version);
// digest: 20 bytes.
void wire_build_track(wire_datagram *d, uint32_t race_id, uint32_t race_tics, uint32_t laps, uint32_t gate_drop_tic,
                      const uint8_t *digest, const char *folder, size_t folder_length);
void wire_build_roster(wire_datagram *d, uint32_t race_id, uint32_t slot, const char *descriptor, size_t length);
void wire_build_start(wire_datagram *d, uint32_t race_id, uint32_t grid, const char *descriptor, size_t length);
void wire_build_timing(wire_datagram *d, uint32_t race_id, uint32_t server_tic, uint32_t echoed_tic);
// The kind 11 head with its count field; entries follow by wire_put_entry.
void wire_build_states(wire_datagram *d, uint32_t race_id, uint32_t server_tic, uint32_t echoed_tic, uint32_t count);
void wire_put_entry(wire_datagram *d, uint32_t slot, uint32_t ping, uint32_t tic, const uint8_t *frame);
void wire_build_new_race(wire_datagram *d, uint32_t race_id);
void wire_build_disconnected(wire_datagram *d);
void wire_build_message(wire_datagram *d, const char *text, size_t length);
void wire_build_reliable(wire_datagram *d, uint32_t sequence, uint32_t kind, const void *payload, size_t length);
void wire_build_ack(wire_datagram *d, uint32_t sequence);
void wire_build_redirect(wire_datagram *d, uint32_t stamp, const char *host, size_t length);

// Bytes before the first field a client reads past for each server kind it
// accepts (a shorter datagram of that kind is ignored); 1 for the kinds
// that have no fields, 0 for kinds the client does not accept at all.
int32_t wire_server_fixed_part(uint32_t kind);

// ---- client to server ---------------------------------------------------

// What the server knows of one client, against which its datagrams are
// checked. The validator also advances it (the connect stamp, the client's
// reliable sequence).
struct wire_peer {
  int32_t welcomed;           // a welcome with a slot 0..159 went out
  uint32_t slot, client_id;   // from that welcome
  int32_t have_stamp;
  uint32_t stamp;             // the first connect's stamp
  uint32_t race_id;           // the last track information or new race sent
  const char *password;       // null: none set, the proof must be 0
  int64_t last_sequence;      // the client's reliable sequence seen last, -1 none
  int64_t highest_sent;       // the server's highest reliable sequence sent, -1 none
};

void wire_peer_reset(wire_peer *p, const char *password);
// The proof a client with this password sends for client_id: the first four
// digest bytes of RIPEMD-160(password, client_id as 4 little-endian bytes)
// in reverse order, read as a little-endian number; 0 without a password.
uint32_t wire_password_proof(const char *password, uint32_t client_id);
// Null when the datagram is a well-formed client datagram for this peer
// (exact size, fixed fields, reserved fields zero, one connect stamp,
// sequence numbers from 0 without a gap, a known reliable message);
// otherwise a short reason. Updates the peer's stamp and sequence on success.
const char *wire_check_client(const uint8_t *b, int32_t n, wire_peer *p);
