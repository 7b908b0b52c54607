// The reliable channel. Outgoing packets carry the client's slot and id,
// which the server gives only with its welcome, so the head waits for them
// and its bytes 1..8 are written afresh at every (re)send: a packet queued
// before the welcome would otherwise carry slot 160 and never be
// acknowledged, stalling the one-in-flight channel for good.
#include "net/net_reliable.h"

#include "bike/bike_laps.h"
#include "core/console.h"
#include "core/mem.h"
#include "game/demo_record.h"
#include "game/race_results.h"
#include "game/script_host.h"
#include "net/net_client.h"
#include "net/net_commands.h"
#include "state/game_state.h"
#include "terrain/erode_queue.h"

#include <cctype>
#include <cstdio>
#include <cstring>

reliable_packet *outgoing_queue;
held_packet *held_packets;

// ---------------------------------------------------------------- outgoing

reliable_packet *net_reliable_new() {
  reliable_packet *p = (reliable_packet *)mem_alloc_or_die(sizeof(reliable_packet));
  memset(p, 0, sizeof *p);
  p->sequence = next_sequence++;
  p->length = net_pack_reliable(p->buffer, (uint32_t)own_slot, client_id, p->sequence, 0, nullptr, 0) - 1;
  reliable_packet **tail = &outgoing_queue;
  while (*tail)
    tail = &(*tail)->next;
  *tail = p;
  return p;
}

// The message's kind byte and payload, cut to the room left in p.
static void append_message(reliable_packet *p, int kind, const void *data, int32_t length) {
  p->buffer[p->length++] = (uint8_t)kind;
  int32_t room = NET_RELIABLE_MAX - p->length;
  if (length > room)
    length = room;
  if (length > 0) {
    memcpy(p->buffer + p->length, data, (size_t)length);
    p->length += length;
  }
}

void net_queue_message(int kind, const void *data, int32_t length) {
  if (server_socket < 0) {
    console_print("Not connected to server");
    return;
  }
  append_message(net_reliable_new(), kind, data, length);
}

void net_queue_erode(const uint8_t *message, int32_t length) {
  if (server_socket < 0) {
    erode_receive(message, length);
    return;
  }
  uint8_t payload[NET_RELIABLE_PAYLOAD_MAX];
  int32_t n = net_pack_erode(payload, race_id, message, length);
  append_message(net_reliable_new(), NET_MSG_ERODE, payload, n);
}

int32_t net_outgoing_count() {
  int32_t n = 0;
  for (reliable_packet *p = outgoing_queue; p; p = p->next)
    n++;
  return n;
}

int32_t net_held_count() {
  int32_t n = 0;
  for (held_packet *h = held_packets; h; h = h->next)
    n++;
  return n;
}

void net_reliable_send_due() {
  reliable_packet *p = outgoing_queue;
  if (!p || own_slot == NET_NO_SLOT || !(game_clock > p->send_time))
    return;
  p->send_time = game_clock + 0.5;
  net_put_u32(p->buffer + 1, (uint32_t)own_slot);
  net_put_u32(p->buffer + 5, client_id);
  // A failed send keeps the packet at the head for the next try.
  net_send_to_server(p->buffer, p->length);
}

void net_reliable_acknowledged(const uint8_t *data, int32_t length) {
  uint32_t s;
  if (!net_read_ack(data, length, &s) || !outgoing_queue || outgoing_queue->sequence != s)
    return;
  reliable_packet *p = outgoing_queue;
  outgoing_queue = p->next;
  mem_free(p);
}

void net_reliable_free_all() {
  while (outgoing_queue) {
    reliable_packet *p = outgoing_queue;
    outgoing_queue = p->next;
    mem_free(p);
  }
  while (held_packets) {
    held_packet *h = held_packets;
    held_packets = h->next;
    mem_free(h);
  }
}

// ---------------------------------------------------------------- incoming

static void send_ack(uint32_t s) {
  uint8_t d[NET_RELIABLE_HEADER];
  net_send_to_server(d, net_pack_ack(d, (uint32_t)own_slot, client_id, s));
}

static void hold(uint32_t s, const uint8_t *data, int32_t length) {
  held_packet **at = &held_packets;
  while (*at && (*at)->sequence < s)
    at = &(*at)->next;
  if (*at && (*at)->sequence == s)
    return;  // held already: this copy is dropped
  held_packet *h = (held_packet *)mem_alloc_or_die(sizeof(held_packet));
  h->sequence = s;
  h->length = length;
  memcpy(h->data, data, (size_t)length);
  h->next = *at;
  *at = h;
}

void net_reliable_receive(const uint8_t *data, int32_t length) {
  net_reliable_in in;
  if (!net_read_reliable(data, length, &in))
    return;
  uint32_t s = in.sequence;
  uint32_t ahead = s - expected_sequence;
  if (s >= expected_sequence && ahead >= NET_HELD_WINDOW)
    return;  // too far ahead to keep: not acknowledged, so it comes again
  send_ack(s);
  if (s < expected_sequence)
    return;  // a repeat of a delivered packet
  if (s > expected_sequence) {
    hold(s, data, length);
    return;
  }
  expected_sequence++;
  net_handle_reliable(data, length);
  // A handler may have ended the connection; the reset freed the list then.
  while (held_packets && held_packets->sequence <= expected_sequence && server_socket >= 0) {
    held_packet *h = held_packets;
    held_packets = h->next;
    if (h->sequence == expected_sequence) {
      expected_sequence++;
      net_handle_reliable(h->data, h->length);
    }
    mem_free(h);
  }
}

// ---------------------------------------------------------------- handlers

void net_demo_record(int32_t type, const void *payload, uint32_t length) {
  if (net_demo_record_hook)
    net_demo_record_hook(type, payload, length);
  else
    demo_write_record(type, payload, length);
}

// The text of a message: payload bytes up to the end of the packet.
static void payload_text(const uint8_t *packet, int32_t length, char *out, int32_t size) {
  net_read_text(packet, length, 6, out, size);
}

static void on_checkpoint_times(const uint8_t *payload, int32_t n) {
  uint32_t race, count;
  if (!net_read_checkpoint_times(payload, n, &race, &count) || race != race_id)
    return;
  int64_t limit = race_log_limit();
  for (uint32_t k = 0; k < count; k++) {
    int32_t slot, index, tic;
    if (!net_checkpoint_entry(payload, n, k, &slot, &index, &tic))
      break;
    if (slot < 0 || slot >= MAX_SLOTS || slot == own_slot || index < 0 || index >= limit)
      continue;
    bike_record *bike = game_state.bikes[slot];
    if (!bike)
      continue;
    race_section_log(bike, index, tic);
    race_set_checkpoints_passed(bike, index + 1);
  }
  if (!results_final)
    results_update();
}

static void on_erode(const uint8_t *packet, int32_t length) {
  // Only what is applied is recorded, so a replay digs what the race dug.
  if (length < 10 || net_get_u32(packet + 6) != race_id)
    return;
  if (erode_receive(packet + 10, length - 10) > 0)
    net_demo_record(DEMO_ERODE_DATA, packet + 10, (uint32_t)(length - 10));
}

static void on_script_message(const char *text) {
  int number;
  if (sscanf(text, "%d", &number) != 1 || (uint32_t)number != race_id)
    return;
  const char *p = text;
  while (*p && !isspace((unsigned char)*p))
    p++;
  if (*p != ' ')
    return;
  p++;
  script_message(p);
  net_demo_record(DEMO_SCRIPT_MESSAGE, p, (uint32_t)strlen(p));
}

void net_handle_reliable(const uint8_t *packet, int32_t length) {
  if (length < 6)
    return;
  static char text[NET_MAX_DATAGRAM + 1];
  switch (packet[5]) {
    case NET_MSG_CHAT:
      payload_text(packet, length, text, sizeof text);
      console_print(text);
      net_demo_record(DEMO_TEXT, text, (uint32_t)strlen(text));
      break;
    case NET_MSG_KEEP_ALIVE:
      net_queue_message(NET_MSG_ALIVE_REPLY, net_alive_reply_text, (int32_t)strlen(net_alive_reply_text));
      break;
    case NET_MSG_CHECKPOINTS:
      on_checkpoint_times(packet + 6, length - 6);
      break;
    case NET_MSG_COMMAND:
      payload_text(packet, length, text, sizeof text);
      net_server_command(text);
      break;
    case NET_MSG_ERODE:
      on_erode(packet, length);
      break;
    case NET_MSG_VERSION_OFFSET:
      version_request = 2;
      break;
    case NET_MSG_SCRIPT:
      payload_text(packet, length, text, sizeof text);
      on_script_message(text);
      break;
    default:
      break;
  }
}
