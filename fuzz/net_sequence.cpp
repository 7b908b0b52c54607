// Server datagrams one per tic through the per-datagram entry: reliable
// packets reordered, repeated and far ahead, new races, welcomes, redirects
// and raw datagrams. Input: two bytes a tic, the kind of step and its
// argument (a raw datagram takes that many following bytes). Each reliable
// packet carries chat whose text is its sequence number, so the demo
// records show what was delivered. Delivery follows sequence order with no
// gap or repeat; every packet inside the window (1024 past the expected
// one, or any already delivered) is acknowledged exactly once per arrival
// and one further ahead not at all; the held list stays within its window;
// redirects taken in a row stop after 5. A client left with no server is
// sent back to the first (the player joining again).
#include "core/console_globals.h"
#include "fuzz/fuzz_require.h"
#include "game/demo_record.h"
#include "net/net_client.h"
#include "net/net_protocol.h"
#include "net/net_reliable.h"
#include "state/game_state.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

static const char host[] = "127.0.0.1:19800";
static std::vector<uint32_t> acks;
static std::vector<uint32_t> delivered;
static int pipe_write_end = -1;

static int sent(const uint8_t *data, int32_t length) {
  if (length == NET_RELIABLE_HEADER && data[0] == NET_ACK)
    acks.push_back(net_get_u32(data + 9));
  return length;
}
static void recorded(int32_t type, const void *payload, uint32_t length) {
  if (type != DEMO_TEXT)
    return;
  std::string text((const char *)payload, length);
  delivered.push_back((uint32_t)strtoul(text.c_str(), nullptr, 10));
}
static uint32_t fixed_stamp() { return 1000; }
static int32_t fixed_random() { return 0; }

// A pipe stands for the socket (the held list is delivered only while one
// is open; every send goes to the hook).
static void open_socket() {
  if (server_socket >= 0)
    return;
  if (pipe_write_end >= 0)
    close(pipe_write_end);
  int ends[2];
  if (pipe(ends) != 0)
    abort();
  server_socket = ends[0];
  pipe_write_end = ends[1];
}

static void contact() {
  net_reset();
  net_resolve(&server_address, host, NET_DEFAULT_PORT);
  connect_host = host;
  connect_stamp = fixed_stamp();
  open_socket();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  net_send_hook = sent;
  net_demo_record_hook = recorded;
  net_stamp_clock_hook = fixed_stamp;
  net_random_hook = fixed_random;
  contact();
  connection_state = NET_STATE_RACING;
  own_slot = 3;
  client_id = 1;
  race_id = 7;
  delivered.clear();
  uint32_t next_delivery = expected_sequence;
  int32_t redirects_taken = 0;
  game_clock = 0;
  for (size_t at = 0; at + 2 <= size; at += 2) {
    const uint8_t op = data[at], arg = data[at + 1];
    game_clock += 1.0 / 128;
    open_socket();
    uint8_t d[NET_MAX_DATAGRAM];
    int32_t n = 0;
    uint32_t sequence = 0;
    int reliable = 0;
    switch (op % 7) {
      case 0:  // ahead by arg (0: the expected one)
      case 1:  // a repeat of a delivered one, or the expected one
      case 2: {  // far ahead
        const uint32_t e = expected_sequence;
        sequence = op % 7 == 0 ? e + arg : op % 7 == 1 ? (e > arg ? e - 1 - arg : e) : e + 1000 + 16u * arg;
        d[0] = NET_RELIABLE;
        net_put_u32(d + 1, sequence);
        d[5] = NET_MSG_CHAT;
        n = 6 + snprintf((char *)d + 6, sizeof d - 6, "%u", sequence);
        reliable = 1;
        break;
      }
      case 3:  // a new race
        d[0] = NET_NEW_RACE;
        net_put_u32(d + 1, race_id + arg);
        n = 5;
        break;
      case 4:  // a welcome of this server
        d[0] = NET_WELCOME;
        net_put_u32(d + 1, 3);
        net_put_u32(d + 5, 1);
        net_put_u32(d + 9, arg & 1 ? (uint32_t)NET_SERVER_VERSION : arg);
        n = 13;
        break;
      case 5:  // a redirect to another host
        d[0] = NET_REDIRECT;
        net_put_u32(d + 1, arg & 1 ? connect_stamp : arg);
        n = 5 + snprintf((char *)d + 5, sizeof d - 5, "127.0.0.%u:19800", 2 + arg % 5);
        break;
      default: {  // raw bytes
        n = arg;
        if ((size_t)n > size - at - 2)
          n = (int32_t)(size - at - 2);
        memcpy(d, data + at + 2, (size_t)n);
        at += (size_t)n;
        // Reliable packets come from the steps above, whose texts say
        // their numbers.
        if (n >= 1 && d[0] == NET_RELIABLE)
          d[0] = NET_ACK;
        break;
      }
    }
    const uint32_t expected_before = expected_sequence;
    const int32_t state_before = connection_state;
    acks.clear();
    net_receive_datagram(d, n, &server_address);

    if (reliable) {
      const int inside = sequence < expected_before || sequence - expected_before < NET_HELD_WINDOW;
      int32_t count = 0;
      for (uint32_t a : acks)
        count += a == sequence;
      fuzz_require(count == (inside ? 1 : 0));
    }
    if (expected_sequence < expected_before) {  // the connection was reset
      fuzz_require(delivered.empty());
      next_delivery = expected_sequence;
    }
    for (uint32_t v : delivered)
      fuzz_require(v == next_delivery++);
    delivered.clear();
    fuzz_require(next_delivery == expected_sequence);
    uint32_t previous = expected_sequence;
    int32_t held = 0;
    for (held_packet *h = held_packets; h; h = h->next, held++) {
      fuzz_require(h->sequence > expected_sequence);
      fuzz_require(h->sequence - expected_sequence < NET_HELD_WINDOW);
      fuzz_require(held == 0 || h->sequence > previous);
      previous = h->sequence;
    }
    fuzz_require(held <= NET_HELD_WINDOW);

    if (n >= 1 && d[0] == NET_WELCOME && connection_state == NET_STATE_WELCOMED)
      redirects_taken = 0;
    // A redirect of this server (its stamp) while contacting is taken,
    // unless 5 came in a row: then the client stays offline.
    if (op % 7 == 5 && (arg & 1) && state_before == NET_STATE_CONTACTING) {
      if (connect_host == redirect_host)
        redirects_taken++;
      else
        fuzz_require(redirects_taken == NET_REDIRECTS_MAX && !connect_host);
    }
    fuzz_require(redirects_taken <= NET_REDIRECTS_MAX);
    if (!connect_host) {
      // Offline: the player joins the first server again.
      contact();
      next_delivery = expected_sequence;
      redirects_taken = 0;
    }
  }
  net_reset();
  net_reliable_free_all();
  if (pipe_write_end >= 0)
    close(pipe_write_end);
  pipe_write_end = -1;
  net_send_hook = nullptr;
  net_demo_record_hook = nullptr;
  return 0;
}
