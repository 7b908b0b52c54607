// The bike setup screens on the real records, in-process over the default
// data: the physical values of the suspension screen, the stability
// slider, the apply rule against a moving bike, and which changes mark the
// rider's description to be sent again.
#include "frontend/menu.h"
#include "frontend/menu_bike_setup.h"
#include "frontend/menu_lists.h"
#include "frontend/menu_records.h"

#include "bike/bike.h"
#include "bike/bike_info.h"
#include "core/console.h"
#include "core/console_globals.h"
#include "frontend/setup.h"
#include "frontend/texture_lists.h"
#include "menu_fixture.h"
#include "state/settings.h"
#include "state/setup_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace menu_fixture;

// refusals() looks for this text in the console, so it must match the printed message to the
// letter, including the two spaces.
const char *const refusal = "Settings not applied.  Mechanic can't keep up error.";

// The key acts on whatever menu_screen and menu_selection hold, so a test sets those two first.
void press(uint32_t code, int times = 1) {
  for (int i = 0; i < times; i++)
    menu_key(code);
}

class BikeSetup : public menus {
 protected:
  // Whole records are kept, not just the index, because some tests point names and count at lists
  // of their own.
  widget_choice saved_bike, saved_texture;
  widget_slider *sliders_saved[SUSPENSION_ITEMS - 1];
  void SetUp() override {
    menus::SetUp();
    setup_records_init();
    saved_bike = setup_bike;
    saved_texture = setup_textures[TEXTURE_BIKE];
    ASSERT_TRUE(widget_choice_select(&setup_bike, "yz250f(2017)"));
    menu_screen = MENU_SCREEN_BIKE_SETUP;
    client_info_pending = 0;
    // The first refusal is silent and the next one prints, so one left over from an earlier test
    // would make a test's first refusal print.
    setup_refusals_reset();
  }
  void TearDown() override {
    setup_bike = saved_bike;
    setup_textures[TEXTURE_BIKE] = saved_texture;
    client_info_pending = 0;
    setup_refusals_reset();
    menus::TearDown();
  }
  static std::string value_text(int32_t item) {
    char text[64];
    suspension_value_text(item, text, sizeof text);
    return text;
  }
  static std::string format(const char *pattern, double value) {
    char text[64];
    snprintf(text, sizeof text, pattern, value);
    return text;
  }
  static int32_t refusals() {
    int32_t found = 0;
    // This counts all lines still held by the console, including those of earlier tests. Tests
    // therefore take the count beforehand and compare against it.
    for (const auto &line : console_lines.lines)
      found += strstr(line, refusal) != nullptr;
    return found;
  }
};

TEST_F(BikeSetup, SuspensionScreenShowsTheBikesPhysicalValues) {
  const bike_info *info = bike_info_lookup("yz250f(2017)");
  ASSERT_NE(info, nullptr);
  // Interpolated between the model's limits: lbf/ft to kg/mm (half for a
  // fork leg), feet to millimetres.
  auto blend = [](const float *pair, double x) { return pair[0] + (pair[1] - pair[0]) * x; };
  // A pound is 0.45359237 kg and a foot 304.8 mm, so 1000 lbf/ft comes to about 1.488 kg/mm, or
  // 0.744 for one fork leg.
  const double lbf_ft = 0.45359237 / 304.8;
  // The spring, preload and oil sliders are percentages between the model's two limits: 30 blends
  // at 0.3, 0 gives the lower entry and 100 the upper. The sprocket sliders are teeth added to the
  // bike's own count.
  setup_fork_spring_rate.value = 30;
  setup_fork_preload.value = 0;
  setup_fork_oil_level.value = 100;
  setup_shock_spring_rate.value = 70;
  setup_shock_preload.value = 50;
  setup_front_sprocket.value = -2;
  setup_rear_sprocket.value = 1;
  struct {
    int32_t item;
    std::string text;
  } cases[] = {
      {5, format("%.3f kg/mm", blend(info->fork_spring_rate, 0.3) * lbf_ft / 2)},
      {6, format("%.2f mm", info->fork_preload[0] * 304.8)},
      {7, format("%.2f mm", info->fork_oil_level[1] * 304.8)},
      {12, format("%.2f kg/mm", blend(info->shock_spring_rate, 0.7) * lbf_ft)},
      {13, format("%.2f mm", blend(info->shock_preload, 0.5) * 304.8)},
      {14, format("%.2f teeth", info->front_sprocket - 2)},
      {15, format("%.2f teeth", info->rear_sprocket + 1)},
  };
  for (auto &c : cases)
    EXPECT_EQ(value_text(c.item), c.text) << c.item;
  // Three decimals for the fork's rate, two for the shock's.
  EXPECT_EQ(value_text(5).find('.') + 4, value_text(5).find(' '));
  // In a text such as "9.12 kg/mm" the dot is at 1 and the space at 4, which leaves room for
  // exactly two decimals.
  EXPECT_EQ(value_text(12).find('.') + 3, value_text(12).find(' '));
  // The clickers and the rider's springs show none.
  for (int32_t item : {1, 2, 3, 4, 8, 9, 10, 11, 16, 17, 18, 19, 20})
    EXPECT_EQ(value_text(item), "") << item;
  // The sliders are global and TearDown restores only the bike and texture choices, so the test
  // puts them back itself.
  for (widget_slider *s : {&setup_fork_spring_rate, &setup_fork_preload, &setup_fork_oil_level,
                           &setup_shock_spring_rate, &setup_shock_preload})
    s->value = 50;
  setup_front_sprocket.value = setup_rear_sprocket.value = 0;
}

TEST_F(BikeSetup, AnUnknownBikeShowsNoValues) {
  // Static because setup_bike keeps pointing at the array until TearDown, after the test body has
  // returned.
  static const char *const unknown[] = {"nosuchbike(1999)"};
  setup_bike.names = unknown;
  setup_bike.count = 1;
  setup_bike.index = 0;
  // The loop runs one past the last item on purpose: a number outside the list must give an empty
  // text too.
  for (int32_t item = 0; item <= SUSPENSION_ITEMS; item++)
    EXPECT_EQ(value_text(item), "") << item;
}

TEST_F(BikeSetup, StarOnStabilityOpensTheAdvancedScreenAndLeftApplies99) {
  menu_selection = 10;
  setup_stability.value = 100;
  press('*');
  EXPECT_EQ(menu_screen, MENU_SCREEN_STABILITY);
  EXPECT_EQ(menu_selection, 0);
  EXPECT_DOUBLE_EQ(setup_stability.value, 100);

  // What stability 99 sets, then the same from the slider's key.
  stability_apply(99);
  double want[STABILITY_ASSIST_COUNT];
  for (int32_t i = 0; i < STABILITY_ASSIST_COUNT; i++) {
    want[i] = stability_assists[i]->value;
    // The sliders are pushed to their minimum once the wanted values are noted, so the key press
    // below has to set them again.
    stability_assists[i]->value = stability_assists[i]->min;
  }
  menu_screen = MENU_SCREEN_BIKE_SETUP;
  menu_selection = 10;
  press(LEFT);
  EXPECT_DOUBLE_EQ(setup_stability.value, 99);
  for (int32_t i = 0; i < STABILITY_ASSIST_COUNT; i++)
    EXPECT_DOUBLE_EQ(stability_assists[i]->value, want[i]) << stability_assists[i]->label;
  // A key that leaves the whole number alone sets nothing.
  for (widget_slider *s : stability_assists)
    s->value = s->min;
  // The minimum values act as marks here. Had this key applied the stability again, it would have
  // overwritten them.
  press('a');
  for (widget_slider *s : stability_assists)
    EXPECT_DOUBLE_EQ(s->value, s->min) << s->label;
  setup_stability.value = 100;
  stability_apply(100);
}

TEST_F(BikeSetup, ItemsLeadToTheirScreensAndBack) {
  // Each row is a screen, an item on it and the screen that item opens. Item 0 leads back: from 8
  // and 9 to 7, and from 7 to 0.
  struct {
    int32_t screen, item, target;
  } cases[] = {{7, 0, 0}, {7, 1, 8}, {7, 2, 9}, {8, 0, 7}, {9, 0, 7}};
  for (auto c : cases) {
    menu_screen = c.screen;
    menu_selection = c.item;
    press(ENTER);
    EXPECT_EQ(menu_screen, c.target) << c.screen << " " << c.item;
    EXPECT_EQ(menu_selection, 0);
  }
  // The item lists end where the screens' tables do.
  const menu_item *items;
  EXPECT_EQ(menu_screen_items(7, &items), BIKE_SETUP_ITEMS);
  EXPECT_EQ(menu_screen_items(8, &items), SUSPENSION_ITEMS);
  // items still points at the suspension list here, so this check has to come before the next call
  // replaces it. It ties item 14 to the front sprocket, as the value texts above assume.
  EXPECT_EQ(items[14].record, &setup_front_sprocket);
  EXPECT_EQ(menu_screen_items(9, &items), STABILITY_ITEMS);
  menu_screen = 7;
  menu_selection = 24;
  // Down on the last item stays there and does not wrap to the top.
  press(DOWN);
  EXPECT_EQ(menu_selection, 24);
}

// The local rider's bike on the default track, moving at 20 mph.
class BikeSetupRiding : public BikeSetup {
 protected:
  void SetUp() override {
    BikeSetup::SetUp();
    int32_t grid[MAX_SLOTS] = {};
    grid[0] = 1;
    track_load(grid, 0, 0, 0, 5, 0);
    // speed() reaches into bikes[0], and only a local rider's bike gets setup changes applied, so
    // the tests make no sense without this slot.
    ASSERT_EQ(game_state.slot_status[0], SLOT_LOCAL);
    viewed_slot = 0;
    // The sliders these tests step, at their defaults (a setup read by an
    // earlier test would leave them elsewhere, or at a limit).
    setup_brake_torque.value = 500;
    setup_rear_brake_torque.value = 250;
    setup_fork_spring_rate.value = 50;
    // 20 mph is 20 * 5280 / 3600, about 29.3 feet per second.
    speed(20 * 5280.0 / 3600);
  }
  void speed(double feet_per_second) {
    // The velocity is set on the physics body directly, so the bike moves without a simulation
    // step having to run.
    dBodySetLinearVel(bike_frame_body(game_state.bikes[0]), 0, 0, feet_per_second);
  }
  // One step down on an item of the current screen. For the front brake torque that is 10, from
  // 500 to 490.
  void change(int32_t item) {
    menu_selection = item;
    press(LEFT);
  }
};

TEST_F(BikeSetupRiding, ASecondRefusalWithinTenSecondsPrints) {
  int32_t before = refusals();
  change(12);  // "Braking Torque (Front)"
  // A refusal concerns only the bike: the slider itself has moved. This first one is noted but
  // prints nothing.
  EXPECT_DOUBLE_EQ(setup_brake_torque.value, 490);
  EXPECT_EQ(refusals(), before);
  change(12);
  EXPECT_EQ(refusals(), before + 1);
  // Standing still it applies, silently.
  speed(0);
  change(12);
  EXPECT_EQ(refusals(), before + 1);
  // The suspension screen's sliders follow the same rule.
  speed(30);
  menu_screen = MENU_SCREEN_SUSPENSION;
  change(5);
  // This one prints at once. The change that applied in between did not make the next refusal
  // silent again, and both screens share the same record of refusals.
  EXPECT_EQ(refusals(), before + 2);
  setup_brake_torque.value = 500;
  setup_fork_spring_rate.value = 50;
}

TEST_F(BikeSetupRiding, ControlsOnlySwitchesNeverApplyNorPrint) {
  int32_t before = refusals();
  // Only a first refusal is silent, so if these switches tried to apply, nine presses would be
  // enough to print the message.
  for (int32_t item : {21, 23, 24}) {
    menu_selection = item;
    press(RIGHT, 3);
  }
  EXPECT_EQ(refusals(), before);
  // No refusal was even noted: the next one is the silent first.
  change(13);
  EXPECT_EQ(refusals(), before);
  change(13);
  EXPECT_EQ(refusals(), before + 1);
  setup_rear_brake_torque.value = 250;
  // Three presses have left the switches changed, and TearDown does not restore them.
  setting_sticky_dab.index = 0;
  setup_reverse_steering.index = 1;
  setting_lean_indicator.index = 1;
}

TEST_F(BikeSetupRiding, AnotherRidersBikeOnlyChangesTheRecord) {
  game_state.slot_status[0] = SLOT_COMPUTER;
  int32_t before = refusals();
  // Two changes are needed: with one, a noted first refusal would stay silent and go unseen.
  change(12);
  change(12);
  EXPECT_EQ(refusals(), before);
  // Two steps of 10 from 500. The record follows the keys although no bike was asked to take the
  // value.
  EXPECT_DOUBLE_EQ(setup_brake_torque.value, 480);
  game_state.slot_status[0] = SLOT_LOCAL;
  setup_brake_torque.value = 500;
}

TEST_F(BikeSetup, ABikeChangeResetsTheGraphicsAndMarksTheDescription) {
  static const char *const kits[] = {"default", "stripes"};
  // Puts in a two-entry list with the second entry chosen, so a rebuilt list shows as index 0. It
  // is used again after the first rebuild has replaced it.
  auto give_kit = [] {
    setup_textures[TEXTURE_BIKE].names = kits;
    setup_textures[TEXTURE_BIKE].count = 2;
    setup_textures[TEXTURE_BIKE].index = 1;
  };
  give_kit();
  // The same bike again through "Choose Bike" keeps the kit.
  menu_selection = 3;
  press(ENTER);
  ASSERT_EQ(menu_screen, MENU_SCREEN_CHOOSER);
  EXPECT_STREQ(list_chooser.title, "Choose Bike");
  int32_t page = setup_bike.index / MENU_LIST_ENTRIES;
  list_chooser_page(page);
  // Two items come before the entries. With 20 entries a page, bike 45 is on page 2 as entry 5,
  // which is item 7.
  menu_selection = 2 + setup_bike.index % MENU_LIST_ENTRIES;
  press(ENTER);
  EXPECT_EQ(menu_screen, MENU_SCREEN_BIKE_SETUP);
  EXPECT_EQ(setup_textures[TEXTURE_BIKE].index, 1);
  EXPECT_EQ(client_info_pending, 0);
  // Another bike: the kit list is built anew for it, at "default".
  int32_t other = setup_bike.index == 0 ? 1 : 0;
  // Called directly with the new index: it selects the bike and rebuilds the kit list, so setting
  // setup_bike.index alone would leave the old bike's kits in place.
  bike_choice_changed(other);
  EXPECT_EQ(setup_bike.index, other);
  EXPECT_EQ(setup_textures[TEXTURE_BIKE].index, 0);
  EXPECT_STREQ(widget_choice_name(&setup_textures[TEXTURE_BIKE]), "default");
  EXPECT_EQ(client_info_pending, 1);
  // The choice's own keys do the same.
  give_kit();
  client_info_pending = 0;
  menu_selection = 3;
  press(RIGHT);
  EXPECT_EQ(setup_textures[TEXTURE_BIKE].index, 0);
  EXPECT_EQ(client_info_pending, 1);

  // Typing in items 4 and 5 and changing the textures at 6 and 9 mark the description. The
  // settings at 10, 11, 14 and 15 do not.
  struct {
    int32_t item;
    uint32_t key;
    int marks;
  } cases[] = {{4, 'x', 1}, {5, '7', 1}, {6, RIGHT, 1}, {9, LEFT, 1}, {10, LEFT, 0},
               {11, LEFT, 0}, {14, LEFT, 0}, {15, RIGHT, 0}};
  for (auto c : cases) {
    client_info_pending = 0;
    menu_selection = c.item;
    press(c.key);
    EXPECT_EQ(client_info_pending, c.marks) << c.item;
  }
  // The loop typed into texts and moved settings that TearDown does not restore, so they get their
  // values back here.
  widget_text_set(&setup_name, "Joe Motocross");
  widget_text_set(&setup_number, "999");
  setup_stability.value = 100;
  stability_apply(100);
  setup_auto_clutch_rpms.value = 5000;
  setup_max_dab_speed.value = 60;
  setup_arcade.index = 1;
}

TEST_F(BikeSetup, ChooseBikeOffersTheEightyModelsInTableOrder) {
  menu_selection = 3;
  press(CURSOR_LEFT);
  ASSERT_EQ(menu_screen, MENU_SCREEN_CHOOSER);
  // Chooser entries follow the table row by row: page 2, entry 5 must be row 45. A sorted chooser
  // list would fail.
  for (int32_t page = 0; page < 4; page++) {
    list_chooser_page(page);
    for (int32_t e = 0; e < MENU_LIST_ENTRIES; e++)
      EXPECT_STREQ(list_chooser.entries[e].label, bike_info_table[20 * page + e].id) << page << " " << e;
  }
  // A page past the end is not shown, and the chooser stays on the last one.
  list_chooser_page(4);
  EXPECT_EQ(list_chooser.page, 3);  // 80 models: pages 0 to 3
}

TEST_F(BikeSetup, TextureRowsOpenTheirChoosers) {
  const char *titles[] = {"Choose Riding Gear", "Choose Helmet", "Choose Bike Graphics", "Choose Wheel Graphics"};
  // The titles, the items from 6 on and setup_textures must keep the same order, since one index t
  // is used for all three.
  for (int32_t t = 0; t < TEXTURE_CHOICE_COUNT; t++) {
    menu_screen = MENU_SCREEN_BIKE_SETUP;
    menu_selection = 6 + t;
    client_info_pending = 0;
    press(KEYPAD_ENTER);
    EXPECT_EQ(menu_screen, MENU_SCREEN_CHOOSER);
    EXPECT_STREQ(list_chooser.title, titles[t]);
    EXPECT_EQ(list_chooser.choice, &setup_textures[t]);
    // The mark is there as soon as the chooser opens, before anything is chosen, and so also when
    // the choice is cancelled.
    EXPECT_EQ(client_info_pending, 1);
    // The selection is not set here: opening the chooser has moved it to "Cancel".
    press(ENTER);  // "Cancel"
    EXPECT_EQ(menu_screen, MENU_SCREEN_BIKE_SETUP);
  }
}

}  // namespace
