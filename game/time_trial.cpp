// The time trial: restarts, the lap check and the ghost.
#include "game/time_trial.h"

#include "bike/autopilot_progress.h"
#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_laps.h"
#include "bike/bike_presence.h"
#include "core/stream.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "state/game_state.h"
#include "game/race_grid.h"
#include "game/race_results.h"
#include "game/track_list.h"
#include "game/track_load.h"

#include <cmath>

int32_t restart_checkpoints_back = 2;

static int32_t noted_laps[2];

// The normal lap occupies indices first to first + normal - 1, and the result stays in that range.
// With first 5 and normal 4, back 2 gives 7; back 0 gives 9, which wraps to 5; back 10 gives -1,
// which is raised to 5.
int32_t time_trial_restart_entry(int32_t first, int32_t normal, int32_t back) {
  int32_t p = first + normal - back;
  if (p < first)
    p = first;
  if (normal <= 0 || p < 0)
    return 0;
  return first + (p - first) % normal;
}

void race_restart() {
  game_state_record &g = game_state;
  // Runs before the checks, so demos stop even when the restart itself is given up for want of a
  // bike or checkpoints.
  demo_stop();
  bike_record *bike = g.bikes[0];
  if (!bike || g.checkpoint_count <= 0)
    return;
  int32_t first = g.first_lap_length, normal = g.normal_lap_length;
  int32_t entry = time_trial_restart_entry(first, normal, restart_checkpoints_back);
  if (entry < 0 || entry >= MAX_LAP_ENTRIES)
    return;
  int32_t gate = g.lap_gates[entry];
  // A timed entry carries the flag on top of its checkpoint index; it has to come off before the
  // index can be range-checked and used.
  if (gate >= TIMED_GATE_FLAG)
    gate -= TIMED_GATE_FLAG;
  if (gate < 0 || gate >= g.checkpoint_count)
    return;
  const checkpoint &c = g.checkpoints[gate];
  // Heading h points along (-sin h, -cos h), hence both minus signs: a line directed along -z
  // gives heading 0.
  float heading = atan2f(-c.direction[0], -c.direction[2]);
  float height = race_grid_ground(g.terrain, c.centre[0], c.centre[2]);
  race_grid_set_down(bike, c.centre[0], height, c.centre[2], heading, bike_collide);
  // Contact joints made at the old position would otherwise still act on the bike's bodies after
  // the move.
  if (g.contact_group)
    dJointGroupEmpty(g.contact_group);
  race_set_checkpoints_passed(bike, first - 1 > 0 ? first - 1 : 0);
  last_lap_tics = 0;
  if (!results_final)
    results_update();
}

// With first 5 and normal 4 the entries 4 to 8 must all have a tick, and the time is tick 8 minus
// tick 4. The result 0 therefore means no complete lap, and note_best ignores it.
int32_t time_trial_lap_tics(const bike_record *bike) {
  const game_state_record &g = game_state;
  if (!bike)
    return 0;
  int32_t first = g.first_lap_length, last = g.first_lap_length + g.normal_lap_length - 1;
  for (int32_t i = first - 1; i <= last; i++)
    if (race_checkpoint_tick(bike, i) < 0)
      return 0;
  return race_checkpoint_tick(bike, last) - race_checkpoint_tick(bike, first - 1);
}

static int32_t laps_of(int32_t slot) {
  const bike_record *b = game_state.bikes[slot];
  return b ? race_laps_completed(b) : 0;
}

void time_trial_note_laps() {
  noted_laps[0] = laps_of(0);
  noted_laps[1] = laps_of(1);
}

// A best time of 0 or less stands for none yet, so the first positive time is taken as it is.
static void note_best(int32_t tics) {
  if (tics > 0 && (best_lap_tics <= 0 || tics < best_lap_tics))
    best_lap_tics = tics;
}

// Copies "lastlap.qzdemo" into the temporary fastlap file in blocks of
// 1024 bytes.
static int copy_lap(stream *out, void *context) {
  // The context is the lastlap name handed through stream_save_replacing. A source that does not
  // open or a short write returns 0.
  stream *in = stream_open((const char *)context, "rb");
  if (!in)
    return 0;
  uint8_t block[1024];
  size_t n;
  int ok = 1;
  while (ok && (n = stream_read(in, block, sizeof block)) > 0)
    ok = stream_write(out, block, n) == n;
  stream_close(in);
  return ok;
}

void time_trial_lap_check() {
  game_state_record &g = game_state;
  int32_t laps0 = laps_of(0), laps1 = laps_of(1);
  int ghost_lap = g.bikes[1] && laps1 != noted_laps[1];
  int rider_lap = g.bikes[0] && laps0 != noted_laps[0];
  // A second call in the same tic finds nothing new.
  noted_laps[0] = laps0;
  noted_laps[1] = laps1;
  if (ghost_lap)
    note_best(time_trial_lap_tics(g.bikes[1]));
  if (!rider_lap)
    return;
  // Both counts are read before they are reset further down. Without a ghost w is -1, so a valid
  // rider count is ahead of it.
  int32_t v = race_checkpoints_passed(g.bikes[0]);
  int32_t w = g.bikes[1] ? race_checkpoints_passed(g.bikes[1]) : -1;
  demo_stop();
  if (g.checkpoint_count <= 0 || !g.track_folder)
    return;
  char fastlap[1100], lastlap[1100];
  track_file_name(fastlap, sizeof fastlap, g.track_folder, "fastlap.qzdemo");
  track_file_name(lastlap, sizeof lastlap, g.track_folder, "lastlap.qzdemo");
  stream *probe = stream_open(fastlap, "rb");
  int have_fastlap = probe != nullptr;
  if (probe)
    stream_close(probe);
  bike_record *rider = g.bikes[0];
  int32_t lap = time_trial_lap_tics(rider);
  last_lap_tics = lap;
  note_best(lap);
  // Through a temporary file renamed into place: the old best lap stays
  // whole until the new one is.
  if (!have_fastlap || (lap > 0 && v >= 0 && v > w))
    stream_save_replacing(fastlap, copy_lap, lastlap);

  // Ghosts and rider get the same starting count, which is what makes comparing v with w
  // meaningful when the next lap ends.
  int32_t start = g.first_lap_length - 1 > 0 ? g.first_lap_length - 1 : 0;
  if (demo_open_playback())
    for (int32_t r = 0; r < demo_play.rider_count && r < MAX_SLOTS - 1; r++) {
      // Playback rider r goes to slot r + 1, leaving slot 0 to the player; the loop bound keeps
      // the last ghost inside MAX_SLOTS.
      bike_record *ghost = demo_rider_bike(r, r + 1);
      if (!ghost)
        continue;
      bike_hide(ghost);
      race_set_checkpoints_passed(ghost, start);
    }
  // The rider stands on the lap line it just crossed: counted back to
  // before it, the progress step credits it again now, so the new lap
  // starts with this tic.
  race_set_checkpoints_passed(rider, start);
  race_checkpoint_progress(rider);
  // The resets above changed the lap counts, so they are noted again; otherwise the next
  // comparison could take that change for a finished lap.
  noted_laps[0] = laps_of(0);
  noted_laps[1] = laps_of(1);
  // Recording goes to "lastlap.qzdemo" again, so it may start only after the finished lap has been
  // copied from that file.
  demo_open_record();
  demo_record_states(1);
  if (!results_final)
    results_update();
}
