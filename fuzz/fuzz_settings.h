// The settings and setup records the settings file and the setup files
// write, for the harnesses that check every value after a read: each
// slider in its range and finite, each choice's index inside its list.
#pragma once

#include "frontend/config.h"
#include "frontend/setup.h"
#include "fuzz/fuzz_require.h"
#include "state/settings.h"
#include "state/setup_records.h"

#include <cmath>

namespace fuzz_settings {

// Gathers pointers to the live widgets so a harness can read a file and then test the values it
// left behind. The two functions only read those widgets, can run in either order, and take their
// limits from each widget's own min, max or count. A breach goes to fuzz_require, which ends the
// process at the first failure. The table is kept by hand: a slider missing from it, and from
// stability_assists, is not checked here.
inline widget_slider *const sliders[] = {
    &setting_comp_volume,
    &setting_first_person_angle,
    &setting_first_person_gimbal,
    &setting_first_person_height,
    &setting_fov,
    &setting_ghost_fade_distance,
    &setting_ground_detail,
    &setting_ground_texture_detail,
    &setting_ground_texture_update_rate,
    &setting_laps,
    &setting_map_scale,
    &setting_minutes,
    &setting_model_detail,
    &setting_model_texture_detail,
    &setting_reshade_delay,
    &setting_roost_density,
    &setting_terrain_resync_rate,
    &setting_third_person_distance,
    &setting_third_person_height,
    &setting_treadmark_limit,
    &setting_volume,
    &setup_auto_clutch_rpms,
    &setup_brake_torque,
    &setup_direct_steering,
    &setup_fork_compression,
    &setup_fork_oil_level,
    &setup_fork_preload,
    &setup_fork_rebound,
    &setup_fork_slow_compression,
    &setup_fork_slow_rebound,
    &setup_fork_spring_rate,
    &setup_front_sprocket,
    &setup_full_lock_speed,
    &setup_land_damping_factor,
    &setup_land_damping_falloff,
    &setup_land_damping_rampup,
    &setup_leveling,
    &setup_max_dab_speed,
    &setup_max_steering_force,
    &setup_rear_brake_torque,
    &setup_rear_sprocket,
    &setup_restricted_lock,
    &setup_restricted_lock_speed,
    &setup_rider_mass_distribution,
    &setup_rider_ydamping,
    &setup_rider_yspring,
    &setup_rider_zdamping,
    &setup_rider_zspring,
    &setup_roll_damping,
    &setup_roll_limit_angle,
    &setup_roll_limit_factor,
    &setup_shock_compression,
    &setup_shock_preload,
    &setup_shock_rebound,
    &setup_shock_slow_compression,
    &setup_shock_slow_rebound,
    &setup_shock_spring_rate,
    &setup_slow_damping_factor,
    &setup_slow_damping_speed,
    &setup_stability,
    &setup_steering_damping,
    &setup_steering_strength,
};

// Every slider finite and within its range.
inline void require_sliders_in_range() {
  for (widget_slider *s : sliders) {
    // Kept apart from the range test so that the line number fuzz_require prints tells a
    // non-finite value from one out of range.
    fuzz_require(std::isfinite(s->value));
    // Both ends are allowed. A NaN in min or max also fails, since comparisons with NaN are false.
    fuzz_require(s->value >= s->min && s->value <= s->max);
  }
  // These sliders are reached through their own array, so they need no entry in the table above.
  for (widget_slider *s : stability_assists)
    fuzz_require(std::isfinite(s->value) && s->value >= s->min && s->value <= s->max);
}

// Every choice a setup file sets lies inside its list.
inline void require_setup_choices_in_range() {
  widget_choice *const choices[] = {&setup_bike,         &setup_arcade,    &setup_front_brake, &setup_rear_brake,
                                    &setup_stop_wheelies, &setup_auto_shift, &setup_auto_dab,   &setup_auto_align,
                                    &setup_reverse_steering};
  // An empty list has no valid index, so its index is ignored. With a count of 3, indexes 0 to 2
  // pass, while -1 and 3 abort.
  for (widget_choice *c : choices)
    fuzz_require(c->count == 0 || (c->index >= 0 && c->index < c->count));
  // This array holds the choices themselves rather than pointers, hence the reference, which
  // avoids copying each one.
  for (widget_choice &c : setup_textures)
    fuzz_require(c.count == 0 || (c.index >= 0 && c.index < c.count));
}

}  // namespace fuzz_settings
