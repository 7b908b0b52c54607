// Setting records the settings file holds that the menu screens bring;
// declared here until those screens land with them. Main thread only.
#pragma once

#include "state/widget_records.h"

enum { CONFIG_GATE_COUNT = 40 };

extern widget_slider setting_ghost_fade_distance;
extern widget_choice setting_time_trial_abort;
extern widget_choice setting_hide_rider;
extern widget_choice setting_rigid_camera;
extern widget_slider setting_first_person_height;
extern widget_slider setting_first_person_angle;
extern widget_slider setting_first_person_gimbal;
extern widget_slider setting_third_person_height;
extern widget_slider setting_third_person_distance;
extern widget_slider setting_volume;
extern widget_slider setting_comp_volume;
extern widget_choice setting_playback_mode;
extern widget_choice gate_choices[CONFIG_GATE_COUNT];
