// Computer riders: a bike driven by writing its control fields directly
// (throttle, clutch, brakes, steering, dab, gear and a few steering setup
// values), not through the clamping setters. Once per tic, before the
// bike's dynamics step, the race tic calls autopilot_tick for every slot
// of a computer rider. The rider follows a path of racing-line samples
// (bike->path), appending the next section's line as it nears the end;
// it holds and launches at the start gate, leans by the curvature of the
// path ahead, limits its speed by grip, jumps and riders ahead, and falls
// back to a slow recovery when it stops making progress. Reads the line
// table, the clock and the start tics in game_state; draws from the shared
// MT19937. Main thread only; no GL.
#pragma once

#include <cstdint>

struct bike_record;

// One row of the personality table: how a rider plans and how fast it
// reacts to the gate.
struct autopilot_personality {
  int32_t plan_kind;          // 0..3 (autopilot_plan.h)
  int32_t leading_plan_kind;  // the kind while leading by more than the threshold
  float lead_threshold;       // seconds
  float reaction_min, reaction_max;  // seconds after the gate drop
};

enum { AUTOPILOT_PERSONALITIES = 5 };  // row 0 serves riders without one
extern const autopilot_personality autopilot_personalities[AUTOPILOT_PERSONALITIES];

// Sets the personality from the rider name: "orrin" 1, "halden" 2, "ferro"
// 3, "tester" 4; any other name (or null) logs that it was not found and
// gives 1.
void autopilot_set_personality(bike_record *bike, const char *rider_name);

// One tic of computer control; nothing for personality 0.
void autopilot_tick(bike_record *bike);
// The normal driving step (recovery counter 0).
void autopilot_drive(bike_record *bike);
// Throttle, brakes and clutch toward target speed s at speed v (units/s).
void autopilot_speed_control(bike_record *bike, float v, float s);
// The standing-still controls: both brakes, no clutch, dab, second gear.
void autopilot_hold(bike_record *bike);
