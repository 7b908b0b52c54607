// net_poll taking the states of 160 remote riders into their history
// rings: the server's 8 state datagrams of up to 21 entries every 4th tic
// over loopback, polled once a tic. Goal: at most 0.1 ms a tic on average.
#include "core/file_index.h"
#include "game/history.h"
#include "game/net_hooks.h"
#include "game/track_load.h"
#include "game/world.h"
#include "net/net_client.h"
#include "net/net_protocol.h"
#include "platform/velk_net.h"
#include "state/game_state.h"
#include "terrain/terrain.h"

#include "bench_race_setup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

terrain_record poll_terrain;

enum { ENTRIES_PER_DATAGRAM = 21, DATAGRAMS_PER_ROUND = 8 };

struct peer_socket {
  int socket = -1;
  uint8_t client[NET_ADDRESS_ROOM];
  int32_t client_length = 0;
};

// One round of the server's states for slots 1..159 (and the own slot 0
// among them, which the client skips) at server tic t.
void send_round(const peer_socket &peer, uint32_t t) {
  int32_t slot = 0;
  for (int k = 0; k < DATAGRAMS_PER_ROUND; k++) {
    uint8_t d[NET_STATES_HEADER_BYTES + (int)ENTRIES_PER_DATAGRAM * NET_STATE_ENTRY_BYTES] = {NET_STATES};
    net_put_u32(d + 1, race_id);
    net_put_u32(d + 5, t);
    net_put_u32(d + 9, 0);
    uint32_t n = 0;
    for (; n < ENTRIES_PER_DATAGRAM && slot < MAX_SLOTS; n++, slot++) {
      uint8_t *e = d + NET_STATES_HEADER_BYTES + n * NET_STATE_ENTRY_BYTES;
      e[0] = (uint8_t)slot;
      e[1] = 0;
      e[2] = 8;
      e[3] = 0;
      net_put_u32(e + 4, t - 1);
      memset(e + 8, (int)(t & 0xff), NET_FRAME_BYTES);
    }
    net_put_u32(d + 13, n);
    velk_udp_send(peer.socket, d, (int32_t)(NET_STATES_HEADER_BYTES + n * NET_STATE_ENTRY_BYTES), peer.client,
                  peer.client_length);
  }
}

void BM_NetPollStates(benchmark::State &state) {
  if (!bench_race_setup(&poll_terrain, "poll")) {
    state.SkipWithError("no default track");
    return;
  }
  // A network race: the own rider in slot 0 and 159 remote riders.
  net_race_grid[0] = ROSTER_OWN;
  for (int32_t i = 1; i < MAX_SLOTS; i++)
    net_race_grid[i] = ROSTER_REMOTE;
  net_race_grid[MAX_SLOTS] = 1664;
  net_race_track = "rabbithill";
  track_load(net_race_grid, 0, 0, 0, 3, 2);
  state_history_reset();

  peer_socket peer;
  peer.socket = velk_udp_open();
  const uint8_t loopback[4] = {127, 0, 0, 1};
  velk_udp_bind(peer.socket, loopback, 0);
  net_address_ipv4(&server_address, loopback, (uint16_t)velk_udp_local_port(peer.socket));
  server_socket = net_open_udp();
  own_slot = 0;
  client_id = 1;
  race_id = 7;
  connection_state = NET_STATE_RACING;
  // The client's first datagram tells the peer where it is.
  net_send_connect();
  velk_udp_wait(peer.socket, 1000);
  uint8_t scratch[64];
  peer.client_length = NET_ADDRESS_ROOM;
  velk_udp_receive(peer.socket, scratch, sizeof scratch, peer.client, &peer.client_length);

  uint32_t tic = 1000;
  int64_t tics = 0;
  for (auto _ : state) {
    if (tic % 4 == 0) {
      state.PauseTiming();
      send_round(peer, tic);
      velk_udp_wait(server_socket, 100);
      state.ResumeTiming();
    }
    net_poll();
    game_state.current_tic = (int32_t)tic;
    tic++;
    tics++;
  }
  int32_t bikes = 0, taken = 0;
  for (int32_t i = 0; i < MAX_SLOTS; i++) {
    bikes += game_state.bikes[i] != nullptr;
    taken += slot_last_tic[i] != 0;
  }
  state.counters["bikes"] = bikes;
  state.counters["slots_taken"] = taken;
  state.SetItemsProcessed(tics);
  net_reset();
  velk_udp_close(peer.socket);
  if (game_state.track_folder)
    track_free();
  track_free_bikes();
  world_destroy();
}

}  // namespace

BENCHMARK(BM_NetPollStates)->Unit(benchmark::kMicrosecond)->Iterations(4000);
