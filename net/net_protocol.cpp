// Builders and readers of the race server's datagrams. Every reader checks
// the length against the kind's fixed part before it reads a field, so a
// cut datagram is ignored rather than read past its end.
#include "net/net_protocol.h"

#include "core/ripemd160.h"

#include <cstdio>
#include <cstring>

// Packs client values into datagrams in a buffer the caller provides, and unpacks server datagrams
// into plain records. Client datagrams other than the connect carry slot and client id at bytes 1
// and 5, and net_pack_race_message writes the 13-byte shape that several builders reuse or extend.
// Server datagrams have their fields from byte 1 on, with net_read_text copying any trailing text.
// For bike states, net_read_states must come first, because its present count bounds the entries
// net_read_state_entry may read.
const char net_keep_alive_text[] = "Hello server, I'm still here!";
const char net_alive_reply_text[] = "Roger that!  Still alive!";

// Built from single bytes, so neither alignment nor the host's byte order matters: 01 02 00 00
// gives 513. Each byte is widened to unsigned first, as shifting a high byte by 24 could overflow
// an int.
uint32_t net_get_u32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint16_t net_get_u16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

void net_put_u32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

// ---------------------------------------------------------------- client to server

int net_pack_connect(uint8_t *out, int password_set, uint32_t connect_stamp) {
  // Clearing first leaves the reserved bytes 2..8 and 17..20 at zero.
  memset(out, 0, 21);
  out[0] = NET_CONNECT;
  out[1] = password_set ? 1 : 0;
  net_put_u32(out + 9, NET_PROTOCOL_NUMBER);
  net_put_u32(out + 13, connect_stamp);
  return 21;
}

int net_pack_client_info(uint8_t *out, uint32_t slot, uint32_t client_id, const uint8_t proof[4],
                         uint32_t connect_stamp, const char *descriptor, int32_t n) {
  if (n < 0)
    n = 0;
  // The header's 41 bytes and 982 of descriptor make exactly 1023, the largest datagram.
  if (n > NET_DESCRIPTOR_ROOM)
    n = NET_DESCRIPTOR_ROOM;
  // Bytes 13..16 and 21..40 are not written again and go out as zeros.
  memset(out, 0, NET_CLIENT_INFO_HEADER);
  out[0] = NET_CLIENT_INFO;
  net_put_u32(out + 1, slot);
  net_put_u32(out + 5, client_id);
  memcpy(out + 9, proof, 4);
  net_put_u32(out + 17, connect_stamp);
  if (n > 0)
    memcpy(out + NET_CLIENT_INFO_HEADER, descriptor, (size_t)n);
  return NET_CLIENT_INFO_HEADER + n;
}

// The last field, at byte 9, is not a race for every caller: net_pack_ack puts a sequence number
// there.
int net_pack_race_message(uint8_t *out, int kind, uint32_t slot, uint32_t client_id, uint32_t race_id) {
  out[0] = (uint8_t)kind;
  net_put_u32(out + 1, slot);
  net_put_u32(out + 5, client_id);
  net_put_u32(out + 9, race_id);
  return 13;
}

int net_pack_roster_ack(uint8_t *out, uint32_t slot, uint32_t client_id, uint32_t race_id, uint32_t highest_slot) {
  // Writes bytes 0..12, so the extra field can follow at 13.
  net_pack_race_message(out, NET_ROSTER_ACK, slot, client_id, race_id);
  net_put_u32(out + 13, highest_slot);
  return 17;
}

int net_pack_state(uint8_t *out, uint32_t slot, uint32_t client_id, uint32_t race_id, uint32_t server_tic,
                   uint32_t client_tic, const uint8_t frame[NET_FRAME_BYTES]) {
  net_pack_race_message(out, NET_STATES, slot, client_id, race_id);
  net_put_u32(out + 13, server_tic);
  net_put_u32(out + 17, client_tic);
  // The frame starts after the two tics: 21 + 39 = 60 bytes in all.
  memcpy(out + 21, frame, NET_FRAME_BYTES);
  return 21 + NET_FRAME_BYTES;
}

int net_pack_restart_request(uint8_t *out, uint32_t slot, uint32_t client_id) {
  // The race field holds a fixed 1 here, not the current race id.
  return net_pack_race_message(out, NET_RESTART_REQUEST, slot, client_id, 1);
}

int net_pack_disconnect(uint8_t *out, uint32_t slot, uint32_t client_id) {
  out[0] = NET_DISCONNECT;
  net_put_u32(out + 1, slot);
  net_put_u32(out + 5, client_id);
  return 9;
}

// The 13 header bytes and the kind byte put the payload at 14, and 14 + 466 fills the 480-byte
// packet. net_reliable_new calls this with no payload and takes 1 off the length, so that the real
// kind byte later overwrites the placeholder.
int net_pack_reliable(uint8_t *out, uint32_t slot, uint32_t client_id, uint32_t sequence, int kind,
                      const void *payload, int32_t m) {
  if (m < 0)
    m = 0;
  if (m > NET_RELIABLE_PAYLOAD_MAX)
    m = NET_RELIABLE_PAYLOAD_MAX;
  out[0] = NET_RELIABLE;
  net_put_u32(out + 1, slot);
  net_put_u32(out + 5, client_id);
  net_put_u32(out + 9, sequence);
  out[13] = (uint8_t)kind;
  if (m > 0)
    memcpy(out + 14, payload, (size_t)m);
  return 14 + m;
}

int net_pack_ack(uint8_t *out, uint32_t slot, uint32_t client_id, uint32_t sequence) {
  return net_pack_race_message(out, NET_ACK, slot, client_id, sequence);
}

void net_password_proof(const char *password, uint32_t client_id, uint8_t proof[4]) {
  // Cleared before the early return, so no password yields four zeros.
  memset(proof, 0, 4);
  if (!password || !password[0])
    return;
  ripemd160_context ctx;
  ripemd160_init(&ctx);
  ripemd160_update(&ctx, password, strlen(password));
  uint8_t id[4];
  // Hashing the id after the password makes the proof depend on both, so it has to be computed
  // again when the client id changes.
  net_put_u32(id, client_id);
  ripemd160_update(&ctx, id, 4);
  ripemd160_final(&ctx);
  for (int i = 0; i < 4; i++)
    proof[i] = ctx.digest[3 - i];
  // The digest and the buffered password bytes are not left on the stack.
  volatile uint8_t *wipe = (volatile uint8_t *)&ctx;
  // Writing through a volatile pointer keeps the wipe from being optimised away, which could
  // happen to a plain memset of a local that is not read again.
  for (size_t i = 0; i < sizeof ctx; i++)
    wipe[i] = 0;
}

// ---------------------------------------------------------------- reliable payloads

int net_pack_checkpoint_report(uint8_t *out, uint32_t race_id, int32_t index, int32_t tic) {
  // The casts below keep the bits of a negative index or tic, and a reader casting back gets the
  // same number.
  net_put_u32(out, race_id);
  net_put_u32(out + 4, (uint32_t)index);
  net_put_u32(out + 8, (uint32_t)tic);
  return 12;
}

int net_pack_erode(uint8_t *out, uint32_t race_id, const uint8_t *message, int32_t length) {
  net_put_u32(out, race_id);
  if (length < 0)
    length = 0;
  // The race id takes 4 of the 466 bytes, leaving 462 for the message.
  if (length > NET_RELIABLE_PAYLOAD_MAX - 4)
    length = NET_RELIABLE_PAYLOAD_MAX - 4;
  if (length > 0)
    memcpy(out + 4, message, (size_t)length);
  return 4 + length;
}

int net_pack_script_message(char *out, int32_t size, uint32_t race_id, const char *text) {
  // A race id above the int range prints as a negative number; on_script_message reads it as an
  // int and casts it back, so the comparison still holds.
  int n = snprintf(out, (size_t)size, "%d %.128s", (int)race_id, text ? text : "");
  // snprintf returns the length it wanted, not what it wrote. With size 10 and 15 characters
  // wanted, 9 are in out and 9 is returned.
  return n < 0 ? 0 : n < size ? n : size - 1;
}

int net_version_report(char *out, uint32_t seconds, const char *build, const char *renderer, const char *gl_version) {
  char text[2048];
  char reserved[41], hex[65];
  memset(reserved, '0', 40);
  reserved[40] = 0;
  memset(hex, '0', 64);
  hex[64] = 0;
  // The 400-character limits keep the text inside its buffer, so the 255 cut below is the one that
  // shortens it. With a ten-digit time the fixed part takes 134 characters, leaving 121 for the
  // three names and their separators; the last name is lost first.
  snprintf(text, sizeof text, "version 0 %d %s %u %d %d %s %.400s %.400s %.400s", NET_PROTOCOL_NUMBER, reserved,
           (unsigned)seconds, 0, 0, hex, build ? build : "", renderer ? renderer : "", gl_version ? gl_version : "");
  size_t n = strlen(text);
  if (n > NET_VERSION_REPORT_MAX)
    n = NET_VERSION_REPORT_MAX;
  memcpy(out, text, n);
  out[n] = 0;
  return (int)n;
}

// Lowering by 128 modulo 256 flips the top bit, so a second pass restores the text: 65 becomes
// 193, then 65 again.
void net_version_offset(uint8_t *text, int32_t length) {
  for (int32_t i = 0; i < length; i++)
    text[i] = (uint8_t)(text[i] - 128);
}

int net_setup_change_report(char *out, const char flags[NET_SETUP_WATCH_COUNT]) {
  static const char head[] = "[SPAM] Setup change ";
  // 20 is the length of head without its terminator; the 40 flags then fill bytes 20..59.
  memcpy(out, head, 20);
  for (int i = 0; i < NET_SETUP_WATCH_COUNT; i++)
    out[20 + i] = flags[i] ? flags[i] : '-';
  out[60] = '\n';
  // The terminator is not counted in the returned 61.
  out[61] = 0;
  return NET_SETUP_REPORT_BYTES;
}

// ---------------------------------------------------------------- server to client

void net_read_text(const uint8_t *data, int32_t length, int32_t from, char *out, int32_t size) {
  if (length > NET_MAX_DATAGRAM)
    length = NET_MAX_DATAGRAM;
  // Negative when the datagram ends before the text starts; the result is then an empty string.
  int32_t n = length - from;
  if (n < 0)
    n = 0;
  // Needs a size of at least 1, since the terminator always takes a place.
  if (n > size - 1)
    n = size - 1;
  // Zero bytes inside the text are copied too, so a string function may see it end earlier.
  if (n > 0)
    memcpy(out, data + from, (size_t)n);
  out[n] = 0;
}

// Checks the length only: slot and version are handed on as sent, whatever their values.
int net_read_welcome(const uint8_t *data, int32_t length, net_welcome *out) {
  if (length < 13)
    return 0;
  out->slot = (int32_t)net_get_u32(data + 1);
  out->client_id = net_get_u32(data + 5);
  out->version = (int32_t)net_get_u32(data + 9);
  return 1;
}

int net_read_track_info(const uint8_t *data, int32_t length, net_track_info *out) {
  // The kind byte, four integers and the 20-byte digest make 37; a datagram of just that length
  // gives an empty folder.
  if (length < 37)
    return 0;
  out->race_id = net_get_u32(data + 1);
  out->race_tics = (int32_t)net_get_u32(data + 5);
  out->laps = (int32_t)net_get_u32(data + 9);
  out->gate_drop_tic = (int32_t)net_get_u32(data + 13);
  memcpy(out->digest, data + 17, 20);
  net_read_text(data, length, 37, out->folder, sizeof out->folder);
  return 1;
}

// Roster entry and race start share this layout. The kind byte is not looked at, so the caller
// must have chosen the reader by it.
static int read_rider_message(const uint8_t *data, int32_t length, net_rider_message *out) {
  if (length < 9)
    return 0;
  out->race_id = net_get_u32(data + 1);
  out->slot = (int32_t)net_get_u32(data + 5);
  net_read_text(data, length, 9, out->descriptor, sizeof out->descriptor);
  return 1;
}

int net_read_roster_entry(const uint8_t *data, int32_t length, net_rider_message *out) {
  return read_rider_message(data, length, out);
}

int net_read_race_start(const uint8_t *data, int32_t length, net_rider_message *out) {
  return read_rider_message(data, length, out);
}

int net_read_timing(const uint8_t *data, int32_t length, net_timing *out) {
  if (length < 13)
    return 0;
  out->race_id = net_get_u32(data + 1);
  out->server_tic = net_get_u32(data + 5);
  out->echoed_tic = net_get_u32(data + 9);
  // A plain timing message has no entries; net_read_states overwrites both counts after this call.
  out->count = out->present = 0;
  return 1;
}

int net_read_states(const uint8_t *data, int32_t length, net_timing *out) {
  // The first test also keeps the room computed below from going negative.
  if (length < NET_STATES_HEADER_BYTES || !net_read_timing(data, length, out))
    return 0;
  if (length > NET_MAX_DATAGRAM)
    length = NET_MAX_DATAGRAM;
  out->count = net_get_u32(data + 13);
  // Whole entries in the bytes there are; the count is compared, never
  // multiplied, so a huge count cannot wrap.
  uint32_t room = (uint32_t)(length - NET_STATES_HEADER_BYTES) / NET_STATE_ENTRY_BYTES;
  // A full datagram holds (1023 - 17) / 47 = 21 whole entries, so an announced 30 gives 21
  // present.
  out->present = out->count < room ? out->count : room;
  return 1;
}

void net_read_state_entry(const uint8_t *data, uint32_t k, net_state_entry *out) {
  // No length is known here, so k must be below present or the read runs past the data.
  const uint8_t *e = data + NET_STATES_HEADER_BYTES + (size_t)k * NET_STATE_ENTRY_BYTES;
  out->slot = net_get_u16(e);
  out->ping = net_get_u16(e + 2);
  out->tic = net_get_u32(e + 4);
  memcpy(out->frame, e + 8, NET_FRAME_BYTES);
}

int net_read_new_race(const uint8_t *data, int32_t length, uint32_t *race_id) {
  if (length < 5)
    return 0;
  *race_id = net_get_u32(data + 1);
  return 1;
}

int net_read_redirect(const uint8_t *data, int32_t length, net_redirect *out) {
  if (length < 5)
    return 0;
  out->stamp = net_get_u32(data + 1);
  net_read_text(data, length, 5, out->host, sizeof out->host);
  return 1;
}

int net_read_reliable(const uint8_t *data, int32_t length, net_reliable_in *out) {
  if (length < 6)
    return 0;
  if (length > NET_MAX_DATAGRAM)
    length = NET_MAX_DATAGRAM;
  out->sequence = net_get_u32(data + 1);
  out->kind = data[5];
  // Points into the caller's bytes without copying, so the record is usable only as long as they
  // are.
  out->payload = data + 6;
  out->payload_length = length - 6;
  return 1;
}

int net_read_ack(const uint8_t *data, int32_t length, uint32_t *sequence) {
  if (length < 5)
    return 0;
  *sequence = net_get_u32(data + 1);
  return 1;
}

int net_read_checkpoint_times(const uint8_t *payload, int32_t length, uint32_t *race_id, uint32_t *count) {
  // The count is passed on unchecked; net_checkpoint_entry refuses entries beyond the payload,
  // which is what ends the loop in on_checkpoint_times.
  if (length < 8)
    return 0;
  *race_id = net_get_u32(payload);
  *count = net_get_u32(payload + 4);
  return 1;
}

int net_checkpoint_entry(const uint8_t *payload, int32_t length, uint32_t k, int32_t *slot, int32_t *index,
                         int32_t *tic) {
  // Testing for 8 first keeps the subtraction from going negative. A partial entry at the end does
  // not count: 31 bytes leave 23, so only entry 0 is read.
  if (length < 8 || k >= (uint32_t)(length - 8) / 12)
    return 0;
  const uint8_t *e = payload + 8 + (size_t)k * 12;
  *slot = (int32_t)net_get_u32(e);
  *index = (int32_t)net_get_u32(e + 4);
  *tic = (int32_t)net_get_u32(e + 8);
  return 1;
}
