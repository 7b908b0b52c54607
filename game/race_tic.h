// The race tic: one tic of 1/128 s for every rider slot. For now it runs
// the physics of the tic in its fixed order: contacts of every bike
// simulated here with the ground (and then of every pair of them, fastest
// first), one world step, the contact group emptied, then each slot's
// dynamics step; and the tic counter moves on. Main thread only; allocates
// nothing (the bike lists live on the stack).
#pragma once

#include <cstdint>

struct bike_record;

// One tic: race_tic_physics, then current_tic + 1.
void race_tic();
// The physics half of the tic: the three stages below in order.
void race_tic_physics();
// Ground contacts of every bike simulated here, then every pair of them,
// fastest first.
void race_tic_contacts();
// One world step of a tic; the contact group emptied after it.
void race_tic_world_step();
// The dynamics step of every slot's bike, in slot order.
void race_tic_bike_steps();
// Heap sift-down over bike pointers keyed by frame speed: the slower child
// (the left of equals) rises while the parent is strictly faster.
void riders_sift_down_by_speed(bike_record **list, int32_t length, int32_t start);
// Sorts the list fastest first (in-place heap sort).
void riders_sort_by_speed(bike_record **list, int32_t length);
