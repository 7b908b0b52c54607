/*
 * Builds the setting records and the forty gate records as globals, so their labels and starting
 * values exist without any call from a menu screen. Sliders and choices go through the two widget
 * makers, while gate() picks the starting kind from the gate's index.
 */
#include "frontend/config_records.h"

// The count passed to choice() is written by hand beside each table: 2 here and for playback, 5
// for kinds. A label added or removed needs that count changed too.
static const char *const no_yes[] = {"No", "Yes"};
static const char *const playback[] = {"Playback Only", "Race Against"};
static const char *const kinds[] = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};

static constexpr auto *slider = &widget_slider_make;
static constexpr auto *choice = &widget_choice_make;

widget_slider setting_ghost_fade_distance = slider("Ghost Fade Distance", 10, 1, 0, 40);
widget_choice setting_time_trial_abort = choice("Backing Up Aborts Attempt", no_yes, 2, 1);
widget_choice setting_hide_rider = choice("Hide 1st Person Rider", no_yes, 2, 0);
widget_choice setting_rigid_camera = choice("Rigid 3rd person camera", no_yes, 2, 0);
widget_slider setting_first_person_height = slider("1st Person Height", 0, 0.03125, 0, 1);
widget_slider setting_first_person_angle = slider("1st Person Angle", 0, 1, 0, 40);
widget_slider setting_first_person_gimbal = slider("1st Person Gimbal", 0, 1, 0, 100);
widget_slider setting_third_person_height = slider("3rd Person Height", 5, 1, 0, 20);
widget_slider setting_third_person_distance = slider("3rd Person Distance", 10, 1, 5, 40);
widget_slider setting_volume = slider("Volume", 10, 1, 0, 10);
widget_slider setting_comp_volume = slider("Competitor Volume", 8, 1, 0, 10);
widget_choice setting_playback_mode = choice("Playback Mode", playback, 2, 0);

// The index is zero-based, so i = 19 is Gate 20 and gets kind 1, "Human"; i = 17 is Gate 18 and
// gets 2, "Robot".
static widget_choice gate(int i) {
  // "Human" on Gate 20, computer riders beside it on 18, 19 and 21 to 23.
  int kind = i == 19 ? 1 : (i == 17 || i == 18 || (i >= 20 && i <= 22)) ? 2 : 0;
  return choice("Gate", kinds, 5, kind);
}
// Each argument must equal its position, since gate() knows the gate by nothing else.
widget_choice gate_choices[CONFIG_GATE_COUNT] = {
    gate(0),  gate(1),  gate(2),  gate(3),  gate(4),  gate(5),  gate(6),  gate(7),  gate(8),  gate(9),
    gate(10), gate(11), gate(12), gate(13), gate(14), gate(15), gate(16), gate(17), gate(18), gate(19),
    gate(20), gate(21), gate(22), gate(23), gate(24), gate(25), gate(26), gate(27), gate(28), gate(29),
    gate(30), gate(31), gate(32), gate(33), gate(34), gate(35), gate(36), gate(37), gate(38), gate(39),
};
