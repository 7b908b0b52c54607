// Control bindings: back to the defaults, lookup by name, resolution and
// the rows of the controls screen.
#include "frontend/control_bindings.h"

#include "core/text.h"
#include "frontend/widget.h"
#include "platform/velk_input.h"
#include "render/gl_queue.h"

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

// ---------------------------------------------------------------- rows

control_binding *capture_target;

// Widths of a row's label column, its value column and the whole row,
// panel units: the list width split a quarter to three quarters.
static const float LABEL_COLUMN = 10.499167f, VALUE_COLUMN = 31.497502f, ROW_WIDTH = 41.99667f;

void control_binding_text(const control_binding *binding, char *buffer, size_t size) {
  if (binding == capture_target)
    string_format(buffer, size, "<<PRESS A KEY>>");
  else if (binding->key_name)
    string_format(buffer, size, "%.1023s", binding->key_name);
  else if (binding->axis_name)
    string_format(buffer, size, "%.1000s %s", binding->axis_name,
                  binding->axis_one >= 0 ? "(Positive)" : "(Negative)");
  else
    string_format(buffer, size, "None");
}

void control_binding_label(control_binding *binding, int selected, const float origin[2], const float scale[2]) {
  char text[1024];
  control_binding_text(binding, text, sizeof text);
  widget_row_rect(&binding->rect, origin, scale, ROW_WIDTH);
  const widget_colour_pair &label = widget_palette[WIDGET_LABEL];
  widget_draw_title(binding->label ? binding->label : "", &label.text, &label.box, LABEL_COLUMN - WIDGET_BORDER, 0);
  qzglPushMatrix();
  qzglTranslatef(LABEL_COLUMN + WIDGET_BORDER, 0, 0);
  const widget_colour_pair &value = widget_palette[selected ? WIDGET_SELECTED : WIDGET_NORMAL];
  widget_draw_title(text, &value.text, &value.box, VALUE_COLUMN - WIDGET_BORDER, 0);
  qzglPopMatrix();
}
