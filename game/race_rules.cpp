// Starting gates, the online false-start rule, the cut penalty and the
// race-length decisions.
#include "game/race_rules.h"

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_controls.h"
#include "core/console.h"
#include "core/mem.h"
#include "state/run_options.h"
#include "game/statue.h"

#include <cmath>

// Steers a race tic by tic from the global game state and the riders' crossing logs. The gate code
// lowers the starting gates and turns their statues, stopping a gate whose statue was touched in
// the current tic. The false-start rule keeps its countdown here between calls, and its answer
// becomes forced controls on the bike. The cut penalty first builds one table of missed
// checkpoints for the field, then prices a rider's missed stretches against it. The length
// decisions read the sorted order and write the halfway and final laps back to the game state.
int32_t false_start_tics;
float false_start_origin[3];

enum {
  UNDECIDED_LAP = 1000000,  // halfway_lap / final_lap of a timed race until known
};

// ---------------------------------------------------------------- gates

static int32_t gate_limit();

void race_gates_fall(const int32_t *contact_tics) {
  game_state_record &g = game_state;
  int32_t drop = g.gate_drop_tic + g.playback_delay;
  int32_t gates = gate_limit();
  if (drop > g.current_tic)
    for (int32_t i = 0; i < gates; i++) {
      g.gate_raise[i] = 1;
      g.gate_fall_speed[i] = 0;
    }
  // On the drop tic itself nothing moves; the first fall step comes one tic later.
  if (drop >= g.current_tic)
    return;
  for (int32_t i = 0; i < gates; i++) {
    int32_t statue = g.gate_statues[i];
    if (statue < 0 || statue >= g.statues.count || g.gate_raise[i] <= 0)
      continue;
    if (contact_tics && contact_tics[i] == g.current_tic) {
      g.gate_fall_speed[i] = 0;  // a rider leans on it: it stays where it is
      continue;
    }
    // 32 ft/s^2 of "gravity" on the raise fraction: from rest the gate is
    // down after 32 tics (a quarter second).
    float speed = g.gate_fall_speed[i] + (float)(32 * tic_seconds);
    // The step uses the speed just raised, so n steps from rest take off n(n+1)/1024. After 31
    // steps 0.03125 is left, and the 32nd, at speed 8, takes the raise below 0, where it is
    // clamped.
    float raise = g.gate_raise[i] - (float)(speed * tic_seconds);
    g.gate_raise[i] = raise < 0 ? 0 : raise;
    g.gate_fall_speed[i] = speed > 8 ? 8 : speed;
  }
}

void race_gate_pose(float out[9], const float base[9], float raise, float statue_angle) {
  double turn = raise * 3.0 * M_PI / 16.0;
  float s = (float)sin(turn), c = (float)cos(turn);
  if (statue_angle >= 3.25f) {
    const float rows[9] = {1, 0, 0, 0, c, s, 0, -s, c};
    for (int i = 0; i < 9; i++)
      out[i] = rows[i];
    return;
  }
  // Turns the y and z columns of each row. Both are read before anything is written, which lets
  // out and base be the same array. A raise of 0 gives base back unchanged; a raise of 1 turns it
  // by 33.75 degrees.
  for (int r = 0; r < 3; r++) {
    float y = base[r * 3 + 1], z = base[r * 3 + 2];
    out[r * 3 + 0] = base[r * 3 + 0];
    out[r * 3 + 1] = c * y - s * z;
    out[r * 3 + 2] = s * y + c * z;
  }
}

// Clamps the stored count to 0..MAX_GATES, since the callers use it to index arrays of MAX_GATES
// entries.
static int32_t gate_limit() {
  int32_t gates = game_state.gate_count;
  return gates < 0 ? 0 : gates > MAX_GATES ? MAX_GATES : gates;
}

void race_gate_animation() {
  game_state_record &g = game_state;
  int32_t drop = g.gate_drop_tic + g.playback_delay;
  if (g.current_tic * tic_seconds > drop * tic_seconds + 10)
    return;
  int32_t gates = gate_limit();
  int32_t contact[MAX_GATES] = {};
  // The raises are kept from before the fall step, so a gate that reaches 0 in this tic is still
  // posed once, flat. Testing the new raise instead would leave it drawn at its last height,
  // 0.03125 after an undisturbed fall.
  float raise_before[MAX_GATES];
  for (int32_t i = 0; i < gates; i++) {
    const statue *s = statue_at(g.gate_statues[i]);
    contact[i] = s ? s->contact_tic : -1;
    // Before the drop every gate goes up first, then gets its pose.
    raise_before[i] = drop > g.current_tic ? 1.0f : g.gate_raise[i];
  }
  race_gates_fall(contact);
  for (int32_t i = 0; i < gates; i++) {
    statue *s = statue_at(g.gate_statues[i]);
    if (!s || raise_before[i] <= 0)
      continue;  // a fallen gate stays where it lies
    // May stay all zero for angles of 3.25 and up, because race_gate_pose does not read base for
    // them.
    float base[9] = {};
    if (s->angle < 3.25f)
      object_orient_on_terrain(base, s->x, s->z, s->angle);
    race_gate_pose(s->orientation, base, g.gate_raise[i], s->angle);
  }
}

// The stamp holds a gate only in the tic it is made, so this must run before race_gate_animation
// in the same tic, and again in each tic the bike leans on the gate.
void start_gate_contact(bike_record *bike) {
  static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int32_t gates = gate_limit();
  for (int32_t i = 0; i < gates; i++) {
    statue *s = statue_at(game_state.gate_statues[i]);
    if (!s || !s->shape)
      continue;
    const float position[3] = {s->x, s->y, s->z};
    if (bike_collide_object(bike, s->shape, nullptr, position, s->facing_distance != 0 ? identity : s->orientation))
      s->contact_tic = game_state.current_tic;
  }
}

// ---------------------------------------------------------------- false start

int race_false_start_rule(const float position[3]) {
  if (!connect_host)
    return FALSE_START_FREE;
  // Tested before the drop, so a hold carries on past it. Each call takes one off, so the rule has
  // to run exactly once per tic for the penalty to last its stated time.
  if (false_start_tics > 0) {
    false_start_tics--;
    return FALSE_START_HELD;
  }
  const game_state_record &g = game_state;
  if (g.current_tic > g.gate_drop_tic)
    return FALSE_START_FREE;
  double dx = position[0] - false_start_origin[0];
  double dy = position[1] - false_start_origin[1];
  double dz = position[2] - false_start_origin[2];
  if (dx * dx + dy * dy + dz * dz >= 9) {
    // The wait up to the drop is added to the 15 s. With the drop at tic 1000 and the move seen at
    // tic 900 this gives 100 + 1920 = 2020, which holds tics 901 to 2920. The tic that sets it
    // still answers FALSE_START_DAB.
    false_start_tics = g.gate_drop_tic - g.current_tic + (int32_t)(15 / tic_seconds);
    console_print("15 second false start penalty");
  }
  return FALSE_START_DAB;
}

void race_false_start(bike_record *bike) {
  if (!bike)
    return;
  const dReal *p = dBodyGetPosition(bike_frame_body(bike));
  const float position[3] = {(float)p[0], (float)p[1], (float)p[2]};
  int forced = race_false_start_rule(position);
  if (forced == FALSE_START_HELD) {
    bike_set_front_brake(bike, 1);
    bike_set_rear_brake(bike, 1);
    bike_set_back_up(bike, 0);
    bike_set_clutch(bike, 0);
    bike_set_throttle(bike, 0);
  }
  // Both the held and the plain answer before the drop end here, so the dab is forced in either
  // case.
  if (forced != FALSE_START_FREE)
    bike_set_dab(bike, 1);
}

// ---------------------------------------------------------------- cutting

// Per rider of the field, the count of missed entries before each index of
// its log, so "crossed every index from lo to hi" costs one subtraction.
struct cut_field {
  const race_log *logs;
  const running_order_entry *order;
  int32_t count;
  int skip_local;
  int32_t *missed_before[MAX_SLOTS];  // count + 1 entries per rider, null for slots not in the order
  // The single allocation that the missed_before pointers point into; whoever built the field
  // frees it once.
  int32_t *block;
};

static int cut_field_build(cut_field *f, const race_log *logs, const running_order_entry *order, int32_t count,
                           int skip_local) {
  *f = cut_field{logs, order, count, skip_local, {}, nullptr};
  // Sizes the block with one entry more than each log holds. A slot listed twice is counted twice
  // here but filled once below, so the block can be too large, never too small.
  size_t total = 0;
  for (int32_t r = 0; r < count; r++) {
    int32_t slot = order[r].slot;
    if (slot >= 0 && slot < MAX_SLOTS)
      total += (size_t)(logs[slot].count > 0 ? logs[slot].count : 0) + 1;
  }
  f->block = (int32_t *)mem_alloc(total * sizeof(int32_t) + sizeof(int32_t));
  if (!f->block)
    return 0;
  int32_t *next = f->block;
  for (int32_t r = 0; r < count; r++) {
    int32_t slot = order[r].slot;
    if (slot < 0 || slot >= MAX_SLOTS || f->missed_before[slot])
      continue;
    const race_log &log = logs[slot];
    // A log without tics gets a single 0 entry, whatever its count says.
    int32_t n = log.count > 0 && log.tics ? log.count : 0;
    f->missed_before[slot] = next;
    next[0] = 0;
    // Running count of misses: tics {10, -1, -1, 40} give {0, 0, 1, 2, 2}. Entries 0..2 then hold
    // 2 - 0 = 2 misses, and entry 3 alone holds 2 - 2 = 0.
    for (int32_t i = 0; i < n; i++)
      next[i + 1] = next[i] + (log.tics[i] == -1);
    next += n + 1;
  }
  return 1;
}

// 1 when the rider crossed every index lo..hi (hi inside its log).
static int crossed_all(const cut_field *f, int32_t slot, int32_t lo, int32_t hi) {
  if (lo > hi)
    return 1;
  const int32_t *m = f->missed_before[slot];
  return lo >= 0 && hi < f->logs[slot].count && m[hi + 1] - m[lo] == 0;
}

// The field's average time from index g to index j over the stretch
// m..j-1 that the rider missed; 60 s when nobody has a time for it.
static int32_t cut_expected(const cut_field *f, int32_t g, int32_t m, int32_t j) {
  int32_t first = game_state.first_lap_length, lap = game_state.normal_lap_length;
  int64_t sum = 0;
  int32_t contributions = 0;
  for (int32_t r = 0; r < f->count; r++) {
    int32_t slot = f->order[r].slot;
    if (slot < 0 || slot >= MAX_SLOTS || !f->missed_before[slot])
      continue;
    if (f->skip_local && game_state.slot_status[slot] == SLOT_LOCAL)
      continue;
    const race_log &log = f->logs[slot];
    // Before the repeating laps, or without a normal lap, there is only one place to compare. A g
    // of -1 means the stretch begins before the first checkpoint, and its start counts as tic 0,
    // as in cut_penalty.
    if (g < first || lap <= 0) {
      int32_t tj = race_log_tic(log, j);
      int32_t tg = g < 0 ? 0 : race_log_tic(log, g);
      // The tic tests must come first: they reject a log without tics, for which crossed_all would
      // read past its single table entry. The rider being priced drops out here too, since it
      // missed the stretch.
      if (tj == -1 || tg == -1 || !crossed_all(f, slot, m, j - 1) || tj - tg < 0)
        continue;
      sum += tj - tg;
      contributions++;
      continue;
    }
    // In the repeating laps: the same stretch in every lap of the rider.
    int64_t total = 0;
    int32_t laps = 0;
    // Starts at the earliest lap holding the same stretch. With first 10, lap 8, g 21 and j 24 the
    // pairs are 13/16, 21/24, 29/32 and so on while the rider has passed e. The rider being priced
    // can count here through laps it rode in full.
    for (int64_t s = first + (g - first) % lap, e = s + (j - g); log.passed > e; s += lap, e += lap) {
      int32_t ts = race_log_tic(log, (int32_t)s), te = race_log_tic(log, (int32_t)e);
      if (ts == -1 || te == -1 || !crossed_all(f, slot, (int32_t)s, (int32_t)e) || te - ts < 0)
        continue;
      total += te - ts;
      laps++;
    }
    if (laps > 0) {
      // Each rider adds its own lap average, so one with many laps weighs no more than one with a
      // single lap.
      sum += total / laps;
      contributions++;
    }
  }
  return contributions ? (int32_t)(sum / contributions) : (int32_t)(60 / tic_seconds);
}

// Walks the passed checkpoints and prices a run of misses at the crossing that ends it; a run
// still open at the end costs nothing yet. Say index 4 was crossed at tic 1000, 5 and 6 were
// missed, and 7 came at 1100. With a field average of 400 the expected time is 400 + 128 = 528,
// the rider took 100, and 428 is added.
static int32_t cut_penalty(const cut_field *f, int32_t slot) {
  if (slot < 0 || slot >= MAX_SLOTS)
    return 0;
  const race_log &log = f->logs[slot];
  int64_t last = 0, sum = 0;
  int32_t run = 0;
  for (int32_t j = 0; j < log.passed; j++) {
    int32_t t = race_log_tic(log, j);
    if (t == -1) {
      run++;
      continue;
    }
    if (run > 0) {
      int32_t m = j - run;
      int64_t expected = (int64_t)cut_expected(f, m - 1, m, j) + (int32_t)(1 / tic_seconds);
      if (t - last < expected)
        sum += expected - (t - last);
    }
    last = t;
    run = 0;
  }
  // The sum is kept in 64 bits and saturates here instead of wrapping to a negative penalty.
  return sum > INT32_MAX ? INT32_MAX : (int32_t)sum;
}

int32_t race_cut_penalty_of(const race_log *logs, const running_order_entry *order, int32_t count, int32_t slot,
                            int skip_local) {
  cut_field f;
  if (!cut_field_build(&f, logs, order, count, skip_local))
    return 0;
  int32_t p = cut_penalty(&f, slot);
  mem_free(f.block);
  return p;
}

int race_cut_penalties(const race_log *logs, const running_order_entry *order, int32_t count, int skip_local,
                       int32_t *penalties) {
  // Cleared before the table is built, so a failed allocation leaves zeros for the listed slots.
  // Slots outside the order keep what they held.
  for (int32_t r = 0; r < count; r++)
    if (order[r].slot >= 0 && order[r].slot < MAX_SLOTS)
      penalties[order[r].slot] = 0;
  cut_field f;
  if (!cut_field_build(&f, logs, order, count, skip_local))
    return 0;
  for (int32_t r = 0; r < count; r++)
    if (order[r].slot >= 0 && order[r].slot < MAX_SLOTS)
      penalties[order[r].slot] = cut_penalty(&f, order[r].slot);
  mem_free(f.block);
  return 1;
}

// ---------------------------------------------------------------- race length

int32_t race_laps_for(int32_t passed) {
  int32_t first = game_state.first_lap_length, lap = game_state.normal_lap_length;
  // The first lap has its own length. With first 10 and lap 8, 10 to 17 checkpoints passed make 1
  // lap and 18 make 2.
  return lap != 0 && passed >= first ? (passed - first) / lap + 1 : 0;
}

int32_t race_lap_end_index(int32_t lap) {
  // Indexes count from 0, so with first 10 and lap 8 lap 1 ends at index 9 and lap 2 at 17.
  return game_state.first_lap_length - 1 + (lap - 1) * game_state.normal_lap_length;
}

void race_length_decide(const race_log *logs, const running_order_entry *order, int32_t count) {
  game_state_record &g = game_state;
  if (count <= 0)
    return;
  int32_t first = g.first_lap_length, lap = g.normal_lap_length;
  int32_t leader = order[0].passed;
  // Set once, as the marker value is gone afterwards. The result is the lap the leader is on: its
  // completed laps plus one, or 1 while it is still in the first.
  if (g.halfway_lap == UNDECIDED_LAP && g.current_tic >= g.gate_drop_tic + g.race_tics / 2)
    g.halfway_lap = lap != 0 && leader >= first ? (leader - first) / lap + 2 : 1;
  if (g.race_tics == 0 || g.current_tic < g.gate_drop_tic + g.race_tics)
    return;
  int32_t l = 1;
  // One less than the leader's completed laps, so the search starts a lap before its latest
  // finished one, but not beyond final_lap.
  int32_t q = lap != 0 && leader >= first ? (leader - first) / lap : 0;
  if (q > 0)
    l = q < g.final_lap ? q : g.final_lap;
  int32_t time_up = g.gate_drop_tic + g.race_tics;
  // Each pass looks one lap further; the logs end, so the walk does too.
  for (;;) {
    int64_t index = (int64_t)first - 1 + (int64_t)(l - 1) * lap;
    if (index < 0 || index > INT32_MAX)
      return;
    // The first crossing by any listed rider counts, not just row 0, because the leader may have
    // missed this checkpoint.
    int32_t earliest = -1;
    for (int32_t r = 0; r < count; r++) {
      int32_t slot = order[r].slot;
      if (slot < 0 || slot >= MAX_SLOTS)
        continue;
      int32_t t = race_log_tic(logs[slot], (int32_t)index);
      if (t != -1 && (earliest == -1 || t < earliest))
        earliest = t;
    }
    // Nobody has ended this lap yet, so the decision waits for a later call.
    if (earliest == -1)
      return;
    if (earliest >= time_up) {
      // The first lap ended at or after time-up fixes the length, with race_laps added on top.
      // With race_laps 2, time up at tic 10000, lap 5 ended at 9500 and lap 6 at 10300, final_lap
      // becomes 2 + 6 = 8. It is only lowered here, so later calls that start at a higher lap do
      // not move it.
      int32_t last = g.race_laps + l;
      g.final_lap = last < g.final_lap ? last : g.final_lap;
      return;
    }
    // This lap ended before time-up, so at least one more has to be ridden before the added laps.
    int32_t later = g.race_laps + l + 1;
    g.final_lap = later > g.final_lap ? later : g.final_lap;
    l++;
    if (lap == 0)
      return;  // without a normal lap there is no further lap line
  }
}
