// The binding records start as their defaults before any code runs.
#include "state/control_bindings.h"

#include <cmath>

const char *const control_binding_defaults[CONTROL_BINDING_COUNT][2] = {
    {"Throttle", "x"},       {"Front Brake", "c"},   {"Rear Brake", "v"},       {"Left", "left"},
    {"Right", "right"},      {"Clutch", "z"},        {"Upshift", "up"},         {"Downshift", "down"},
    {"Sit/Dab", "right ctrl"}, {"Back up", "b"},     {"Lean Forward", "n"},     {"Lean Backward", "m"},
    {"Pause", "pause"},      {"Step", "."},          {"Rewind", "\\"},          {"Skip", "/"},
    {"Previous Bike", "["},  {"Next Bike", "]"},     {"Chat", "t"},             {"Screenshot", "s"},
};

#define CONTROL_BINDING_DEFAULT(i) \
  {control_binding_defaults[i][0], control_binding_defaults[i][1], 0, nullptr, nullptr, 0, 0, {-1, -1, -1, -1}}

// Initialised in this file, after the defaults above, so the records hold
// their default keys before any code runs.
control_binding control_bindings[CONTROL_BINDING_COUNT] = {
    CONTROL_BINDING_DEFAULT(0),
    CONTROL_BINDING_DEFAULT(1),
    CONTROL_BINDING_DEFAULT(2),
    CONTROL_BINDING_DEFAULT(3),
    CONTROL_BINDING_DEFAULT(4),
    CONTROL_BINDING_DEFAULT(5),
    CONTROL_BINDING_DEFAULT(6),
    CONTROL_BINDING_DEFAULT(7),
    CONTROL_BINDING_DEFAULT(8),
    CONTROL_BINDING_DEFAULT(9),
    CONTROL_BINDING_DEFAULT(10),
    CONTROL_BINDING_DEFAULT(11),
    CONTROL_BINDING_DEFAULT(12),
    CONTROL_BINDING_DEFAULT(13),
    CONTROL_BINDING_DEFAULT(14),
    CONTROL_BINDING_DEFAULT(15),
    CONTROL_BINDING_DEFAULT(16),
    CONTROL_BINDING_DEFAULT(17),
    CONTROL_BINDING_DEFAULT(18),
    CONTROL_BINDING_DEFAULT(19),
};
#undef CONTROL_BINDING_DEFAULT

float control_binding_axis_value(const control_binding *binding, float reading) {
  // Ends too close together (or not numbers at all, as a hand-edited file
  // may give) would divide into a NaN that passes every clamp below and
  // reaches the physics: such a binding reads 0.
  float zero = binding->axis_zero, one = binding->axis_one;
  if (!std::isfinite(zero) || !std::isfinite(one) || std::fabs(one - zero) < 1e-6f || !std::isfinite(reading))
    return 0;
  // In double: ends and readings near the float range's limits would
  // overflow both differences to infinity and divide into a NaN.
  double v = ((double)reading - zero) / ((double)one - zero);
  return v < 0 ? 0.0f : v > 1 ? 1.0f : (float)v;
}
