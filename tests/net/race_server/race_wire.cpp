/*
 * Turns field values into the server's datagrams and judges a client's datagrams against what its
 * wire_peer remembers. A wire_build function empties the datagram and writes the kind byte, then
 * the fields are appended at d->n, which caps at 1023. In the other direction wire_check_client
 * switches on the kind, tests the size before reading fields, then the ids, then the contents.
 * Call wire_peer_reset first. After that the caller must keep welcomed, slot, client_id, race_id
 * and highest_sent current, since the checks read them but never set them.
 */
#include "race_wire.h"

#include "core/ripemd160.h"

#include <cstdio>
#include <cstring>

// A byte that no longer fits is dropped silently, so a builder never reports that its datagram was
// cut short.
void wire_put8(wire_datagram *d, uint32_t v) {
  if (d->n < WIRE_MAX_DATAGRAM)
    d->b[d->n++] = (uint8_t)v;
}

void wire_put16(wire_datagram *d, uint32_t v) {
  wire_put8(d, v);
  wire_put8(d, v >> 8);
}

void wire_put32(wire_datagram *d, uint32_t v) {
  // Lowest byte first: 0x01020304 goes out as 04 03 02 01. The cast in wire_put8 discards the
  // higher bits.
  for (int i = 0; i < 4; i++)
    wire_put8(d, v >> (8 * i));
}

void wire_put_bytes(wire_datagram *d, const void *data, size_t length) {
  // Needs d->n between 0 and 1023; a larger n would turn negative here and become a huge size_t.
  size_t room = (size_t)(WIRE_MAX_DATAGRAM - d->n);
  if (length > room)
    length = room;
  // An empty payload skips memcpy, so data may be null when length is 0.
  if (length)
    memcpy(d->b + d->n, data, length);
  d->n += (int32_t)length;
}

uint32_t wire_get32(const uint8_t *b, int32_t offset) {
  // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return (uint32_t)b[offset] | (uint32_t)b[offset + 1] << 8 | (uint32_t)b[offset + 2] << 16 |
         (uint32_t)b[offset + 3] << 24;
}

uint32_t wire_get16(const uint8_t *b, int32_t offset) { return (uint32_t)b[offset] | (uint32_t)b[offset + 1] << 8; }

static void start(wire_datagram *d, uint32_t kind) {
  d->n = 0;
  wire_put8(d, kind);
}

void wire_build_full(wire_datagram *d) { start(d, 1); }

void wire_build_welcome(wire_datagram *d, uint32_t slot, uint32_t client_id, uint32_t version) {
  start(d, 2);
  wire_put32(d, slot);
  wire_put32(d, client_id);
  wire_put32(d, version);
}

void wire_build_track(wire_datagram *d, uint32_t race_id, uint32_t race_tics, uint32_t laps, uint32_t gate_drop_tic,
                      const uint8_t *digest, const char *folder, size_t folder_length) {
  start(d, 4);
  wire_put32(d, race_id);
  wire_put32(d, race_tics);
  wire_put32(d, laps);
  wire_put32(d, gate_drop_tic);
  wire_put_bytes(d, digest, 20);
  wire_put_bytes(d, folder, folder_length);
}

void wire_build_roster(wire_datagram *d, uint32_t race_id, uint32_t slot, const char *descriptor, size_t length) {
  start(d, 6);
  wire_put32(d, race_id);
  wire_put32(d, slot);
  wire_put_bytes(d, descriptor, length);
}

void wire_build_start(wire_datagram *d, uint32_t race_id, uint32_t grid, const char *descriptor, size_t length) {
  start(d, 8);
  wire_put32(d, race_id);
  wire_put32(d, grid);
  wire_put_bytes(d, descriptor, length);
}

void wire_build_timing(wire_datagram *d, uint32_t race_id, uint32_t server_tic, uint32_t echoed_tic) {
  start(d, 10);
  wire_put32(d, race_id);
  wire_put32(d, server_tic);
  wire_put32(d, echoed_tic);
}

// count is written as given and not compared with the entries appended later, so the caller must
// make the two agree.
void wire_build_states(wire_datagram *d, uint32_t race_id, uint32_t server_tic, uint32_t echoed_tic, uint32_t count) {
  start(d, 11);
  wire_put32(d, race_id);
  wire_put32(d, server_tic);
  wire_put32(d, echoed_tic);
  wire_put32(d, count);
}

// Adds 2 + 2 + 4 + 39 = 47 bytes. After the 17-byte head, 21 entries end at 1004; a 22nd would be
// cut off partway at 1023.
void wire_put_entry(wire_datagram *d, uint32_t slot, uint32_t ping, uint32_t tic, const uint8_t *frame) {
  wire_put16(d, slot);
  wire_put16(d, ping);
  wire_put32(d, tic);
  wire_put_bytes(d, frame, WIRE_FRAME_BYTES);
}

void wire_build_new_race(wire_datagram *d, uint32_t race_id) {
  start(d, 14);
  wire_put32(d, race_id);
}

void wire_build_disconnected(wire_datagram *d) { start(d, 15); }

void wire_build_message(wire_datagram *d, const char *text, size_t length) {
  start(d, 16);
  wire_put_bytes(d, text, length);
}

void wire_build_reliable(wire_datagram *d, uint32_t sequence, uint32_t kind, const void *payload, size_t length) {
  start(d, 17);
  wire_put32(d, sequence);
  wire_put8(d, kind);
  wire_put_bytes(d, payload, length);
}

void wire_build_ack(wire_datagram *d, uint32_t sequence) {
  start(d, 18);
  wire_put32(d, sequence);
}

void wire_build_redirect(wire_datagram *d, uint32_t stamp, const char *host, size_t length) {
  start(d, 25);
  wire_put32(d, stamp);
  wire_put_bytes(d, host, length);
}

int32_t wire_server_fixed_part(uint32_t kind) {
  switch (kind) {
  case 1: case 15: case 16: return 1;
  case 2: return 13;
  // Kind 4: the kind byte, four 32-bit fields and the 20-byte digest, 1 + 16 + 20; the folder name
  // follows.
  case 4: return 37;
  case 6: case 8: return 9;
  case 10: return 13;
  case 11: return 17;
  case 14: return 5;
  case 17: return 6;
  case 18: return 5;
  case 25: return 5;
  default: return 0;
  }
}

// ---- client datagrams ----------------------------------------------------

void wire_peer_reset(wire_peer *p, const char *password) {
  memset(p, 0, sizeof *p);
  p->slot = WIRE_NO_SLOT;
  // The pointer is kept, not the text, so the password string must outlive the peer.
  p->password = password;
  // With -1 the first sequence accepted is 0, and in highest_sent it makes every acknowledgement
  // count as one for an unsent packet.
  p->last_sequence = -1;
  p->highest_sent = -1;
}

uint32_t wire_password_proof(const char *password, uint32_t client_id) {
  if (!password)
    return 0;
  // Spelled out byte by byte so the hash input does not depend on the host's byte order.
  uint8_t id[4] = {(uint8_t)client_id, (uint8_t)(client_id >> 8), (uint8_t)(client_id >> 16),
                   (uint8_t)(client_id >> 24)};
  ripemd160_context ctx;
  ripemd160_init(&ctx);
  ripemd160_update(&ctx, password, strlen(password));
  ripemd160_update(&ctx, id, 4);
  // A digest beginning 01 02 03 04 gives the proof 0x01020304, which travels as 04 03 02 01.
  ripemd160_final(&ctx);
  // Offsets 9..12 hold d3 d2 d1 d0.
  return (uint32_t)ctx.digest[3] | (uint32_t)ctx.digest[2] << 8 | (uint32_t)ctx.digest[1] << 16 |
         (uint32_t)ctx.digest[0] << 24;
}

// Both ends are included: zeros(b, 2, 8) tests seven bytes.
static int zeros(const uint8_t *b, int32_t from, int32_t to) {
  for (int32_t i = from; i <= to; i++)
    if (b[i])
      return 0;
  return 1;
}

static int text_is(const uint8_t *b, int32_t n, const char *text) {
  return n == (int32_t)strlen(text) && memcmp(b, text, (size_t)n) == 0;
}

static int text_starts(const uint8_t *b, int32_t n, const char *text) {
  int32_t k = (int32_t)strlen(text);
  // The length test comes first, so memcmp never reads past a short payload.
  return n >= k && memcmp(b, text, (size_t)k) == 0;
}

// The reliable message of a client packet: kind m[0], payload m[1..len).
static const char *check_message(const uint8_t *m, int32_t len, const wire_peer *p) {
  const uint8_t *pay = m + 1;
  int32_t n = len - 1;
  switch (m[0]) {
  case 3:
    return n >= 1 && n <= 464 ? nullptr : "descriptor length";
  case 19:
    return n >= 1 ? nullptr : "empty chat";
  case 20:
    return text_is(pay, n, "Hello server, I'm still here!") ? nullptr : "keep-alive text";
  case 21:
    if (n != 12)
      return "checkpoint length";
    return wire_get32(pay, 0) == p->race_id ? nullptr : "checkpoint race id";
  case 24:
    if (text_is(pay, n, "sendfile") || text_starts(pay, n, "sendpart -") || text_starts(pay, n, "version 0 43 "))
      return nullptr;
    // The prefix is 9 characters long, so n > 9 demands at least one character of name.
    if (text_starts(pay, n, "namefile ") && n > 9)
      return nullptr;
    return "unknown text command";
  case 27:
    // After the 4-byte race id come 17 bytes plus any number of whole 4-byte groups, up to 269: n
    // = 21 or 25 passes, 23 does not.
    if (n < 4 + 17 || (n - 4 - 17) % 4 || n > 4 + 269)
      return "erosion length";
    if (wire_get32(pay, 0) != p->race_id)
      return "erosion race id";
    return pay[4] == 1 ? nullptr : "erosion type";
  case 30: {
    if (n > 255)
      return "version report length";
    const char *head = "version 0 43 ";
    int32_t k = (int32_t)strlen(head);
    if (n < k)
      return "version report length";
    for (int32_t i = 0; i < k; i++)
      if ((uint8_t)(pay[i] + 128) != (uint8_t)head[i])
        return "version report offset";
    return nullptr;
  }
  case 31:
    return text_is(pay, n, "Roger that!  Still alive!") ? nullptr : "keep-alive answer";
  case 32: {
    char number[16];
    // For race id 7 the payload must start with "7 ". k counts the blank too, which leaves up to
    // 128 bytes after it.
    int k = snprintf(number, sizeof number, "%d ", (int)p->race_id);
    return text_starts(pay, n, number) && n - k <= 128 ? nullptr : "script message";
  }
  default:
    return "unknown reliable kind";
  }
}

// Reads up to offset 8, and check_race up to offset 12, so callers must have tested the size
// already.
static const char *check_ids(const uint8_t *b, const wire_peer *p) {
  if (!p->welcomed)
    return "no welcome sent";
  if (wire_get32(b, 1) != p->slot)
    return "slot";
  if (wire_get32(b, 5) != p->client_id)
    return "client id";
  return nullptr;
}

static const char *check_race(const uint8_t *b, const wire_peer *p) {
  const char *why = check_ids(b, p);
  if (why)
    return why;
  return wire_get32(b, 9) == p->race_id ? nullptr : "race id";
}

const char *wire_check_client(const uint8_t *b, int32_t n, wire_peer *p) {
  if (n < 1)
    return "empty";
  if (n > WIRE_MAX_DATAGRAM)
    return "too long";
  const char *why = nullptr;
  switch (b[0]) {
  case 0: {
    if (n != 21)
      return "size";
    if (b[1] != (p->password ? 1 : 0))
      return "password flag";
    if (!zeros(b, 2, 8) || !zeros(b, 17, 20))
      return "reserved";
    if (wire_get32(b, 9) != WIRE_PROTOCOL)
      return "protocol";
    uint32_t stamp = wire_get32(b, 13);
    // A repeated connect is accepted as long as it carries the first stamp again.
    if (p->have_stamp && stamp != p->stamp)
      return "stamp changed";
    // Stored only after every test has passed, so a refused connect leaves the peer unchanged.
    p->have_stamp = 1;
    p->stamp = stamp;
    return nullptr;
  }
  case 3:
    // 41 fixed bytes and at least one byte of descriptor.
    if (n < 42 || n > 41 + 981)
      return "size";
    if ((why = check_ids(b, p)))
      return why;
    if (wire_get32(b, 9) != wire_password_proof(p->password, p->client_id))
      return "proof";
    if (!zeros(b, 13, 16) || !zeros(b, 21, 40))
      return "reserved";
    // A connect must have been accepted before, and its stamp must come back here.
    if (!p->have_stamp || wire_get32(b, 17) != p->stamp)
      return "stamp";
    if (memchr(b + 41, 0, (size_t)(n - 41)))
      return "descriptor holds a zero byte";
    return nullptr;
  case 5: case 9: case 14:
    return n == 13 ? check_race(b, p) : "size";
  case 7:
    if (n != 17)
      return "size";
    if ((why = check_race(b, p)))
      return why;
    return wire_get32(b, 13) < WIRE_NO_SLOT ? nullptr : "highest roster slot";
  case 11:
    return n == 60 ? check_race(b, p) : "size";
  case 13:
    if (n != 13)
      return "size";
    if ((why = check_ids(b, p)))
      return why;
    return wire_get32(b, 9) == 1 ? nullptr : "restart field";
  case 15:
    if (n != 9)
      return "size";
    // A client may leave before it was given a slot; it then sends slot 160 and id 0.
    if (!p->welcomed)
      return wire_get32(b, 1) == WIRE_NO_SLOT && wire_get32(b, 5) == 0 ? nullptr : "ids before a welcome";
    return check_ids(b, p);
  case 17: {
    if (n < WIRE_RELIABLE_HEAD || n > WIRE_RELIABLE_MAX)
      return "size";
    if ((why = check_ids(b, p)))
      return why;
    // Held in 64 bits so that -1, meaning none yet, stays distinct from sequence 0xFFFFFFFF.
    int64_t s = wire_get32(b, 9);
    // A resend of the last packet is as good as the next one: after 4, both 4 and 5 pass, while 3
    // and 6 are refused.
    if (s != p->last_sequence && s != p->last_sequence + 1)
      return "sequence";
    if ((why = check_message(b + 13, n - 13, p)))
      return why;
    // Advances only once the message itself is accepted, so after a refusal the same number is
    // still expected.
    p->last_sequence = s;
    return nullptr;
  }
  case 18:
    if (n != 13)
      return "size";
    if ((why = check_ids(b, p)))
      return why;
    // Older acknowledgements pass too; only numbers above the highest sent are refused.
    return (int64_t)wire_get32(b, 9) <= p->highest_sent ? nullptr : "acknowledges an unsent packet";
  default:
    return "not a client kind";
  }
}
