// The race tic in its fixed order.
#include "game/race_tic.h"

#include "bike/autopilot_drive.h"
#include "bike/autopilot_progress.h"
#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_dirt.h"
#include "bike/bike_presence.h"
#include "bike/bike_step.h"
#include "bike/bike_tires.h"
#include "core/mem.h"
#include "core/worker_pool.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "state/game_state.h"
#include "game/history.h"
#include "game/race_results.h"
#include "game/race_rules.h"
#include "game/roost.h"
#include "state/run_options.h"
#include "game/script_host.h"
#include "game/time_trial.h"
#include "game/track_load.h"
#include "game/track_objects.h"
#include "terrain/contact_joint.h"

#include <cmath>
#include <initializer_list>

static double frame_speed(const bike_record *bike) {
  const dReal *v = dBodyGetLinearVel(bike->bodies[BIKE_FRAME]);
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Heap sift-down over bike pointers keyed by frame speed, carried beside
// the list: the slower child (the left of equals) rises while the parent is
// strictly faster.
static void sift_down_keyed(bike_record **list, double *speed, int32_t length, int32_t start) {
  int32_t parent = start;
  for (;;) {
    int32_t child = 2 * parent + 1;
    if (child >= length)
      return;
    if (child + 1 < length && speed[child + 1] < speed[child])
      child++;
    if (!(speed[parent] > speed[child]))
      return;
    bike_record *t = list[parent];
    list[parent] = list[child];
    list[child] = t;
    double v = speed[parent];
    speed[parent] = speed[child];
    speed[child] = v;
    parent = child;
  }
}

void riders_sort_by_speed(bike_record **list, int32_t length) {
  // The speeds do not change during the sort: each is worked out once, not
  // with an ODE call and a square root per comparison.
  double speed[MAX_SLOTS];
  if (length > MAX_SLOTS)
    length = MAX_SLOTS;
  for (int32_t i = 0; i < length; i++)
    speed[i] = frame_speed(list[i]);
  for (int32_t i = length / 2 - 1; i >= 0; i--)
    sift_down_keyed(list, speed, length, i);
  // The slowest is on top: swapping it to the end leaves the list fastest
  // first.
  for (int32_t l = 0; l < length; l++) {
    int32_t last = length - 1 - l;
    bike_record *t = list[0];
    list[0] = list[last];
    list[last] = t;
    double v = speed[0];
    speed[0] = speed[last];
    speed[last] = v;
    sift_down_keyed(list, speed, last, 0);
  }
}

// ---------------------------------------------------------------- contacts

int race_tic_gate_window() {
  const game_state_record &g = game_state;
  return g.current_tic * tic_seconds <= g.gate_drop_tic * tic_seconds + 10;
}

int32_t race_tic_simulated_bikes(bike_record **list) {
  int32_t n = 0;
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++)
    if (game_state.bikes[slot] && game_state.slot_status[slot] != SLOT_REPLAYED)
      list[n++] = game_state.bikes[slot];
  return n;
}

// The pairs of the list (fastest first) whose reach spheres overlap, each
// through bike_collide_bikes, in the order of the plain double loop: i
// ascending, then j > i ascending. Nothing moves before the world step, so
// each bike's frame position and reach hold for the whole pass. Only the
// bikes within reach along x of bike i are looked at (a list kept in x
// order), so a field of 160 costs about as much per bike as one of 40; the
// test that decides is the same arithmetic as bike_collide_bikes's own.
static void bike_pairs_collide(bike_record **list, int32_t n) {
  const dReal *at[MAX_SLOTS];
  double reach[MAX_SLOTS];
  int32_t by_x[MAX_SLOTS], place[MAX_SLOTS], odd[MAX_SLOTS];
  int32_t sorted = 0, odd_count = 0;
  double reach_most = 0;
  for (int32_t i = 0; i < n; i++) {
    at[i] = dBodyGetPosition(list[i]->bodies[BIKE_FRAME]);
    reach[i] = bike_contact_reach(list[i]);
    // A bike with a position or reach that is not finite meets every other
    // one in the test below (its comparisons are false): it is kept out of
    // the x order and tried against all.
    if (!std::isfinite(at[i][0]) || !std::isfinite(at[i][1]) || !std::isfinite(at[i][2]) ||
        !std::isfinite(reach[i])) {
      odd[odd_count++] = i;
      place[i] = -1;
      continue;
    }
    if (reach[i] > reach_most)
      reach_most = reach[i];
    int32_t k = sorted++;
    while (k > 0 && at[by_x[k - 1]][0] > at[i][0]) {
      by_x[k] = by_x[k - 1];
      k--;
    }
    by_x[k] = i;
  }
  for (int32_t k = 0; k < sorted; k++)
    place[by_x[k]] = k;
  for (int32_t i = 0; i < n; i++) {
    int32_t near[MAX_SLOTS], count = 0;
    if (place[i] < 0) {
      for (int32_t j = i + 1; j < n; j++)
        near[count++] = j;
    } else {
      // |x_j - x_i| beyond reach_i + reach_most makes the squared gap at
      // least the squared reach sum, rounding included (both round the
      // same way up from the same products).
      double window = reach[i] + reach_most;
      for (int32_t k = place[i] - 1; k >= 0 && std::fabs(at[by_x[k]][0] - at[i][0]) <= window; k--)
        if (by_x[k] > i)
          near[count++] = by_x[k];
      for (int32_t k = place[i] + 1; k < sorted && std::fabs(at[by_x[k]][0] - at[i][0]) <= window; k++)
        if (by_x[k] > i)
          near[count++] = by_x[k];
      for (int32_t k = 0; k < odd_count; k++)
        if (odd[k] > i)
          near[count++] = odd[k];
      // Back into list order (a handful of bikes).
      for (int32_t a = 1; a < count; a++)
        for (int32_t b = a; b > 0 && near[b - 1] > near[b]; b--) {
          int32_t t = near[b];
          near[b] = near[b - 1];
          near[b - 1] = t;
        }
    }
    for (int32_t c = 0; c < count; c++) {
      int32_t j = near[c];
      const dReal *ca = at[i], *cb = at[j];
      double gap2 =
          (ca[0] - cb[0]) * (ca[0] - cb[0]) + (ca[1] - cb[1]) * (ca[1] - cb[1]) + (ca[2] - cb[2]) * (ca[2] - cb[2]);
      double r = reach[i] + reach[j];
      if (gap2 >= r * r)
        continue;
      bike_collide_bikes(list[i], list[j], 0);
    }
  }
}

// The ground contacts of a tic on the worker threads: each bike's
// bike_collide reads the world and writes only its own bike's records and
// bodies (its rolling resistance, a crash detaching its own rider), and its
// joints wait in its own queue until the main thread makes them in slot
// order. The buffer only grows, so a race allocates once.
struct ground_run {
  bike_record *bikes[MAX_SLOTS];
  contact_queue queues[MAX_SLOTS];
};
static ground_run ground;
static queued_contact *ground_buffer;
static int64_t ground_buffer_size;

static void ground_item(int32_t index, void *) {
  contact_queue_begin(&ground.queues[index]);
  bike_collide(ground.bikes[index]);
  contact_queue_end();
}

// Queues of the right size for the n bikes; 0 (nothing changed) when the
// buffer cannot grow.
static int ground_queues_ready(int32_t n) {
  int64_t need = 0;
  for (int32_t i = 0; i < n; i++)
    need += bike_collide_most_joints(ground.bikes[i]);
  if (need > ground_buffer_size) {
    size_t bytes;
    if (!mem_size_mul((size_t)need, sizeof(queued_contact), &bytes))
      return 0;
    void *grown = mem_realloc(ground_buffer, bytes);
    if (!grown)
      return 0;
    ground_buffer = (queued_contact *)grown;
    ground_buffer_size = need;
  }
  int64_t at = 0;
  for (int32_t i = 0; i < n; i++) {
    int32_t most = bike_collide_most_joints(ground.bikes[i]);
    ground.queues[i] = {ground_buffer + at, 0, most, 0};
    at += most;
  }
  return 1;
}

// Every simulated bike's ground contacts, in parallel when there are
// worker threads; 1 when they wait in the queues, 0 when they were made at
// once (then the statues remain for each bike).
static int ground_contacts_parallel(bike_record **bikes, int32_t n) {
  int32_t per_thread = race_tic_bikes_per_thread < 1 ? 1 : race_tic_bikes_per_thread;
  if (n < 2 * per_thread || worker_pool_threads() < 2)
    return 0;
  for (int32_t i = 0; i < n; i++)
    ground.bikes[i] = bikes[i];
  if (!ground_queues_ready(n))
    return 0;
  worker_pool_run(n, per_thread, ground_item, nullptr);
  return 1;
}

static void contacts_offline() {
  game_state_record &g = game_state;
  bike_record *contacts[MAX_SLOTS];
  int32_t n = 0;
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++)
    if (g.bikes[slot] && g.slot_status[slot] != SLOT_REPLAYED)
      contacts[n++] = g.bikes[slot];
  int queued = ground_contacts_parallel(contacts, n);
  // Joints in slot order as if each bike had been done whole in turn: its
  // ground joints, then its statues'; a replayed rider only holds the gates
  // it leans on.
  int gates = race_tic_gate_window();
  int32_t k = 0;
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++) {
    bike_record *bike = g.bikes[slot];
    if (!bike)
      continue;
    if (g.slot_status[slot] == SLOT_REPLAYED) {
      if (gates)
        start_gate_contact(bike);
      continue;
    }
    if (queued) {
      contact_queue_make(&ground.queues[k++]);
      bike_collide_statues(bike);
    } else {
      bike_collide_track(bike);
    }
  }
  riders_sort_by_speed(contacts, n);
  bike_pairs_collide(contacts, n);
}

// Online only the own bike is simulated against the others: each active
// remote rider it touches comes back to full presence, and a remote rider
// whose bodies take part gets its own ground and object contacts.
static void contacts_online() {
  game_state_record &g = game_state;
  bike_record *remote[MAX_SLOTS];
  int32_t n = 0;
  int watching = grid_position == NO_SLOT;
  int gates = watching && race_tic_gate_window();
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++) {
    bike_record *bike = g.bikes[slot];
    if (!bike || g.slot_status[slot] != SLOT_REPLAYED)
      continue;
    if (net_rider_active_hook && !net_rider_active_hook(slot))
      continue;
    remote[n++] = bike;
    if (gates)
      start_gate_contact(bike);
  }
  bike_record *own = own_slot >= 0 && own_slot < MAX_SLOTS ? g.bikes[own_slot] : nullptr;
  if (!own)
    return;
  bike_collide_track(own);
  if (watching)
    return;
  riders_sort_by_speed(remote, n);
  for (int32_t i = 0; i < n; i++) {
    if (remote[i] == own)
      continue;
    if (bike_collide_bikes(own, remote[i], 1))
      bike_presence_touch(remote[i]);
    if (bike_is_present(remote[i]))
      bike_collide_track(remote[i]);
  }
}

void race_tic_contacts() {
  if (connect_host)
    contacts_online();
  else
    contacts_offline();
}

int32_t race_tic_dirt_order(int32_t *slots) {
  int32_t occupied[MAX_SLOTS];
  int32_t n = 0;
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++)
    if (game_state.bikes[slot])
      occupied[n++] = slot;
  if (n == 0)
    return 0;
  // The tic counter is never negative in a race, but a demo or a server
  // could set it so: the start stays inside the list.
  int32_t start = game_state.current_tic % n;
  if (start < 0)
    start += n;
  for (int32_t k = 0; k < n; k++)
    slots[k] = occupied[(start + k) % n];
  return n;
}

// Step 6: the first bike served moves one place along the list each tic,
// so no rider always has the first pick of the particle pool.
static void dirt_and_marks() {
  int32_t order[MAX_SLOTS];
  int32_t n = race_tic_dirt_order(order);
  for (int32_t k = 0; k < n; k++) {
    bike_record *bike = game_state.bikes[order[k]];
    bike_emit_dirt(bike);
    bike_wheel_marks(bike);
  }
}

int (*race_world_step)(dWorldID world, dReal seconds) = dWorldStep;

void race_tic_world_step() {
  if (game_state.world)
    race_world_step(game_state.world, tic_seconds);
  if (game_state.contact_group)
    dJointGroupEmpty(game_state.contact_group);
}

// Step 8: tyre wear of every bike simulated here, online only while this
// client races.
static void tires() {
  if (erode_rate <= 0 || (connect_host && grid_position == NO_SLOT))
    return;
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++) {
    bike_record *bike = game_state.bikes[slot];
    if (bike && game_state.slot_status[slot] != SLOT_REPLAYED)
      bike_tires(bike);
  }
}

void race_tic_bike_steps() {
  game_state_record &g = game_state;
  int online = connect_host != nullptr;
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++) {
    bike_record *bike = g.bikes[slot];
    if (!bike)
      continue;
    int32_t status = g.slot_status[slot];
    if (status == SLOT_COMPUTER)
      autopilot_tick(bike);
    if (!online) {
      bike_step(bike);
      race_checkpoint_progress(bike);
      continue;
    }
    if (status == SLOT_REPLAYED) {
      bike_presence_fade(bike);
      bike_step(bike);
    } else if (status == SLOT_LOCAL) {
      race_false_start(bike);
      bike_step(bike);
      race_checkpoint_progress(bike);
    } else {
      bike_step(bike);
    }
  }
}

void race_tic_graph_sample() {
  suspension_graph_record &s = suspension_graph;
  bike_record *bike = viewed_slot >= 0 && viewed_slot < MAX_SLOTS ? game_state.bikes[viewed_slot] : nullptr;
  int32_t at = s.write_position;
  if (at >= SUSPENSION_SAMPLES || at < 0) {
    // A restart clears the speed traces; the position traces keep their
    // old samples until overwritten.
    for (int trace : {1, 2, 4, 5})
      for (float &v : s.traces[trace])
        v = 0;
    s.write_position = at = 0;
  }
  if (!bike)
    return;
  bike_fork_readout(bike, &s.traces[0][at], &s.traces[1][at], &s.traces[2][at]);
  bike_shock_readout(bike, &s.traces[3][at], &s.traces[4][at], &s.traces[5][at]);
  s.write_position = (at + 1) % SUSPENSION_SAMPLES;
}

// ---------------------------------------------------------------- the tic

void race_tic() {
  game_state_record &g = game_state;
  script_tic();
  state_history_interpolate(demo_frame_version());
  if (time_trial_mode)
    time_trial_note_laps();
  race_tic_contacts();
  dirt_and_marks();
  race_tic_world_step();
  tires();
  race_tic_bike_steps();
  roost_update();
  race_gate_animation();  // only within 10 s of the drop as seen
  g.current_tic++;
  // Offline a checkpoint crossing refreshes the standings; online the
  // server's times arrive on their own, so every 4 s.
  if (connect_host && g.current_tic % 512 == 511 && !results_final)
    results_update();
  demo_record_states(0);
  demo_play_records();
  if (time_trial_mode)
    time_trial_lap_check();
  if (suspension_graph_on)
    race_tic_graph_sample();
}
