// Auto mode: one race on the server's own clock of 128 tics a second for
// every client that connects. Each handshake datagram of a client is
// answered with the next step (welcome, track information, one roster
// entry per acknowledgement, race start), so a lost datagram is simply
// answered again when the client repeats it. Racing clients get the
// timing and states of everyone else every 4th tic; reliable messages go
// both ways with acknowledgements and resends. No client is ever dropped;
// SIGTERM ends the race and prints the counters.
//
// Standard input: "silence SLOT SECONDS" (no states of that slot for a
// while), "reliable SLOT KIND TEXT" (one reliable message to a client,
// e.g. a text command of kind 24 such as "erode RACE RATE") and "tic"
// ("ok TIC RACE GATE_DROP": the server's tic, the race's number and its
// gate drop); each is answered by one line.
//
// Frames file (written by tests/game_run/record_frames): the line
// "torvale frames 1", the line "track NAME riders R step 4 gate_drop G
// records N checkpoints C" (the last pair may be missing: none), then N
// records of R packed 39-byte frames each, one record every 4th tic from
// tic 0 of the recorded race, then C checkpoint passes of 12 bytes (rider,
// checkpoint index, tic; 32-bit little-endian), in the order they
// happened. The bots' passes reach every racing client as checkpoint
// times when the race's clock gets there; a client that starts racing
// later gets the passes so far at once.
#include "race_server.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Slot numbers run from 0 to 159, so one fits the uint8_t of a session's roster. Tic counts are at
// 128 a second, which makes the gate delay 1280 tics.
enum {
  SLOTS = 160,
  OUT_QUEUE = 128,      // reliable packets waiting per client
  WINDOW = 8,           // of them in flight at once
  HELD_MAX = 64,        // early client packets kept per client
  UPLOAD_LIMIT = 64 << 20,
  GATE_DELAY_TICS = 10 * 128,  // from the first contact to the gate drop
};

// A reliable packet is built once and kept as finished bytes, so a resend carries the same
// sequence and content as the first send. It stays in its session's ring until it and the packets
// before it are acknowledged.
struct out_packet {
  uint32_t sequence;
  int32_t n;
  int32_t acked;
  int32_t sends;
  double next_send;
  uint8_t b[WIRE_MAX_DATAGRAM];
};

// A client's reliable packet that came before its turn, kept as the whole datagram with its
// header. reliable_in keeps these in ascending sequence order without duplicates.
struct held_packet {
  uint32_t sequence;
  int32_t n;
  uint8_t b[WIRE_RELIABLE_MAX];
};

// One slot of the race, either a bot or a client. Bots take the first options.bots slots and use
// little more than the flags and the descriptor. The struct is cleared with memset in
// reset_session, so its members must stay plain data, and upload, the one pointer it owns, must be
// freed before that.
struct session {
  int used, bot;
  sockaddr_in address;
  wire_peer view;
  char descriptor[1024];
  int32_t descriptor_length;
  int has_descriptor;
  int racing;
  int roster_frozen, roster_count;
  uint8_t roster[SLOTS];
  uint8_t frame[WIRE_FRAME_BYTES];
  int have_frame;
  uint32_t frame_tic, ping;
  // A ring: queue_head is the oldest packet, and the first WINDOW packets from there are the ones
  // that may be on their way.
  out_packet queue[OUT_QUEUE];
  int32_t queue_head, queue_count;
  uint32_t next_sequence;
  int queue_full_reported;
  // The sequence of the next client packet to deliver; everything below it has been handled.
  uint32_t expected;
  held_packet held[HELD_MAX];
  int32_t held_count;
  // The server tic from which other clients get this slot's states again; zero, as after a reset,
  // means it is not silenced.
  uint32_t silenced_until;
  int uploading;
  uint8_t *upload;
  size_t upload_length, upload_capacity;
  uint32_t chat_count;
};

// The position in this array is the slot number, so functions given a session pointer get the slot
// as s - sessions. They must be passed an element of the array, not a copy.
session sessions[SLOTS];
// Traffic by slot over the whole run (a slot's later clients add to it):
// sent as the server made it, received as it passed the faults.
struct slot_traffic {
  uint64_t sent, sent_bytes, received, received_bytes;
} traffic[SLOTS];
// The race clock. tic() moves it by one, and auto_run moves it further after a long stall.
uint32_t server_tic;
uint32_t race_id;
// Zero until begin_race sets it, so tics worked out from it mean nothing before race_begun is set.
uint32_t gate_drop_tic;
int race_begun;

// Bots.
uint8_t *bot_frames;
// bot_riders is the number of riders in the file, which may be more than options.bots; it is the
// stride of bot_frames.
int32_t bot_riders, bot_records, bot_gate_drop;
struct bot_pass {
  uint32_t rider, index;
  int32_t tic;  // of the recorded race
};
// Passes in ascending tic order. The first bot_passes_sent of them have been handed to the clients
// then racing, and tic() moves that mark on.
bot_pass *bot_passes;
int32_t bot_pass_count, bot_passes_sent;

// Reads the whole recording into memory and returns 1, or prints the reason and returns 0. The
// header must agree with the options on the track and hold at least as many riders as there are
// bots.
int load_frames(const char *path) {
  FILE *f = fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "race_server: can't open the frames file '%s'\n", path);
    return 0;
  }
  char line[512], track[256];
  int riders = 0, step = 0, gate = 0, records = 0, passes = 0;
  int fields = 0;
  if (fgets(line, sizeof line, f) && !strcmp(line, "torvale frames 1\n") && fgets(line, sizeof line, f))
    fields = sscanf(line, "track %255s riders %d step %d gate_drop %d records %d checkpoints %d", track, &riders,
                    &step, &gate, &records, &passes);
  // Five fields are enough because the checkpoints pair is optional and passes then stays 0. At
  // most 159 riders leaves one of the 160 slots for a client. The size is multiplied as long long,
  // so large counts can't overflow before the 256 MiB limit is checked.
  if (fields < 5 || riders < 1 || riders > 159 || step != 4 || records < 1 || gate < 0 || passes < 0 ||
      passes > 1 << 20 || (long long)records * riders * WIRE_FRAME_BYTES > (256ll << 20)) {
    fprintf(stderr, "race_server: '%s' is not a frames file\n", path);
    fclose(f);
    return 0;
  }
  if (strcmp(track, options.track)) {
    fprintf(stderr, "race_server: the frames file is of track '%s', not '%s'\n", track, options.track);
    fclose(f);
    return 0;
  }
  if (riders < options.bots) {
    fprintf(stderr, "race_server: the frames file holds %d riders, not %d\n", riders, options.bots);
    fclose(f);
    return 0;
  }
  size_t bytes = (size_t)records * (size_t)riders * WIRE_FRAME_BYTES;
  bot_frames = (uint8_t *)malloc(bytes);
  size_t got = bot_frames ? fread(bot_frames, 1, bytes, f) : 0;
  size_t pass_bytes = (size_t)passes * 12;
  // The extra byte keeps the request above zero when there are no passes, as malloc(0) may return
  // null and would look like a failure.
  uint8_t *raw = (uint8_t *)malloc(pass_bytes + 1);
  size_t got_passes = raw ? fread(raw, 1, pass_bytes, f) : 0;
  // The data must end exactly here: another byte means that the header's counts don't fit the
  // file.
  int extra = fgetc(f);
  fclose(f);
  if (got != bytes || got_passes != pass_bytes || extra != EOF) {
    fprintf(stderr, "race_server: the frames file '%s' is cut short or too long\n", path);
    free(raw);
    return 0;
  }
  bot_passes = (bot_pass *)malloc(sizeof(bot_pass) * (size_t)(passes + 1));
  for (int i = 0; bot_passes && i < passes; i++) {
    // Each pass is read into the first free place and counted only if it is kept, so the next one
    // overwrites a rejected pass. A pass with a tic below the last kept one is dropped too,
    // because tic() stops at the first pass not yet due and relies on the order.
    bot_pass *p = &bot_passes[bot_pass_count];
    p->rider = wire_get32(raw, 12 * i);
    p->index = wire_get32(raw, 12 * i + 4);
    p->tic = (int32_t)wire_get32(raw, 12 * i + 8);
    // Passes of riders not replayed, or out of any race's range, go.
    if (p->rider < (uint32_t)options.bots && p->index < (1u << 20) && p->tic >= 0 &&
        (!bot_pass_count || p->tic >= bot_passes[bot_pass_count - 1].tic))
      bot_pass_count++;
  }
  free(raw);
  bot_riders = riders;
  bot_records = records;
  bot_gate_drop = gate;
  return 1;
}

// The recorded frame of a bot for the present server tic, found by lining up the two gate drops.
// With a recorded drop at tic 640, ten tics after the server's drop gives (10 + 640) / 4 = record
// 162. The pointer is into bot_frames and must not be freed.
const uint8_t *bot_frame(int bot) {
  int64_t since_drop = (int64_t)server_tic - (int64_t)gate_drop_tic;
  int64_t record = (since_drop + bot_gate_drop) / 4;
  // If the server's wait before the drop is longer than the recorded one, the bots stand in the
  // first record until the recording catches up; after its end they stay in the last.
  if (record < 0)
    record = 0;
  if (record >= bot_records)
    record = bot_records - 1;
  return bot_frames + ((size_t)record * (size_t)bot_riders + (size_t)bot) * WIRE_FRAME_BYTES;
}

void send_to(session *s, const wire_datagram *d) {
  slot_traffic *t = &traffic[s - sessions];
  t->sent++;
  t->sent_bytes += (uint64_t)d->n;
  link_send(LINK_MAIN, d->b, d->n, &s->address, race_id);
}

// The rider name: the descriptor's third line.
void rider_name(const session *s, char *out, size_t size) {
  // The descriptor is not treated as a terminated string, so the end comes from its length.
  // "yz250f(2017)||||\n1\nBot 1" gives "Bot 1"; with fewer than three lines p reaches the end and
  // the name becomes "Rider" and the slot number.
  const char *p = s->descriptor, *end = s->descriptor + s->descriptor_length;
  for (int lines = 0; lines < 2 && p < end; p++)
    if (*p == '\n')
      lines++;
  size_t n = 0;
  while (p < end && *p != '\n' && n + 1 < size)
    out[n++] = *p++;
  out[n] = 0;
  if (!n)
    snprintf(out, size, "Rider %d", (int)(s - sessions));
}

// ---- reliable channel ---------------------------------------------------

void queue_reliable(session *s, uint32_t kind, const void *payload, size_t length) {
  // A message dropped here has not used up a sequence number, so the client sees no gap that it
  // would wait for. The report is made once per session, since the flag is cleared only by a
  // reset.
  if (s->queue_count == OUT_QUEUE) {
    if (!s->queue_full_reported)
      fprintf(stderr, "race_server: slot %d: reliable queue full, messages dropped\n", (int)(s - sessions));
    s->queue_full_reported = 1;
    return;
  }
  out_packet *p = &s->queue[(s->queue_head + s->queue_count++) % OUT_QUEUE];
  wire_datagram d;
  wire_build_reliable(&d, s->next_sequence, kind, payload, length);
  p->sequence = s->next_sequence++;
  p->n = d.n;
  memcpy(p->b, d.b, (size_t)d.n);
  p->acked = 0;
  p->sends = 0;
  // Zero is in the past, so the packet is due as soon as it comes within the window.
  p->next_send = 0;
  if ((int64_t)p->sequence > s->view.highest_sent)
    s->view.highest_sent = p->sequence;
}

void queue_text(session *s, uint32_t kind, const char *text) { queue_reliable(s, kind, text, strlen(text)); }

// Sends the unacknowledged packets of the window that are due, and again every half second until
// take_ack marks them. There is no limit on the number of resends.
void send_reliable_due(session *s) {
  double now = link_now();
  for (int32_t i = 0; i < s->queue_count && i < WINDOW; i++) {
    out_packet *p = &s->queue[(s->queue_head + i) % OUT_QUEUE];
    if (p->acked || now < p->next_send)
      continue;
    if (p->sends)
      link_count_resend();
    p->sends++;
    p->next_send = now + 0.5;
    slot_traffic *t = &traffic[s - sessions];
    t->sent++;
    t->sent_bytes += (uint64_t)p->n;
    link_send(LINK_MAIN, p->b, p->n, &s->address, race_id);
  }
}

// Acknowledgements may come in any order, but packets leave the ring from the head only. With 5 to
// 12 in flight, an ack of 6 just marks it; the ack of 5 then removes both and lets 13 and 14 into
// the window.
void take_ack(session *s, uint32_t sequence) {
  for (int32_t i = 0; i < s->queue_count && i < WINDOW; i++) {
    out_packet *p = &s->queue[(s->queue_head + i) % OUT_QUEUE];
    // A packet that has not been sent yet can't be acknowledged, whatever number the client names.
    if (p->sequence == sequence && p->sends)
      p->acked = 1;
  }
  while (s->queue_count && s->queue[s->queue_head].acked) {
    s->queue_head = (s->queue_head + 1) % OUT_QUEUE;
    s->queue_count--;
  }
}

// Queues a message for the clients that are racing; bots and clients still in the handshake are
// passed over. from may be null when include_sender is set, as send_passes does.
void relay(session *from, int include_sender, uint32_t kind, const void *payload, size_t length) {
  for (session &t : sessions)
    if (t.used && !t.bot && t.racing && (include_sender || &t != from))
      queue_reliable(&t, kind, payload, length);
}

// Writes the collected upload into the upload folder under the last part of the client's name,
// cutting at both kinds of slash: "demos\\a.bin" is saved as "a.bin". Names that are empty, too
// long, hold a zero byte or are "." or ".." are refused. The caller frees the buffer afterwards.
void save_upload(session *s, const uint8_t *name, int32_t length) {
  char base[256];
  int32_t start = 0;
  for (int32_t i = 0; i < length; i++)
    if (name[i] == '/' || name[i] == '\\')
      start = i + 1;
  int32_t n = length - start;
  int bad = n <= 0 || n >= (int32_t)sizeof base || memchr(name + start, 0, (size_t)n);
  if (!bad) {
    memcpy(base, name + start, (size_t)n);
    base[n] = 0;
    bad = !strcmp(base, ".") || !strcmp(base, "..");
  }
  if (bad) {
    fprintf(stderr, "race_server: upload refused: bad file name '%.*s'\n", (int)length, (const char *)name);
    return;
  }
  char path[4096], temporary[4096];
  snprintf(path, sizeof path, "%s/%s", options.upload_dir, base);
  // The data goes to a temporary name in the same folder and is renamed once complete, so a
  // half-written file is not seen under the final name.
  snprintf(temporary, sizeof temporary, "%s/.%s.part", options.upload_dir, base);
  FILE *f = fopen(temporary, "wb");
  int ok = f && fwrite(s->upload, 1, s->upload_length, f) == s->upload_length;
  // Buffered data may reach the disk only at the close, so a full disk can first show up here and
  // must count as a failed save.
  if (f && fclose(f))
    ok = 0;
  if (!ok || rename(temporary, path)) {
    fprintf(stderr, "race_server: can't save the upload '%s' (%s)\n", path, strerror(errno));
    remove(temporary);
    return;
  }
  fprintf(stderr, "race_server: upload saved '%s' (%zu bytes)\n", base, s->upload_length);
  char note[320];
  snprintf(note, sizeof note, "upload %d %s %zu", (int)(s - sessions), base, s->upload_length);
  link_log_text(note);
}

// Drops the upload buffer and returns to the state before "sendfile". It may be called with no
// upload going on, as free accepts null.
void end_upload(session *s) {
  free(s->upload);
  s->upload = nullptr;
  s->upload_length = s->upload_capacity = 0;
  s->uploading = 0;
}

// Handles a text command. An upload is "sendfile", any number of "sendpart -" with raw bytes, then
// "namefile " with the name, which saves it. The text has no terminator, so the comparisons go by
// n.
void text_command(session *s, const uint8_t *t, int32_t n) {
  auto is = [&](const char *word) { return n == (int32_t)strlen(word) && !memcmp(t, word, (size_t)n); };
  auto starts = [&](const char *word) { return n >= (int32_t)strlen(word) && !memcmp(t, word, strlen(word)); };
  if (is("sendfile")) {
    // A new "sendfile" throws away an upload left unfinished.
    end_upload(s);
    if (!options.upload_dir) {
      queue_text(s, 24, "senddenied");
      return;
    }
    s->uploading = 1;
    queue_text(s, 24, "sendready");
  } else if (starts("sendpart -")) {
    if (!s->uploading)
      return;
    // The prefix "sendpart -" is 10 characters long; the rest is file data and may hold any byte.
    size_t k = (size_t)n - 10;
    if (s->upload_length + k > UPLOAD_LIMIT) {
      fprintf(stderr, "race_server: upload of slot %d over %d bytes, denied\n", (int)(s - sessions), UPLOAD_LIMIT);
      end_upload(s);
      queue_text(s, 24, "senddenied");
      return;
    }
    if (s->upload_length + k > s->upload_capacity) {
      // Doubling keeps the number of copies low: a full 4096-byte buffer that gets 1000 more bytes
      // grows to 8192.
      size_t capacity = s->upload_capacity ? s->upload_capacity * 2 : 4096;
      while (capacity < s->upload_length + k)
        capacity *= 2;
      uint8_t *grown = (uint8_t *)realloc(s->upload, capacity);
      // When realloc fails the old block is still owned by the session, and end_upload frees it.
      if (!grown) {
        end_upload(s);
        queue_text(s, 24, "senddenied");
        return;
      }
      s->upload = grown;
      s->upload_capacity = capacity;
    }
    memcpy(s->upload + s->upload_length, t + 10, k);
    s->upload_length += k;
  } else if (starts("namefile ")) {
    if (s->uploading)
      save_upload(s, t + 9, n - 9);
    end_upload(s);
  } else if (starts("version ")) {
    fprintf(stderr, "race_server: slot %d version: %.*s\n", (int)(s - sessions), (int)n, (const char *)t);
  }
}

// One client message, in order.
void deliver(session *s, const uint8_t *m, int32_t n) {
  link_count_delivery();
  uint32_t kind = m[0];
  const uint8_t *pay = m + 1;
  int32_t length = n - 1;
  int slot = (int)(s - sessions);
  char note[1200];
  int k = snprintf(note, sizeof note, "deliver %d %u", slot, kind);
  // The hex dump stops when the note is full, so a long message is shortened in the log but still
  // handled whole below.
  for (int32_t i = 0; i < length && k < (int)sizeof note - 3; i++)
    k += snprintf(note + k, sizeof note - (size_t)k, "%s%02x", i ? "" : " ", pay[i]);
  link_log_text(note);
  if (kind == 19) {
    fprintf(stderr, "race_server: chat %d: %.*s\n", slot, (int)length, (const char *)pay);
    char name[64], line[600];
    rider_name(s, name, sizeof name);
    int w = snprintf(line, sizeof line, "%s: %.*s", name, (int)length, (const char *)pay);
    // snprintf returns the length the line would have had, so a cut line is sent with its real
    // length, at most 599.
    relay(s, 1, 19, line, (size_t)(w < (int)sizeof line ? w : (int)sizeof line - 1));
  } else if (kind == 21 && length == 12 && wire_get32(pay, 0) == race_id) {
    // The client's 12 bytes (race, index, tic) are rebuilt in the layout send_passes uses: race, a
    // count of 1, then rider, index and tic. The rider is the sender's slot and is not read from
    // the message.
    wire_datagram d;
    d.n = 0;
    wire_put32(&d, race_id);
    wire_put32(&d, 1);
    wire_put32(&d, (uint32_t)slot);
    wire_put32(&d, wire_get32(pay, 4));
    wire_put32(&d, wire_get32(pay, 8));
    relay(s, 0, 21, d.b, (size_t)d.n);
  } else if (kind == 24) {
    text_command(s, pay, length);
  } else if (kind == 27 && length >= 4 && wire_get32(pay, 0) == race_id) {
    // Erosion comes back to every client, the sender too: all of them
    // dig their ground from the same messages.
    relay(s, 1, 27, pay, (size_t)length);
  } else if (kind == 32) {
    relay(s, 0, 32, pay, (size_t)length);
  } else if (kind == 3 && length < (int32_t)sizeof s->descriptor) {
    // Replaces the descriptor taken at the handshake. Roster entries read it when they are sent,
    // so clients that join later get the new one.
    memcpy(s->descriptor, pay, (size_t)length);
    s->descriptor_length = length;
  } else if (kind == 30) {
    fprintf(stderr, "race_server: slot %d sent its version report (offset form, %d bytes)\n", slot, (int)length);
  }
}

// Puts the client's reliable packets in order before deliver sees them. If 5 is expected and 7
// comes, 7 is acknowledged and held; 5 is then delivered; when 6 comes, 6 and the held 7 are
// delivered together.
void reliable_in(session *s, const uint8_t *b, int32_t n) {
  uint32_t sequence = wire_get32(b, 9);
  wire_datagram a;
  wire_build_ack(&a, sequence);
  int32_t ahead = (int32_t)(sequence - s->expected);
  // An in-order packet is acknowledged once handled, so its effect (a
  // saved upload, say) is there when the client hears the answer; an early
  // one only once it is kept, so that one we cannot keep is sent again.
  if (ahead < 0) {
    // The client repeats a packet when our acknowledgement was lost, so it must be answered again
    // though it is not delivered twice.
    send_to(s, &a);
    link_count_duplicate();
    return;
  }
  if (ahead > 0) {
    int32_t at = 0;
    while (at < s->held_count && s->held[at].sequence < sequence)
      at++;
    if (at < s->held_count && s->held[at].sequence == sequence) {
      send_to(s, &a);
      link_count_duplicate();
      return;
    }
    // No acknowledgement goes out here, so the client still has the packet and will offer it
    // again.
    if (ahead >= 1024 || s->held_count == HELD_MAX)
      return;
    send_to(s, &a);
    memmove(&s->held[at + 1], &s->held[at], sizeof s->held[0] * (size_t)(s->held_count - at));
    s->held[at].sequence = sequence;
    s->held[at].n = n;
    memcpy(s->held[at].b, b, (size_t)n);
    s->held_count++;
    return;
  }
  s->expected++;
  deliver(s, b + 13, n - 13);
  // The new packet may have filled the gap before held ones; they follow until the next gap.
  while (s->held_count && s->held[0].sequence == s->expected) {
    s->expected++;
    deliver(s, s->held[0].b + 13, s->held[0].n - 13);
    s->held_count--;
    memmove(&s->held[0], &s->held[1], sizeof s->held[0] * (size_t)s->held_count);
  }
  send_to(s, &a);
}

// ---- handshake ------------------------------------------------------------

void send_track(session *s) {
  // The time limit goes out in tics: 8 minutes are 8 * 60 * 128 = 61440.
  wire_datagram d;
  wire_build_track(&d, race_id, (uint32_t)options.minutes * 60 * 128, (uint32_t)options.laps, gate_drop_tic,
                   options.digest, options.track, strlen(options.track));
  send_to(s, &d);
}

// Sends the first roster entry with a slot above after, or the race start when none is left. With
// a roster of 0, 1 and 5, an after of 1 gives slot 5 and an after of 5 gives the start. The answer
// depends only on the slot acknowledged, so a repeated request gets the same step again.
void send_roster_or_start(session *s, uint32_t after, int any) {
  for (int i = 0; i < s->roster_count; i++) {
    uint32_t slot = s->roster[i];
    // any asks for the first entry whatever its slot; without it slot 0 would be skipped, as no
    // after lies below it.
    if (!any && slot <= after)
      continue;
    wire_datagram d;
    const session *r = &sessions[slot];
    wire_build_roster(&d, race_id, slot, r->descriptor, (size_t)r->descriptor_length);
    send_to(s, &d);
    return;
  }
  wire_datagram d;
  uint32_t grid = options.watch ? (uint32_t)WIRE_NO_SLOT : (uint32_t)(s - sessions);
  wire_build_start(&d, race_id, grid, s->descriptor, (size_t)s->descriptor_length);
  send_to(s, &d);
}

// Fixes which riders this client is told about, in ascending slot order as send_roster_or_start
// needs. Clients that connect during its handshake don't change the list it is working through.
void freeze_roster(session *s) {
  if (s->roster_frozen)
    return;
  s->roster_frozen = 1;
  s->roster_count = 0;
  for (int slot = 0; slot < SLOTS; slot++) {
    const session *r = &sessions[slot];
    if (r != s && r->used && r->has_descriptor)
      s->roster[s->roster_count++] = (uint8_t)slot;
  }
}

void reset_session(session *s, const sockaddr_in *from) {
  // The buffer must go before the memset, which would otherwise lose the pointer to it.
  end_upload(s);
  int bot = s->bot;
  memset(s, 0, sizeof *s);
  s->bot = bot;
  s->used = 1;
  s->address = *from;
  wire_peer_reset(&s->view, options.password);
  uint32_t id;
  do
    id = link_random32();
  while (!id);
  s->view.client_id = id;
  s->view.slot = (uint32_t)(s - sessions);
  s->view.welcomed = 1;
  s->view.race_id = race_id;
}

// The first contact of any client sets the gate drop; those that come later join the race already
// running.
void begin_race() {
  if (race_begun)
    return;
  race_begun = 1;
  gate_drop_tic = server_tic + GATE_DELAY_TICS;
}

// Answers a contact with a welcome. The stamp tells a repeat from a new start: the same stamp from
// a known address gets the same welcome again, while a new one resets the session in its slot. An
// unknown address gets the first free slot after the bots.
void connect_in(session *s, const uint8_t *b, int32_t n, const sockaddr_in *from) {
  if (n != 21 || wire_get32(b, 9) != WIRE_PROTOCOL)
    return;
  uint32_t stamp = wire_get32(b, 13);
  if (!s || stamp != s->view.stamp) {
    if (!s) {
      for (int slot = options.bots; slot < SLOTS && !s; slot++)
        if (!sessions[slot].used)
          s = &sessions[slot];
      if (!s) {
        wire_datagram d;
        wire_build_full(&d);
        // There is no session to charge this to, so it goes past send_to and is missing from the
        // slot counters.
        link_send(LINK_MAIN, d.b, d.n, from, 0);
        return;
      }
    }
    reset_session(s, from);
    s->view.have_stamp = 1;
    s->view.stamp = stamp;
    begin_race();
    fprintf(stderr, "race_server: client in slot %d contacted\n", (int)(s - sessions));
  }
  wire_datagram d;
  wire_build_welcome(&d, s->view.slot, s->view.client_id, WIRE_SERVER_VERSION);
  send_to(s, &d);
}

void start_racing(session *s);

void take_state(session *s, const uint8_t *b) {
  // A state shows that the client is racing, so racing starts here too if the message that
  // announces it was lost.
  start_racing(s);
  uint32_t tic = wire_get32(b, 17);
  // Datagrams can overtake each other; an older or repeated state must not move the rider back.
  if (s->have_frame && tic <= s->frame_tic)
    return;
  s->have_frame = 1;
  s->frame_tic = tic;
  memcpy(s->frame, b + 21, WIRE_FRAME_BYTES);
  // The ping is in tics: a state of tic 994 that arrives at tic 1000 gives 6. A client clock ahead
  // of the server's gives 0.
  int64_t delay = (int64_t)server_tic - (int64_t)tic;
  s->ping = (uint32_t)(delay < 0 ? 0 : delay > 65535 ? 65535 : delay);
}

// Sends one client the latest state of the other riders, split over as many datagrams as needed.
// Left out are the client itself, silenced slots and clients that have not sent a state yet.
void send_states(session *s) {
  struct entry {
    uint32_t slot, ping, tic;
    const uint8_t *frame;
  } entries[SLOTS];
  int count = 0;
  for (int slot = 0; slot < SLOTS; slot++) {
    session *r = &sessions[slot];
    if (r == s || !r->used || (int32_t)(server_tic - r->silenced_until) < 0)
      continue;
    // A bot's slot is also its rider number in the recording, so its frame is worked out for the
    // present tic and is always current.
    if (r->bot)
      entries[count++] = {(uint32_t)slot, 0, server_tic, bot_frame(slot)};
    else if (r->have_frame)
      entries[count++] = {(uint32_t)slot, r->ping, r->frame_tic, r->frame};
  }
  wire_datagram d;
  // With nobody to report the client still gets the server's tic.
  if (!count) {
    wire_build_timing(&d, race_id, server_tic, s->frame_tic);
    send_to(s, &d);
    return;
  }
  for (int first = 0; first < count; first += WIRE_ENTRIES_PER_DATAGRAM) {
    int k = count - first < WIRE_ENTRIES_PER_DATAGRAM ? count - first : WIRE_ENTRIES_PER_DATAGRAM;
    wire_build_states(&d, race_id, server_tic, s->frame_tic, (uint32_t)k);
    for (int i = first; i < first + k; i++)
      wire_put_entry(&d, entries[i].slot, entries[i].ping, entries[i].tic, entries[i].frame);
    send_to(s, &d);
  }
}

// Bots have no address and are excluded. A client that left is not found either, as its slot is no
// longer used.
session *find_session(const sockaddr_in *from) {
  for (session &s : sessions)
    if (s.used && !s.bot && link_same_address(&s.address, from))
      return &s;
  return nullptr;
}

// The server tic of a recorded pass.
uint32_t pass_tic(const bot_pass *p) { return (uint32_t)((int64_t)p->tic - bot_gate_drop + (int64_t)gate_drop_tic); }

// Checkpoint times for passes [first, end) to one client, or to every
// racing client when s is null, as few messages as fit.
void send_passes(session *s, int32_t first, int32_t end) {
  // The 8 bytes are the race number and the count at the head of the message; each pass takes 12.
  enum { PER_MESSAGE = (WIRE_MAX_DATAGRAM - WIRE_SERVER_RELIABLE_HEAD - 8) / 12 };
  while (first < end) {
    int32_t k = end - first < PER_MESSAGE ? end - first : PER_MESSAGE;
    wire_datagram d;
    d.n = 0;
    wire_put32(&d, race_id);
    wire_put32(&d, (uint32_t)k);
    for (int32_t i = first; i < first + k; i++) {
      wire_put32(&d, bot_passes[i].rider);
      wire_put32(&d, bot_passes[i].index);
      wire_put32(&d, pass_tic(&bot_passes[i]));
    }
    if (s)
      queue_reliable(s, 21, d.b, (size_t)d.n);
    else
      relay(nullptr, 1, 21, d.b, (size_t)d.n);
    first += k;
  }
}

void start_racing(session *s) {
  if (s->racing)
    return;
  // The passes up to bot_passes_sent are queued here and later ones come through relay, which
  // needs racing set. tic() moves the mark straight after its relay, so a client gets no pass
  // twice.
  s->racing = 1;
  send_passes(s, 0, bot_passes_sent);
}

// One tic of the server. Passes and chat are queued before send_reliable_due runs, so they can go
// out in the same tic.
void tic() {
  server_tic++;
  int32_t due = bot_passes_sent;
  // gate_drop_tic has no meaning before the race has begun, hence the first test.
  while (race_begun && due < bot_pass_count && (int32_t)(server_tic - pass_tic(&bot_passes[due])) >= 0)
    due++;
  send_passes(nullptr, bot_passes_sent, due);
  bot_passes_sent = due;
  // At 5 lines a second this is 128 / 5 = 25 tics. Rates above 128 divide to 0 and are raised to
  // 1, which also keeps the modulo below from dividing by zero.
  uint32_t chat_every = options.chat_per_second ? (uint32_t)(128 / options.chat_per_second) : 0;
  if (chat_every < 1)
    chat_every = 1;
  for (session &s : sessions) {
    if (!s.used || s.bot)
      continue;
    if (options.chat_per_second && s.racing && server_tic % chat_every == 0) {
      char line[64];
      snprintf(line, sizeof line, "Server line %u", ++s.chat_count);
      queue_text(&s, 19, line);
    }
    if (s.racing && server_tic % 4 == 0)
      send_states(&s);
    send_reliable_due(&s);
  }
}

}  // namespace

// Entry point for a received datagram. Contacts are handled first since they may have no session
// yet; other kinds from unknown addresses are ignored. The rest are counted, checked by
// wire_check_client and then answered according to their kind.
void auto_intake(const uint8_t *b, int32_t n, const sockaddr_in *from) {
  session *s = find_session(from);
  if (b[0] == 0) {
    connect_in(s, b, n, from);
    return;
  }
  if (!s)
    return;
  traffic[s - sessions].received++;
  traffic[s - sessions].received_bytes += (uint64_t)n;
  // Setting the last sequence just below this one lets duplicates and early packets through to
  // reliable_in, which has to acknowledge or keep them itself.
  if (b[0] == 17 && n >= 13)
    s->view.last_sequence = (int64_t)wire_get32(b, 9) - 1;  // ordering is the channel's business
  const char *why = wire_check_client(b, n, &s->view);
  if (why) {
    // A failed password proof is the one rejection the client is told about; others are dropped
    // without an answer.
    if (b[0] == 3 && !strcmp(why, "proof")) {
      wire_datagram d;
      wire_build_message(&d, "Wrong password", 14);
      send_to(s, &d);
    }
    return;
  }
  switch (b[0]) {
  case 3:
    // A repeat means that the track information was lost, so it is sent again but the descriptor
    // is left alone; it may have been replaced by a reliable message since.
    if (!s->has_descriptor) {
      memcpy(s->descriptor, b + 41, (size_t)(n - 41));
      s->descriptor_length = n - 41;
      s->has_descriptor = 1;
    }
    send_track(s);
    break;
  case 5:
    freeze_roster(s);
    send_roster_or_start(s, 0, 1);
    break;
  case 7:
    freeze_roster(s);
    send_roster_or_start(s, wire_get32(b, 13), 0);
    break;
  case 9:
    start_racing(s);
    break;
  case 11:
    take_state(s, b);
    break;
  case 15: {
    wire_datagram d;
    wire_build_disconnected(&d);
    send_to(s, &d);
    fprintf(stderr, "race_server: client in slot %d left\n", (int)(s - sessions));
    end_upload(s);
    // The slot is free for a new client from here on. The rest of the session stays until
    // reset_session clears it.
    s->used = 0;
    break;
  }
  case 17:
    reliable_in(s, b, n);
    break;
  case 18:
    take_ack(s, wire_get32(b, 9));
    break;
  default:
    break;  // restart requests: one race only
  }
}

// Runs one line of standard input and prints one line in answer. The verb is compared before any
// argument is read, so a branch for another verb does not use up words. The line is changed while
// it is parsed.
void auto_command(char *line) {
  char *cursor = line;
  char *verb = text_word(&cursor);
  uint32_t slot, number;
  if (verb && !strcmp(verb, "silence") && text_number(text_word(&cursor), &slot) && slot < SLOTS &&
      text_number(text_word(&cursor), &number) && number <= 3600) {
    // At most 3600 seconds are accepted, so the product stays at or below 460800 tics. "silence 5
    // 10" hides slot 5 for 1280 tics.
    sessions[slot].silenced_until = server_tic + number * 128;
    puts("ok");
  } else if (verb && !strcmp(verb, "tic")) {
    printf("ok %u %u %u\n", server_tic, race_id, gate_drop_tic);
  } else if (verb && !strcmp(verb, "reliable") && text_number(text_word(&cursor), &slot) && slot < SLOTS &&
             sessions[slot].used && !sessions[slot].bot && text_number(text_word(&cursor), &number) &&
             number < 256) {
    // The rest of the line is the text, inner spaces included.
    while (*cursor == ' ')
      cursor++;
    char text[1024];
    int32_t n = text_unescape(cursor, text, (int32_t)sizeof text);
    queue_reliable(&sessions[slot], number, text, (size_t)n);
    puts("ok");
  } else {
    puts("error silence SLOT SECONDS | reliable SLOT KIND TEXT | tic");
  }
  // Output to a pipe is buffered, and the program at the other end waits for this answer.
  fflush(stdout);
}

// Must run before auto_run: it loads the recording and fills the first slots with bots, whose slot
// numbers then match the recorded riders. Without bots no frames file is needed. Returns 0 when it
// can't be loaded.
int auto_prepare() {
  if (options.bots && !load_frames(options.frames))
    return 0;
  for (int i = 0; i < options.bots; i++) {
    session *b = &sessions[i];
    b->used = b->bot = b->has_descriptor = 1;
    b->descriptor_length = snprintf(b->descriptor, sizeof b->descriptor, "yz250f(2017)||||\n%d\nBot %d", i + 1, i + 1);
  }
  return 1;
}

// The main loop: runs the tics that are due, then sleeps until the next tic, a delayed datagram or
// some input. One thread does all of it, so the session code needs no locks.
int auto_run() {
  do
    race_id = link_random32() & 0x7fffffff;
  while (!race_id);
  double zero = link_now();
  uint64_t done = 0;
  char input[4096];
  size_t used = 0;
  int input_open = 1;
  while (!stop_requested) {
    double now = link_now();
    uint64_t due = (uint64_t)((now - zero) * 128);
    // With 1000 tics done and 1200 due, the clock jumps by 199 and the loop below runs one tic, so
    // server_tic still advances by 200.
    if (due > done + 128) {
      // A stall of over a second: the clock keeps real time, the missed
      // tics' work is not made up in a burst.
      server_tic += (uint32_t)(due - done - 1);
      done = due - 1;
    }
    while (done < due) {
      done++;
      tic();
    }
    // Tic times are counted from zero rather than from the last tic, so small delays don't add up.
    double wait = zero + (double)(done + 1) / 128 - link_now();
    double release = link_next_due();
    if (release < wait)
      wait = release;
    if (wait < 0)
      wait = 0;
    timespec t = {(time_t)wait, (long)((wait - (double)(time_t)wait) * 1e9)};
    // poll ignores an entry with descriptor -1; a closed standard input would otherwise be ready
    // at once each time and keep the loop spinning.
    pollfd p[2] = {{link_main_socket(), POLLIN, 0}, {input_open ? 0 : -1, POLLIN, 0}};
    if (ppoll(p, 2, &t, nullptr) > 0) {
      if (p[0].revents & POLLIN)
        link_receive_all();
      if (p[1].revents & (POLLIN | POLLHUP)) {
        ssize_t n = read(0, input + used, sizeof input - 1 - used);
        if (n <= 0)
          input_open = 0;
        else
          used += (size_t)n;
        // A read may bring several lines or part of one; complete lines are run and the rest is
        // moved to the front to wait for more.
        for (char *end; (end = (char *)memchr(input, '\n', used));) {
          *end = 0;
          auto_command(input);
          size_t taken = (size_t)(end + 1 - input);
          memmove(input, end + 1, used - taken);
          used -= taken;
        }
        // A full buffer without a line end is thrown away. Otherwise the next read would ask for 0
        // bytes, and its result of 0 would be taken for the end of input.
        if (used == sizeof input - 1)
          used = 0;
      }
    }
    link_release();
  }
  link_print_counters(stdout);
  for (int slot = 0; slot < SLOTS; slot++) {
    const slot_traffic *t = &traffic[slot];
    if (t->sent || t->received)
      printf("slot %d: sent %llu datagrams, %llu bytes; received %llu datagrams, %llu bytes\n", slot,
             (unsigned long long)t->sent, (unsigned long long)t->sent_bytes, (unsigned long long)t->received,
             (unsigned long long)t->received_bytes);
  }
  fflush(stdout);
  // Clients still connected at the end may have an upload under way.
  for (session &s : sessions)
    end_upload(&s);
  free(bot_frames);
  free(bot_passes);
  return 0;
}
