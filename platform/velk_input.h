// VELK input names: keys, mouse buttons and controller buttons named as the
// binding menus show them and the settings file stores them, turned into the
// event codes of velk.h and back; device axes opened, read and released by
// name through small handles. Everything here runs on the main thread.
#pragma once

#include <cstdint>

#include "platform/velk.h"

struct velk_device;

// An open device axis. The device's open count counts the handles; the
// device is opened with the first and closed with the last.
struct velk_axis_handle {
  velk_device *device;
  int axis;
};

// ---------------------------------------------------------------- keys

// Event code of a key or mouse-button name: exact match first (special
// names, the system's key names, the built-in names), then the same loosely
// (case, blanks and '_' alike), then "0x%x" with a scan code up to 0x1FF.
// 1 and *code set, or 0 with *code untouched. No aliases, no devices.
int velk_key_code(uint32_t *code, const char *name);
// The name of an event code (the release bit is ignored), interned, or null
// for a code nothing is named for. Every name given reads back to the same
// code through velk_bind_key. ctx may be null (no device names then).
const char *velk_key_name(velk_context *ctx, uint32_t code);
// Resolves the name's alias, then tries the keys and, failing that, the
// window's device buttons. 1 and *code set, or 0 with *code untouched.
int velk_bind_key(velk_context *ctx, uint32_t *code, const char *name);
// Device buttons only: "Device.key[N]" or "Device button N", N 0 to 255.
// Switches the device's polling on; 1 and *code set, or 0.
int velk_bind_device_button(velk_context *ctx, uint32_t *code, const char *name);
// Loose comparison: white space and '_' count as one blank each, letters
// compare without case; 0 when equal (then the texts end together).
int velk_name_compare(const char *a, const char *b);

// ---------------------------------------------------------------- axes

// A handle on the named axis ("Device.axis[N]" or "Device axis N", after
// alias resolution), or null for no such axis, a device that refuses to
// open or no memory. Free it with velk_release_axis.
velk_axis_handle *velk_open_axis(velk_context *ctx, const char *name);
// The axis value: sticks -32768 to 32767, triggers 0 to 32767, the cursor in
// the frame's pixels (not window points), a relative axis (the mouse's) the
// motion since it was last read. 0 for a null handle.
int32_t velk_read_axis(velk_axis_handle *handle);
// Frees the handle, closing the device's axes with the last one (null is
// ignored).
void velk_release_axis(velk_axis_handle *handle);
