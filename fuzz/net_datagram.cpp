// One server datagram as it reaches the client, through the per-datagram
// entry net_poll uses: [state][flags][datagram]. The first byte picks the
// connection state to start in (0, 3, 5, 7, 9, 11, 14 or 15), the flags
// byte own_slot, race_id and highest_roster_slot; sends are captured in
// memory and the random and stamp sources are fixed. Race starts (kind 8)
// are not handed on: they load a track. After the datagram the state stays
// one of the client's, the slots stay in 0..160, at most one roster slot
// changed, at most one packet is held and within its window, and a
// datagram shorter than its kind's fixed part changed nothing at all and
// sent nothing.
#include "core/text.h"
#include "fuzz/fuzz_require.h"
#include "game/net_hooks.h"
#include "game/track_list.h"
#include "net/net_client.h"
#include "net/net_protocol.h"
#include "net/net_reliable.h"
#include "state/game_state.h"
#include "state/run_options.h"

#include <cstdint>
#include <cstring>

static char track_a[] = "rabbithill";
static char *tracks[] = {track_a};
static const char host[] = "127.0.0.1:19800";
static int32_t sends;

static int sent(const uint8_t *, int32_t length) {
  sends++;
  return length;
}
static int32_t fixed_random() { return 16384; }
static uint32_t fixed_stamp() { return 1000; }

// What the client keeps of the connection, compared before and after.
struct client_view {
  int32_t state, own, grid, highest;
  uint32_t client, race, tic_latest, expected, next, stamp;
  int32_t tic_estimate, race_tics, laps, gate_drop;
  uint8_t hash[20];
  const char *folder;
  char redirect[NET_TEXT_MAX];
  int32_t status[MAX_SLOTS];
  const char *model[MAX_SLOTS];
  char number[MAX_SLOTS][ROSTER_NUMBER_BYTES];
  uint32_t last_tic[MAX_SLOTS];
  int32_t ping[MAX_SLOTS];
};

static void take_view(client_view *v) {
  memset(v, 0, sizeof *v);
  v->state = connection_state;
  v->own = own_slot;
  v->grid = grid_position;
  v->highest = highest_roster_slot;
  v->client = client_id;
  v->race = race_id;
  v->tic_latest = server_tic_latest;
  v->expected = expected_sequence;
  v->next = next_sequence;
  v->stamp = connect_stamp;
  v->tic_estimate = server_tic_estimate;
  v->race_tics = offered_race_tics;
  v->laps = offered_race_laps;
  v->gate_drop = offered_gate_drop_tic;
  memcpy(v->hash, server_track_hash, sizeof v->hash);
  v->folder = server_track_folder;
  memcpy(v->redirect, redirect_host, sizeof v->redirect);
  memcpy(v->status, roster_status, sizeof v->status);
  memcpy(v->model, roster_model, sizeof v->model);
  memcpy(v->number, roster_number, sizeof v->number);
  memcpy(v->last_tic, slot_last_tic, sizeof v->last_tic);
  memcpy(v->ping, slot_ping, sizeof v->ping);
}

// The fixed part each reader needs (kind byte included); 0: any length.
static int32_t header_bytes(uint8_t kind) {
  switch (kind) {
    case NET_WELCOME:
    case NET_TIMING:
      return 13;
    case NET_TRACK_INFO:
      return 37;
    case NET_ROSTER_ENTRY:
      return 9;
    case NET_STATES:
      return NET_STATES_HEADER_BYTES;
    case NET_NEW_RACE:
    case NET_REDIRECT:
    case NET_ACK:
      return 5;
    case NET_RELIABLE:
      return 6;
    default:
      return 0;
  }
}

static void clear_roster() {
  net_reset();
  net_reliable_free_all();
  net_reset_slots();
  for (int32_t i = 0; i < MAX_SLOTS; i++)
    rider_names[i] = nullptr;
  string_intern_reset_for_tests();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const int32_t states[8] = {0, 3, 5, 7, 9, 11, 14, 15};
  static const int32_t slots[4] = {3, 0, 159, NET_NO_SLOT};
  static const uint32_t races[4] = {1, 0, 7, 0xffffffffu};
  static const int32_t highest[4] = {NET_NO_SLOT, 0, 5, 159};
  if (size < 2 || (size > 2 && data[2] == NET_RACE_START))
    return 0;
  const uint8_t flags = data[1];
  net_send_hook = sent;
  net_random_hook = fixed_random;
  net_stamp_clock_hook = fixed_stamp;
  track_list_count = 1;
  track_list_folders = tracks;
  clear_roster();
  net_resolve(&server_address, host, NET_DEFAULT_PORT);
  connect_host = host;
  connection_state = states[data[0] & 7];
  own_slot = slots[flags & 3];
  race_id = races[flags >> 2 & 3];
  highest_roster_slot = highest[flags >> 4 & 3];
  client_id = 1 + (flags >> 6);
  connect_stamp = fixed_stamp();
  sends = 0;

  const uint8_t *datagram = data + 2;
  const int32_t length = (int32_t)(size - 2 < 4096 ? size - 2 : 4096);
  static client_view before, after;
  take_view(&before);
  net_receive_datagram(datagram, length, &server_address);
  take_view(&after);

  const int32_t s = connection_state;
  fuzz_require(s == 0 || s == 3 || s == 5 || s == 7 || s == 9 || s == 11 || s == 14 || s == 15);
  fuzz_require(own_slot >= 0 && own_slot <= NET_NO_SLOT);
  fuzz_require(grid_position >= 0 && grid_position <= NET_NO_SLOT);
  fuzz_require(highest_roster_slot >= 0 && highest_roster_slot <= NET_NO_SLOT);
  fuzz_require(strlen(redirect_host) <= NET_REDIRECT_HOST_MAX);
  for (const held_packet *h = held_packets; h; h = h->next)
    fuzz_require(h->sequence > expected_sequence && h->sequence - expected_sequence < NET_HELD_WINDOW);
  fuzz_require(net_held_count() <= 1);
  int32_t changed = 0;
  for (int32_t i = 0; i < MAX_SLOTS; i++) {
    const int32_t st = roster_status[i];
    fuzz_require(st == ROSTER_NONE || st == ROSTER_OWN || st == ROSTER_REMOTE);
    fuzz_require(strnlen(roster_number[i], ROSTER_NUMBER_BYTES) < ROSTER_NUMBER_BYTES);
    changed += before.status[i] != after.status[i] || before.model[i] != after.model[i];
  }
  // One roster entry at most, unless the datagram reset the connection.
  fuzz_require(changed <= 1 || s == NET_STATE_CONTACTING || s == NET_STATE_TRACK);
  if (length >= 1 && length < header_bytes(datagram[0])) {
    fuzz_require(memcmp(&before, &after, sizeof before) == 0);
    fuzz_require(sends == 0);
  }
  clear_roster();
  track_list_count = 0;
  track_list_folders = nullptr;
  net_send_hook = nullptr;
  return 0;
}
