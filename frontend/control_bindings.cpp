// Control bindings: back to the defaults, lookup by name, resolution.
#include "frontend/control_bindings.h"

#include "platform/velk_input.h"

#include <cstring>

void control_bindings_reset() {
  control_bindings_release();
  for (int i = 0; i < CONTROL_BINDING_COUNT; i++) {
    control_binding &b = control_bindings[i];
    b = {};
    b.label = control_binding_defaults[i][0];
    b.key_name = control_binding_defaults[i][1];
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
