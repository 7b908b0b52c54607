// Control bindings: defaults, lookup by name, resolution, axis values.
#include "frontend/control_bindings.h"

#include "platform/velk_input.h"

#include <cstring>

control_binding control_bindings[CONTROL_BINDING_COUNT];

namespace {

const char *const default_bindings[CONTROL_BINDING_COUNT][2] = {
    {"Throttle", "x"},       {"Front Brake", "c"},   {"Rear Brake", "v"},       {"Left", "left"},
    {"Right", "right"},      {"Clutch", "z"},        {"Upshift", "up"},         {"Downshift", "down"},
    {"Sit/Dab", "right ctrl"}, {"Back up", "b"},     {"Lean Forward", "n"},     {"Lean Backward", "m"},
    {"Pause", "pause"},      {"Step", "."},          {"Rewind", "\\"},          {"Skip", "/"},
    {"Previous Bike", "["},  {"Next Bike", "]"},     {"Chat", "t"},             {"Screenshot", "s"},
};

// Bindings start as their defaults before any code runs.
struct defaults_at_start {
  defaults_at_start() { control_bindings_reset(); }
} defaults_at_start_instance;

}  // namespace

void control_bindings_reset() {
  control_bindings_release();
  for (int i = 0; i < CONTROL_BINDING_COUNT; i++) {
    control_binding &b = control_bindings[i];
    b = {};
    b.label = default_bindings[i][0];
    b.key_name = default_bindings[i][1];
    b.rect = {-1, -1, -1, -1};
  }
}

control_binding *control_binding_find(const char *label) {
  if (!label)
    return nullptr;
  for (control_binding &b : control_bindings)
    if (b.label && strcmp(b.label, label) == 0)
      return &b;
  return nullptr;
}

void control_binding_resolve(velk_context *ctx, control_binding *binding) {
  if (binding->key_name) {
    uint32_t code = (uint32_t)binding->event_code;
    if (velk_bind_key(ctx, &code, binding->key_name))
      binding->event_code = (int32_t)code;
  } else if (binding->axis_name) {
    if (binding->axis_handle)
      velk_release_axis(binding->axis_handle);
    binding->axis_handle = ctx ? velk_open_axis(ctx, binding->axis_name) : nullptr;
  }
}

void control_bindings_resolve_all(velk_context *ctx) {
  for (control_binding &b : control_bindings)
    control_binding_resolve(ctx, &b);
}

void control_bindings_release() {
  for (control_binding &b : control_bindings) {
    if (b.axis_handle)
      velk_release_axis(b.axis_handle);
    b.axis_handle = nullptr;
  }
}

float control_binding_axis_value(const control_binding *binding, float reading) {
  float span = binding->axis_one - binding->axis_zero;
  if (span == 0)
    return 0;
  float v = (reading - binding->axis_zero) / span;
  return v < 0 ? 0 : v > 1 ? 1 : v;
}
