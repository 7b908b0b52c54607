// Flaggers and checkpoint flags of the scene.
#include "game/scene_flaggers.h"

#include "bike/bike.h"
#include "game/billboard.h"
#include "state/game_state.h"
#include "state/run_options.h"
#include "game/statue.h"
#include "game/track_objects.h"
#include "render/tex_anim.h"

#include <cmath>

namespace {

// Gives the billboard the texture; a change stops the old animation and
// starts the new one at this tic.
void show_texture(billboard *b, int32_t texture) {
  // Returning early lets a running animation continue; otherwise every frame would restart it.
  if (b->texture == texture)
    return;
  if (b->texture)
    tex_anim_stop((GLuint)b->texture);
  b->texture = texture;
  if (texture)
    tex_anim_start((GLuint)texture, game_state.current_tic);
}

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

void update_start_flagger(double t, double v) {
  start_flagger_record &f = start_flagger;
  billboard *b = billboard_at(f.billboard);
  if (!b)
    return;
  // The walk begins one second after v: with v = 30 and 4 walk seconds, t = 33 gives w = 0.5. A
  // walk of no length jumps from a to b at t = 31 instead of dividing by zero.
  double w = f.walk_seconds > 0 ? clamp01((t - 1 - v) / f.walk_seconds) : (t - 1 - v >= 0 ? 1 : 0);
  b->x = (float)(f.a[0] + (f.b[0] - f.a[0]) * w);
  b->y = (float)(f.a[1] + (f.b[1] - f.a[1]) * w);
  b->z = (float)(f.a[2] + (f.b[2] - f.a[2]) * w);
  // The interpolated height is relative to the ground, so the terrain height at the new x and z
  // goes on top.
  b->y += track_ground_height(game_state.terrain, b->x, b->z);
  show_texture(b, f.textures[start_flagger_board(t, v, f.walk_seconds)]);
}

void update_lap_flagger() {
  const game_state_record &g = game_state;
  billboard *b = billboard_at(lap_flagger.billboard);
  if (!b)
    return;
  int32_t F = g.first_lap_length, N = g.normal_lap_length;
  int32_t c = g.running_count > 0 ? g.running_order[0].passed : 0;
  int32_t n = flagger_laps_done(c, F, N);
  // The passed count at which lap n was completed: with F = 10 and N = 8, lap 1 gives 9 and lap 2
  // gives 17.
  int32_t line = n > 0 ? F - 1 + (n - 1) * N : 0;
  int32_t L = g.final_lap;
  // A timed race whose clock ran out as the leader crossed the line: the
  // laps still to ride become the limit for this frame.
  if (c == line && g.gate_drop_tic + g.race_tics <= g.current_tic && n + g.race_laps < L)
    L = n + g.race_laps;
  show_texture(b, lap_flagger.textures[lap_flagger_board(n, L, g.halfway_lap)]);
}

// Marks the checkpoint each fallen rider is heading for, then waves the
// flag of every checkpoint flagger that watches a marked one.
void update_checkpoint_flags() {
  game_state_record &g = game_state;
  // Marks are rebuilt from nothing each frame, so a rider who gets up stops the waving without
  // further bookkeeping.
  for (int32_t i = 0; i < g.checkpoint_count; i++)
    g.checkpoints[i].flags = 0;
  int32_t F = g.first_lap_length, N = g.normal_lap_length;
  int online = connect_host != nullptr;
  for (int32_t r = 0; r < g.running_count; r++) {
    int32_t slot = g.running_order[r].slot;
    if (slot < 0 || slot >= MAX_SLOTS || !g.bikes[slot])
      continue;
    if (online && g.slot_status[slot] == SLOT_REPLAYED)
      continue;
    if (!bike_rider_down(g.bikes[slot]))
      continue;
    int32_t c = g.running_order[r].passed;
    // Index of the next gate in lap_gates, where the normal lap's entries follow the F first-lap
    // ones and repeat: F = 10, N = 8 and c = 20 give 12. The N test keeps the modulo from dividing
    // by zero.
    int32_t p = c < 0 || N == 0 ? 0 : c < F ? c : F + (c - F) % N;
    if (p < 0 || p >= F + N || p >= MAX_LAP_ENTRIES)
      continue;
    int32_t e = g.lap_gates[p];
    // Timed gates hold their checkpoint number with TIMED_GATE_FLAG added, so it comes off before
    // the number is used as an index.
    if (e >= TIMED_GATE_FLAG)
      e -= TIMED_GATE_FLAG;
    if (e >= 0 && e < g.checkpoint_count)
      g.checkpoints[e].flags = 1;
  }
  for (int32_t i = 0; i < checkpoint_flaggers.count; i++) {
    const checkpoint_flagger &f = ((const checkpoint_flagger *)checkpoint_flaggers.data)[i];
    billboard *b = billboard_at(f.billboard);
    if (!b)
      continue;
    int flagged = 0;
    // One marked checkpoint is enough; numbers outside the checkpoint range are passed over.
    for (int32_t k : f.checkpoints)
      if (k >= 0 && k < g.checkpoint_count && g.checkpoints[k].flags)
        flagged = 1;
    show_texture(b, flagged ? f.flag_texture : f.texture);
  }
}

}  // namespace

// With v = 30 and walk = 4 the board is 0 before 30.1, 1 before 30.4, 2 before 31, 3 during the
// walk until 35 and 4 from then on.
int32_t start_flagger_board(double t, double v, double walk) {
  if (t < v + 0.1)
    return 0;
  if (t < v + 0.4)
    return 1;
  if (t < v + 1)
    return 2;
  if (t < v + 1 + walk)
    return 3;
  return 4;
}

// The finish and last-lap tests come first, so they win over the halfway board: with L = 2 and
// halfway = 1, n = 1 shows board 2.
int32_t lap_flagger_board(int32_t n, int32_t L, int32_t halfway) {
  if (n >= L)
    return 3;
  if (n == L - 1)
    return 2;
  return n == halfway ? 1 : 0;
}

// With F = 10 and N = 8, c = 8 gives 0, c = 9 gives 1 and c = 17 gives 2. Without a normal lap the
// result stays 0, which also avoids the division.
int32_t flagger_laps_done(int32_t c, int32_t F, int32_t N) {
  if (N > 0 && c + 1 >= F)
    return (c + 1 - F) / N + 1;
  return 0;
}

void scene_flaggers_update() {
  const game_state_record &g = game_state;
  if (g.first_lap_length + g.normal_lap_length == 0)
    return;
  double t = g.current_tic * tic_seconds;
  // Rounded down to a whole second, so the board times count from a second boundary.
  double v = std::floor(g.start_sequence_tic * tic_seconds);
  update_start_flagger(t, v);
  update_lap_flagger();
  update_checkpoint_flags();
}
