// The rider and bike setup: stability and the assists it sets, the setup
// keys as read and written, the setup on a real bike, the guard against
// changes while riding, the change report and the rider descriptor.
#include "../bike/bike_fixture.h"
#include "bike/bike_info.h"
#include "core/console.h"
#include "core/console_globals.h"
#include "core/stream.h"
#include "frontend/setup.h"
#include "state/settings.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Every setup record back to its start value, as start-up leaves them.
void reset_setup() {
  setup_records_init();
  widget_choice_select(&setup_bike, "yz250f(2017)");
  setup_read_pair("stability", "100");
  widget_text_set(&setup_name, "Joe Motocross");
  widget_text_set(&setup_number, "999");
  for (widget_choice &c : setup_textures)
    c.index = 0;
  setup_watch_snapshot();
  setup_refusals_reset();
}

// The text a stream writer leaves in a scratch file.
std::string written_setup() {
  std::string path = "/tmp/torvale_setup_write_" + std::to_string(getpid());
  stream *s = stream_open(path.c_str(), "wb");
  EXPECT_NE(s, nullptr);
  if (!s)
    return "";
  setup_write(s);
  stream_close(s);
  std::string text;
  FILE *f = fopen(path.c_str(), "rb");
  char buffer[4096];
  size_t n;
  while (f && (n = fread(buffer, 1, sizeof buffer, f)) > 0)
    text.append(buffer, n);
  if (f)
    fclose(f);
  remove(path.c_str());
  return text;
}

const char *newest_message() {
  int i = (console_lines.write_index + CONSOLE_LINE_COUNT - 1) % CONSOLE_LINE_COUNT;
  return console_lines.lines[i];
}

}  // namespace

TEST(Setup, StabilityInterpolatesTheAssists) {
  reset_setup();
  setup_read_pair("stability", "50");
  struct expected {
    const widget_slider *s;
    double value;
  } halfway[] = {
      {&setup_leveling, 20},           {&setup_roll_damping, 65},        {&setup_roll_limit_angle, 45},
      {&setup_roll_limit_factor, 21},  {&setup_steering_damping, 45},    {&setup_direct_steering, 1},
      {&setup_slow_damping_factor, 1.75}, {&setup_land_damping_falloff, 0.25}, {&setup_land_damping_factor, 2},
      {&setup_restricted_lock, 7.5},
  };
  for (const expected &e : halfway)
    EXPECT_DOUBLE_EQ(e.s->value, e.value) << e.s->label;

  // An assist later in the file overrides what stability set.
  setup_read_pair("leveling", "90");
  EXPECT_DOUBLE_EQ(setup_leveling.value, 90);

  // Past the range the slider clamps to 100: the last column.
  setup_read_pair("stability", "150");
  EXPECT_DOUBLE_EQ(setup_stability.value, 100);
  for (int i = 0; i < STABILITY_ASSIST_COUNT; i++)
    EXPECT_DOUBLE_EQ(stability_assists[i]->value, stability_table[i][5]) << stability_assists[i]->label;
  EXPECT_EQ(stability_apply(0), 0);
  EXPECT_DOUBLE_EQ(setup_restricted_lock.value, 45);
  EXPECT_EQ(stability_apply(100), 4);
  // Numbers far outside the range take the end columns.
  EXPECT_EQ(stability_apply(INT_MIN), 0);
  EXPECT_DOUBLE_EQ(setup_restricted_lock.value, 45);
  EXPECT_EQ(stability_apply(INT_MAX), 4);
  for (int i = 0; i < STABILITY_ASSIST_COUNT; i++)
    EXPECT_DOUBLE_EQ(stability_assists[i]->value, stability_table[i][5]) << stability_assists[i]->label;
}

TEST(Setup, BikeKeyAliasesAndExactNames) {
  reset_setup();
  EXPECT_EQ(setup_read_pair("bike", "yz250f"), 1);
  EXPECT_STREQ(setup_bike_id(), "yz250f(2008)");
  setup_read_pair("bike", "YZ250F(2017)");  // names are exact
  EXPECT_STREQ(setup_bike_id(), "yz250f(2008)");
  setup_read_pair("bike", "rs50yz");
  EXPECT_STREQ(setup_bike_id(), "rs50yz");
  EXPECT_EQ(setup_read_pair("bikes", "cr125"), 0);
  EXPECT_EQ(setup_read_pair("sticky_dab", "Yes"), 1);
  EXPECT_EQ(setting_sticky_dab.index, 1);
  setup_read_pair("sticky_dab", "No");
  setup_read_pair("number", "12345");
  EXPECT_STREQ(setup_number.buffer, "123");
  // A control character ends the text, so the next save reads back alike.
  setup_read_pair("number", "35\r876");
  EXPECT_STREQ(setup_number.buffer, "35");
  setup_read_pair("name", "Joe\x01Moto");
  EXPECT_STREQ(setup_name.buffer, "Joe");
  setup_read_pair("rider_texture", "red");
  EXPECT_STREQ(setup_pending_textures[TEXTURE_RIDER], "red");
  setup_pending_textures[TEXTURE_RIDER][0] = 0;
}

TEST(Setup, AWrittenValueReadsBackAsWritten) {
  reset_setup();
  // 18.8 has no float of its own: read as a float it would write back as
  // 18.799999 and the setup file would change at every save.
  EXPECT_EQ(setup_read_pair("roll_limit_factor", "18.800000"), 1);
  EXPECT_DOUBLE_EQ(setup_roll_limit_factor.value, 18.8);
  std::string first = written_setup();
  EXPECT_NE(first.find("\nroll_limit_factor=18.800000\n"), std::string::npos) << first;
  stability_apply(37);
  first = written_setup();
  size_t start = 0;
  while (start < first.size()) {
    size_t end = first.find('\n', start);
    std::string line = first.substr(start, end - start);
    size_t eq = line.find('=');
    setup_read_pair(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str());
    start = end + 1;
  }
  EXPECT_EQ(written_setup(), first);
}

TEST(Setup, WritesTheFiftyEightKeysInOrder) {
  reset_setup();
  // The keys checked below that stability does not set, at their defaults
  // whatever an earlier test left.
  setup_arcade.index = 1;
  setup_stop_wheelies.index = 1;
  setting_sticky_dab.index = 0;
  setting_lean_indicator.index = 1;
  setup_max_dab_speed.value = 60;
  setup_shock_compression.value = 75;
  setup_rider_mass_distribution.value = 0.33;
  std::string text = written_setup();
  EXPECT_EQ(text.rfind("bike=yz250f(2017)\nname=Joe Motocross\nnumber=999\nrider_texture=default\n", 0), 0u) << text;
  int lines = 0;
  for (char c : text)
    lines += c == '\n';
  EXPECT_EQ(lines, SETUP_KEY_COUNT);
  const char *ordered[] = {"stability=100.000000\n", "leveling=20.000000\n", "arcade=Yes\n", "stop_wheelies=Yes\n",
                           "sticky_dab=No\n", "lean_indicator=Yes\n", "max_dab_speed=60.000000\n",
                           "shock_compression_adjustment=75.000000\n", "rider_mass_distribution=0.330000\n"};
  size_t at = 0;
  for (const char *line : ordered) {
    size_t found = text.find(line, at);
    EXPECT_NE(found, std::string::npos) << line;
    if (found != std::string::npos)
      at = found;
  }
  // Every line written reads back as a setup key.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    size_t eq = line.find('=');
    EXPECT_EQ(setup_read_pair(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str()), 1) << line;
    start = end + 1;
  }
  EXPECT_EQ(written_setup(), text);
}

TEST(Setup, DescriptorLongAndShortForms) {
  reset_setup();
  static const char *const names[] = {"default", "red"};
  static const char *const files[] = {nullptr, "@rider_body-red.png"};
  widget_choice saved = setup_textures[TEXTURE_RIDER];
  setup_textures[TEXTURE_RIDER].names = names;
  setup_textures[TEXTURE_RIDER].count = 2;
  setup_textures[TEXTURE_RIDER].index = 1;
  setup_texture_files[TEXTURE_RIDER] = files;
  char text[256];
  rider_descriptor_format(text, sizeof text);
  EXPECT_STREQ(text, "yz250f(2017)|@rider_body-red.png|||\n999\nJoe Motocross");
  // 12 + 19 + 3 + 13 + 6 = 53 characters: 54 bytes hold the long form.
  rider_descriptor_format(text, 54);
  EXPECT_STREQ(text, "yz250f(2017)|@rider_body-red.png|||\n999\nJoe Motocross");
  rider_descriptor_format(text, 53);
  EXPECT_STREQ(text, "yz250f(2017)\n999\nJoe Motocross");
  setup_textures[TEXTURE_RIDER] = saved;
  setup_texture_files[TEXTURE_RIDER] = nullptr;
}

TEST(Setup, ChangeReportListsTheMarkedLetters) {
  reset_setup();
  char text[128] = "untouched";
  EXPECT_EQ(setup_watch_report(text, sizeof text), 0);
  EXPECT_STREQ(text, "untouched");
  setup_brake_torque.value = 300;
  setup_rider_mass_distribution.value = 0.4;
  setup_watch_mark_changes();
  ASSERT_EQ(setup_watch_report(text, sizeof text), 1);
  EXPECT_STREQ(text, "[SPAM] Setup change -----------------f---------------------m\n");
  // The values were taken again: nothing more to report.
  EXPECT_EQ(setup_watch_report(text, sizeof text), 0);
  setup_brake_torque.value = 500;
  setup_rider_mass_distribution.value = 0.33;
  reset_setup();
}

class SetupOnBike : public fixture::bike_world {};

TEST_F(SetupOnBike, ClickersAndUnitsReachTheBike) {
  reset_setup();
  bike_record *bike = make("yz250f(2017)");
  ASSERT_NE(bike, nullptr);
  const bike_info *info = bike_info_lookup("yz250f(2017)");
  setup_shock_compression.value = 0;
  setup_fork_rebound.value = 100;
  setup_shock_slow_rebound.value = 0;
  setup_max_dab_speed.value = 60;
  setup_roll_limit_angle.value = 90;
  setup_apply_to_bike(bike);
  EXPECT_FLOAT_EQ(bike->shock_compression / info->shock_compression, 0.25f);
  EXPECT_FLOAT_EQ(bike->fork_rebound / info->fork_rebound, 4.0f);
  EXPECT_FLOAT_EQ(bike->shock_slow_rebound / info->shock_slow_rebound, -1.0f);
  EXPECT_FLOAT_EQ(bike->assists.max_dab_speed, 88.0f);
  EXPECT_NEAR(bike->assists.roll_limit_angle, 1.5707963f, 1e-6);
  setup_shock_compression.value = 100;
  setup_apply_to_bike(bike);
  EXPECT_FLOAT_EQ(bike->shock_compression / info->shock_compression, 4.0f);
  // The watch saw what changed since its snapshot.
  EXPECT_EQ(setup_watch[29].changed, 1);  // shock compression
  EXPECT_EQ(setup_watch[0].changed, 0);   // leveling
  reset_setup();
}

TEST_F(SetupOnBike, ChangesWhileRidingAreRefused) {
  reset_setup();
  bike_record *bike = make("yz250f(2017)");
  ASSERT_NE(bike, nullptr);
  // 20 mph along x.
  dBodySetLinearVel(bike_frame_body(bike), 20 * 1.4666666666666666, 0, 0);
  setup_brake_torque.value = 100;
  game_clock = 100;
  int before = console_lines.write_index;
  EXPECT_EQ(setup_apply_if_stopped(bike), 0);
  EXPECT_EQ(console_lines.write_index, before);  // the first refusal is silent
  for (int i = 1; i <= 2; i++) {
    game_clock = 100 + i;
    EXPECT_EQ(setup_apply_if_stopped(bike), 0);
    EXPECT_STREQ(newest_message(), "Settings not applied.  Mechanic can't keep up error.");
  }
  EXPECT_EQ(console_lines.write_index, (before + 2) % CONSOLE_LINE_COUNT);
  EXPECT_NE(bike->assists.brake_torque, 100.0f);
  // At rest it goes on; 10 s after the last refusal a refusal is silent again.
  dBodySetLinearVel(bike_frame_body(bike), 0.1, 0, 0);
  EXPECT_EQ(setup_apply_if_stopped(bike), 1);
  EXPECT_FLOAT_EQ(bike->assists.brake_torque, 100.0f);
  dBodySetLinearVel(bike_frame_body(bike), 30, 0, 0);
  game_clock = 112.5;
  before = console_lines.write_index;
  EXPECT_EQ(setup_apply_if_stopped(bike), 0);
  EXPECT_EQ(console_lines.write_index, before);
  game_clock = 0;
  reset_setup();
}
