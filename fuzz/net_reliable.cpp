// One in-order reliable packet of the server by message kind, straight into
// net_handle_reliable: [flags][kind][payload]. The client races race 7 in
// slot 3 on a small made terrain; demo records and sends are captured in
// memory. After the call: checkpoint times (21) record nothing; an erosion
// (27) is recorded only when it is this race's and its message decodes, and
// then as the whole message; a script message (32) is recorded only as
// "%d" of this race, one blank and the rest; a command (24) leaves every
// knockout entry in 0..460800, the erode rate at most 102400 (recorded as
// "erode %d" of it), and a redirect target of at most 127 characters with no
// white space at either end.
#include "fuzz/fuzz_require.h"
#include "game/demo_record.h"
#include "net/net_client.h"
#include "net/net_commands.h"
#include "net/net_protocol.h"
#include "net/net_reliable.h"
#include "state/game_state.h"
#include "state/run_options.h"
#include "terrain/erode_message.h"
#include "terrain/erode_queue.h"
#include "terrain/terrain.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct record {
  int32_t type;
  std::string payload;
};
static std::vector<record> records;

static void recorded(int32_t type, const void *payload, uint32_t length) {
  records.push_back({type, std::string((const char *)payload, length)});
}
static int sent(const uint8_t *, int32_t length) { return length; }

// The script rule by hand: the race as a decimal number, one blank, the text.
static const char *script_text(const std::string &text) {
  int number;
  if (sscanf(text.c_str(), "%d", &number) != 1 || (uint32_t)number != race_id)
    return nullptr;
  size_t p = 0;
  while (p < text.size() && text[p] && !isspace((unsigned char)text[p]))
    p++;
  return p < text.size() && text[p] == ' ' ? text.c_str() + p + 1 : nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static terrain_record terrain;
  static int made = terrain_grid_create(&terrain, 4, 1.0f);
  if (!made)
    abort();
  if (size < 2)
    return 0;
  net_send_hook = sent;
  net_demo_record_hook = recorded;
  net_reset();
  game_state.terrain = &terrain;
  connection_state = NET_STATE_RACING;
  own_slot = 3;
  client_id = 1;
  race_id = 7;
  erode_rate = 0;
  erode_queue_reset();
  records.clear();

  // The packet as the server frames it: kind 17, sequence, message kind.
  std::vector<uint8_t> packet = {NET_RELIABLE, 0, 0, 0, 0, data[1]};
  const size_t take = size - 2 < (size_t)NET_MAX_DATAGRAM - 6 ? size - 2 : (size_t)NET_MAX_DATAGRAM - 6;
  packet.insert(packet.end(), data + 2, data + 2 + take);
  // An odd first byte puts this race's number in a binary payload's first
  // field (checkpoint times, erosion), so most of them reach their decoder.
  if ((data[0] & 1) && packet.size() >= 10 && (data[1] == NET_MSG_CHECKPOINTS || data[1] == NET_MSG_ERODE))
    net_put_u32(&packet[6], race_id);
  const int32_t length = (int32_t)packet.size();
  net_handle_reliable(packet.data(), length);

  std::string text((const char *)packet.data() + 6, packet.size() - 6);
  text = text.c_str();
  switch (data[1]) {
    case NET_MSG_CHECKPOINTS:
      fuzz_require(records.empty());
      break;
    case NET_MSG_ERODE: {
      fuzz_require(records.size() <= 1);
      if (!records.empty()) {
        fuzz_require(records[0].type == DEMO_ERODE_DATA);
        fuzz_require(length >= 10 && net_get_u32(&packet[6]) == race_id);
        fuzz_require(records[0].payload == std::string((const char *)packet.data() + 10, packet.size() - 10));
        static erode_event events[NET_MAX_DATAGRAM];
        fuzz_require(erode_message_decode(packet.data() + 10, length - 10, terrain.extent, events,
                                          NET_MAX_DATAGRAM) > 0);
      }
      break;
    }
    case NET_MSG_SCRIPT: {
      const char *expected = script_text(text);
      fuzz_require(records.size() == (expected ? 1u : 0u));
      if (expected)
        fuzz_require(records[0].type == DEMO_SCRIPT_MESSAGE && records[0].payload == expected);
      break;
    }
    case NET_MSG_COMMAND: {
      for (int32_t k : knockout_delays)
        fuzz_require(k >= 0 && k <= NET_KNOCKOUT_MAX);
      fuzz_require(erode_rate <= NET_ERODE_RATE_MAX);
      const size_t n = strnlen(redirect_target, sizeof redirect_target);
      fuzz_require(n <= NET_REDIRECT_HOST_MAX);
      fuzz_require(n == 0 || (!isspace((unsigned char)redirect_target[0]) &&
                              !isspace((unsigned char)redirect_target[n - 1])));
      fuzz_require(records.size() <= 1);
      if (!records.empty()) {
        char expected[32];
        snprintf(expected, sizeof expected, "erode %d", erode_rate);
        fuzz_require(records[0].type == DEMO_ERODE_SETTING && records[0].payload == expected);
      }
      break;
    }
    default:
      break;
  }
  redirect_target[0] = 0;
  redirect_time = 0;
  net_upload_reset();
  net_reset();
  net_reliable_free_all();
  memset(knockout_delays, 0, sizeof knockout_delays);
  erode_queue_reset();
  game_state.terrain = nullptr;
  net_send_hook = nullptr;
  net_demo_record_hook = nullptr;
  return 0;
}
