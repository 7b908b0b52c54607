// The remote-rider rules. Tic differences are taken signed: the race clock
// runs one tic behind the server, so a state may well be ahead of it.
#include "net/net_riders.h"

#include "bike/bike_laps.h"
#include "game/history.h"
#include "game/net_hooks.h"
#include "net/net_client.h"
#include "net/net_protocol.h"
#include "state/game_state.h"

enum { HIDDEN_GAP_TICS = 128 };

int32_t net_silence_tics(int32_t slot) {
  return (int32_t)((uint32_t)game_state.current_tic - slot_last_tic[slot]);
}

static bike_record *local_rider() {
  return own_slot >= 0 && own_slot < MAX_SLOTS ? game_state.bikes[own_slot] : nullptr;
}

// The first known tick of the bike at i, i - 1, ... down to floor.
static int32_t known_tick_down(const bike_record *bike, int32_t i, int32_t floor) {
  for (; i >= floor; i--) {
    int32_t t = race_checkpoint_tick(bike, i);
    if (t != -1)
      return t;
  }
  return -1;
}

// The first known tick of the bike at i, i + 1, ... below end.
static int32_t known_tick_up(const bike_record *bike, int32_t i, int32_t end) {
  for (; i < end; i++) {
    int32_t t = race_checkpoint_tick(bike, i);
    if (t != -1)
      return t;
  }
  return -1;
}

// The split from j to i of the first rider down the running order with
// both ticks known; -1 when none before the riders who have not passed i.
static int32_t leader_split(int32_t j, int32_t i) {
  const game_state_record &g = game_state;
  for (int32_t r = 0; r < g.running_count; r++) {
    int32_t slot = g.running_order[r].slot;
    bike_record *other = slot >= 0 && slot < MAX_SLOTS ? g.bikes[slot] : nullptr;
    if (!other)
      continue;
    if (race_checkpoints_passed(other) <= i)
      return -1;
    int32_t tj = race_checkpoint_tick(other, j), ti = race_checkpoint_tick(other, i);
    if (tj != -1 && ti != -1)
      return ti - tj;
  }
  return -1;
}

int net_rider_off_course(bike_record *bike) {
  const game_state_record &g = game_state;
  int32_t passed = race_checkpoints_passed(bike);
  if (passed <= 0)
    return 1;
  for (int32_t i = passed - 3 > 1 ? passed - 3 : 1; i <= passed; i++) {
    int32_t j = i - 1;
    int32_t a = known_tick_down(bike, j, i - 3 > 0 ? i - 3 : 0);
    if (a == -1)
      a = g.gate_drop_tic;
    int32_t b = race_checkpoint_tick(bike, i);
    if (b == -1)
      b = known_tick_up(bike, i + 1, passed);
    if (b == -1)
      b = g.current_tic;
    int32_t split = leader_split(j, i);
    if (split == -1)
      continue;
    double limit = a * (double)tic_seconds + off_course_scale * split * (double)tic_seconds + off_course_bias;
    if (!(limit > b * (double)tic_seconds))
      return 1;
  }
  return 0;
}

int net_rider_active(int32_t slot) {
  const game_state_record &g = game_state;
  bike_record *local = local_rider();
  if (own_slot == NET_NO_SLOT || !local)
    return 1;
  if (slot < 0 || slot >= MAX_SLOTS || !g.bikes[slot])
    return 0;
  if (slot != own_slot && net_silence_tics(slot) * (double)tic_seconds >= 1)
    return 0;
  if (g.running_count <= 1)
    return 1;
  if ((g.current_tic - g.gate_drop_tic) * (double)tic_seconds < off_course_bias)
    return 1;
  if (race_bike_finished(local) || net_rider_off_course(local))
    return 1;
  bike_record *other = g.bikes[slot];
  return !race_bike_finished(other) && !net_rider_off_course(other);
}

int net_rider_hidden(int32_t slot) {
  const game_state_record &g = game_state;
  if (slot < 0 || slot >= MAX_SLOTS || !g.bikes[slot])
    return 1;
  int32_t status = g.slot_status[slot];
  if (server_socket >= 0 && grid_position == NET_NO_SLOT && status == SLOT_LOCAL)
    return slot != viewed_slot;
  if (status == SLOT_LOCAL || status == SLOT_COMPUTER)
    return 0;
  int32_t lower, upper;
  if (!history_find_bracket(slot, g.current_tic, &lower, &upper))
    return 1;
  const state_history &h = state_histories[slot];
  int32_t now = g.current_tic;
  if (now < h.tics[lower] - HIDDEN_GAP_TICS || now > h.tics[upper] + HIDDEN_GAP_TICS)
    return 1;
  if (status == SLOT_REPLAYED)
    return !net_rider_active(slot);
  return 0;
}
