// The race tic: one tic of 1/128 s for every rider slot, in a fixed order
// that the physics results depend on: the script's tic, replayed riders
// posed, contacts (every bike simulated here against the ground and the
// statues, then every pair of them fastest first; replayed riders only
// against the starting gates; the ground contacts worked out on worker
// threads and made in slot order, so the results do not depend on them), dirt and wheel marks, one world step, tyre
// wear, each slot's driver, dynamics and checkpoints, the roost, the gates,
// the tic counter, demos, the time-trial lap check and the suspension
// graph. Main thread only; allocates nothing (the bike lists live on the
// stack) but the contact queues' buffer when a larger field first needs it.
#pragma once

#include <ode/ode.h>

#include <cstdint>

struct bike_record;

// The suspension graph record and its switch are in state/game_state.h.

// One tic, in order; called once per tic the frame step covers.
void race_tic();

// Steps 4 and 5: the contacts of the tic, offline or online (connect_host
// set).
void race_tic_contacts();
// The contact list of the tic offline: every bike simulated here (status 0
// or 2) in slot order, before the speed sort; the count. Replayed riders
// are left out (they meet only the starting gates).
int32_t race_tic_simulated_bikes(bike_record **list);
// 1 while the replayed riders still meet the starting gates: up to 10 s
// after the gate drop (the tics before it included).
int race_tic_gate_window();
// The slots that get dirt and wheel marks this tic, in serving order: the
// occupied slots in slot order, rotated so that position current_tic mod n
// is served first. The count.
int32_t race_tic_dirt_order(int32_t *slots);
// The fewest simulated bikes per worker thread in the tic's ground contacts
// (a bike's take some microseconds, less than waking a thread); a field
// under twice this stays on the main thread. Tests set 1.
inline int32_t race_tic_bikes_per_thread = 8;
// The world step the tic makes: dWorldStep, or a wrapper of it that a
// benchmark puts here to time the bare step inside the whole tic.
extern int (*race_world_step)(dWorldID world, dReal seconds);
// One world step of a tic; the contact group emptied after it.
void race_tic_world_step();
// Step 9: per slot in slot order, the computer rider's controls, the
// false-start rule online, the dynamics step and the checkpoint progress.
void race_tic_bike_steps();
// Step 15: one sample of the viewed slot's fork and shock (see
// suspension_graph_record).
void race_tic_graph_sample();

// Sorts the list fastest first (in-place heap sort).
void riders_sort_by_speed(bike_record **list, int32_t length);
