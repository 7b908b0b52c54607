// Erosion sampling: once per tic and wheel, while erosion is on, how hard
// the tyre works the ground becomes a sub-sample; sub-samples average into
// one sample per unit of travel (at most 15 tics' worth), and up to 64
// samples form a batch that is coded into an erosion message and handed
// on (erode_forward: the network when there is one, else straight to the
// local queue). Every machine deforms its ground from the same decoded
// samples. Main thread only, inside the race tic; the tic and the terrain
// come from game_state.
#pragma once

#include "terrain/contact_record.h"
#include "terrain/erode_message.h"

#include <cstddef>
#include <cstdint>

// One wheel's batch and pending sub-samples (two in every bike).
struct wheel_erode {
  erode_sample samples[ERODE_BATCH_MAX];
  float step_box[4];  // smallest x step, smallest z step, largest x step, largest z step
  int32_t last_sample_tic;
  int32_t sample_count;      // 0..64
  float last_position[2];    // x, z of the previous working tic
  float accumulator[4];      // sums of x, z, force x, force z of the pending sub-samples
  float travel;              // distance worked since the last sample, the part past 1 carried
  int32_t pending;           // sub-samples in the accumulator, 0..15
};

// What the last wheel_erode_update saw (0 when off the ground): wheel
// speed, slip speed, the lateral and longitudinal parts of the ground
// force and of the working force.
extern float tire_debug_values[6];

// Samples one wheel for this tic (front 1 for the front wheel), reading
// the wheel's contact (point, velocity, depth, body, joint feedback).
void wheel_erode_update(wheel_erode *we, const bike_wheel_contact *contact, int front);
// Closes the pending sub-samples into one sample (sending the batch first
// when it is full, or without the new sample when it would widen the step
// range past 64 units or a step past the codes' range).
void erode_add_sample(wheel_erode *we);
// Codes the batch and hands it on; nothing for an empty batch. The batch
// itself is not cleared.
void erode_send_batch(wheel_erode *we);
// Forgets the batch and everything pending (bike reset).
void erode_batch_reset(wheel_erode *we);
// "speed=..\nslip=..\nfx=..\nfz=..\npfx=..\npfz=..\n" of tire_debug_values
// (forces negated), at most size - 1 characters, always terminated.
void tire_debug_text(char *buffer, size_t size);
