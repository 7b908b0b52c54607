// A virtual joystick for tests: a flight stick of three axes and five
// buttons that the platform lists like a real device ("VirtualFlightStick"),
// whose axes the test sets. Main thread only.
#pragma once

#include <cstdint>

struct velk_virtual_stick;

// Attaches and opens one; null with velk_last_error set on failure.
velk_virtual_stick *velk_virtual_stick_attach();
// Sets axis (0 .. 2) to value (-32768 .. 32767); 1, or 0 when it cannot.
int velk_virtual_stick_set_axis(velk_virtual_stick *stick, int axis, int16_t value);
// Closes and detaches it (null: nothing).
void velk_virtual_stick_detach(velk_virtual_stick *stick);
