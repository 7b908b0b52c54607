// The widget toolkit: drawing the setting records and taking their keys.
// Main thread only.
#pragma once

#include "game/screen_frame.h"
#include "state/widget_records.h"
