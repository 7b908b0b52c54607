// Race rules: the starting gates' fall, the online false-start rule, the
// price of cutting the track and the decisions on a race's length (the
// halfway and final laps). The rules read riders through their crossing
// logs, so they run on plain arrays as well as on live bikes. Tics
// throughout; main thread only; nothing here allocates except the cut
// penalty's scratch table.
#pragma once

#include "state/game_state.h"

#include <cstdint>

// One rider's checkpoint timing: checkpoints passed and the crossing tic
// of each timing index (-1 = missed or not recorded). The tics stay owned
// by whoever holds the log (the bike).
struct race_log {
  int32_t passed;
  const int32_t *tics;
  int32_t count;  // entries at tics
};

// Crossing tic of index i, -1 for an index outside the log (negative ones
// too) or a missed checkpoint.
inline int32_t race_log_tic(const race_log &log, int32_t i) {
  return i < 0 || i >= log.count || !log.tics ? -1 : log.tics[i];
}

// Tics the local rider is still held by a false start (0 = none) and where
// its frame body stood at its gate.
extern int32_t false_start_tics;
extern float false_start_origin[3];

// ---------------------------------------------------------------- gates

// One tic of the gate animation on the game state's gates, with D =
// gate_drop_tic + playback_delay: before D every gate is up and at rest;
// after it a gate with a statue (gate_statues >= 0) that no rider leans on
// (contact_tics[g] != current_tic) speeds up by 0.25 per tic and falls,
// never below 0, the stored speed capped at 8 per second; a leaned-on gate
// stops. contact_tics holds one entry per gate (null: nobody leans).
void race_gates_fall(const int32_t *contact_tics);
// The gate model's orientation for its raise: the turn raise x 3pi/16 about
// the model's own x axis applied to the rows of base (the orientation on
// the ground) for a statue angle below 3.25, or the plain turn rows for a
// larger angle (a statue that faces a fixed way). out and base are
// row-major 3x3 and may be the same array.
void race_gate_pose(float out[9], const float base[9], float raise, float statue_angle);

// The race tic's gate step on the gate statues: their contact tics hold
// the gates, and each gate that was still up gets its pose (the ground
// orientation turned by its raise). Only within 10 s of the drop as the
// viewer sees it (gate_drop_tic + playback_delay); later it does nothing.
void race_gate_animation();
struct bike_record;
// Tests a bike that gets no ground and object contacts of its own (a
// replayed rider, a remote one while watching) against every gate statue
// with a shape, and stamps the contact tic of each it touches.
void start_gate_contact(bike_record *bike);

// ---------------------------------------------------------------- false start

// What the false-start rule asks of the local bike this tic.
enum {
  FALSE_START_FREE = 0,  // nothing forced
  FALSE_START_DAB,       // before the drop: dab held at 1
  FALSE_START_HELD,      // penalty: both brakes 1, back-up 0, clutch 0, throttle 0, dab 1
};
// The rule for the local human bike before its dynamics step, given its
// frame body position: only while connected (connect_host set); offline
// the gate statues hold the riders and the answer is FALSE_START_FREE.
// Moving 3 ft or more (9 ft^2) from false_start_origin before the drop
// holds the rider until 1920 tics (15 s) after it and prints
// "15 second false start penalty".
int race_false_start_rule(const float position[3]);

// The rule on a live local bike: its frame body's position measured, the
// forced controls set through the bike's setters.
void race_false_start(bike_record *bike);

// ---------------------------------------------------------------- cutting

// Cut penalty in tics of the rider in slot, measured against the riders of
// order (count rows, the rider itself among them): each stretch of missed
// checkpoints costs the time by which the rider beat the field's average
// over it plus one second (60 s when nobody else has a time for it).
// logs holds one log per slot (MAX_SLOTS). skip_local leaves the rows of
// slot status 0 out of the field (watching a network race).
int32_t race_cut_penalty_of(const race_log *logs, const running_order_entry *order, int32_t count, int32_t slot,
                            int skip_local);
// The same for every row of order at once (one scratch table for the whole
// field); penalties[slot] is set for the slots of the order. 0 when memory
// for the scratch table runs out (every penalty then 0).
int race_cut_penalties(const race_log *logs, const running_order_entry *order, int32_t count, int skip_local,
                       int32_t *penalties);

// ---------------------------------------------------------------- race length

// Laps completed by a rider who passed this many checkpoints (0 without a
// normal lap).
int32_t race_laps_for(int32_t passed);
// Timing index of the end of lap (1 = first lap).
int32_t race_lap_end_index(int32_t lap);
// The halfway and final-lap decisions after the order was sorted (row 0
// leads): fixes halfway_lap once half the time is gone and, in a timed
// race, final_lap once the leader completes the lap in which the time ran
// out. Nothing when count is 0.
void race_length_decide(const race_log *logs, const running_order_entry *order, int32_t count);
