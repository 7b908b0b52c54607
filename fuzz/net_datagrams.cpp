// Server datagrams as they reach the client, through the per-datagram entry
// net_poll uses. The input's first byte picks the connection state to start
// in; then each datagram is a 16-bit little-endian length and its bytes.
// Race starts (kind 8) are skipped here: they load a track. Afterwards the
// slots and the state must be ones the client can hold.
#include "game/track_list.h"
#include "net/net_client.h"
#include "net/net_protocol.h"
#include "state/game_state.h"
#include "state/run_options.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

static char track_a[] = "rabbithill";
static char *tracks[] = {track_a};
static const char host[] = "127.0.0.1:19800";

static int sent(const uint8_t *, int32_t length) { return length; }

static int slot_or_none(int32_t slot) { return slot >= 0 && slot <= NET_NO_SLOT; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const int32_t states[8] = {0, 3, 5, 7, 9, 11, 14, 15};
  if (size < 1)
    return 0;
  net_send_hook = sent;
  track_list_count = 1;
  track_list_folders = tracks;
  net_reset();
  net_reset_slots();
  net_resolve(&server_address, "127.0.0.1:19800", NET_DEFAULT_PORT);
  connect_host = host;
  connection_state = states[data[0] & 7];
  if (connection_state != 0) {
    own_slot = 3;
    client_id = 1;
  }
  connect_stamp = 1;
  size_t at = 1;
  while (at + 2 <= size) {
    size_t n = (size_t)data[at] | (size_t)data[at + 1] << 8;
    at += 2;
    if (n > size - at)
      n = size - at;
    if (!(n > 0 && data[at] == NET_RACE_START))
      net_receive_datagram(data + at, (int32_t)n, &server_address);
    at += n;
    const int32_t s = connection_state;
    if (!(s == 0 || s == 3 || s == 5 || s == 7 || s == 9 || s == 11 || s == 14 || s == 15))
      abort();
    if (!slot_or_none(own_slot) || !slot_or_none(grid_position) || !slot_or_none(highest_roster_slot))
      abort();
    if (connect_host && connect_host != host && connect_host != redirect_host)
      abort();
    if (strlen(redirect_host) > NET_REDIRECT_HOST_MAX)
      abort();
  }
  net_reset();
  connect_host = nullptr;
  track_list_count = 0;
  track_list_folders = nullptr;
  return 0;
}
