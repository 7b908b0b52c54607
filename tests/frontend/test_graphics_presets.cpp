// The graphics presets: preset 0 is the start-up state, a changed setting
// matches none, and applying a preset sets all sixteen settings.
#include "frontend/graphics_presets.h"
#include "state/settings.h"

#include <gtest/gtest.h>

namespace {

// The settings are globals shared by the whole process. Applying preset 0 before and after each
// test keeps one test's changes out of the next.
struct GraphicsPresets : ::testing::Test {
  void SetUp() override { graphics_preset_apply(GRAPHICS_PRESET_COMPATIBILITY); }
  void TearDown() override { graphics_preset_apply(GRAPHICS_PRESET_COMPATIBILITY); }
};

// The name of a choice's chosen entry.
const char *chosen(const widget_choice &c) { return c.names[c.index]; }

// A plain TEST without the fixture, because its SetUp would apply preset 0 and hide what the
// records hold by themselves.
TEST(GraphicsPresetStart, TheRecordsStartAtCompatibility) {
  // No preset applied in this process yet: the records' own defaults.
  EXPECT_EQ(graphics_preset_matches(GRAPHICS_PRESET_COMPATIBILITY), 1);
  for (int n = 1; n < GRAPHICS_PRESET_COUNT; n++)
    EXPECT_EQ(graphics_preset_matches(n), 0) << graphics_presets[n].name;
  EXPECT_STREQ(chosen(setting_render_texture), "Software");
  EXPECT_STREQ(chosen(setting_use_shader), "Yes");
  EXPECT_STREQ(chosen(setting_lens_flare), "Yes");
}

// Each preset is tested against each applied one, so two presets with the same settings would fail
// here, as both would match.
TEST_F(GraphicsPresets, ApplyingAPresetMakesItTheOneThatMatches) {
  for (int n = 0; n < GRAPHICS_PRESET_COUNT; n++) {
    graphics_preset_apply(n);
    for (int m = 0; m < GRAPHICS_PRESET_COUNT; m++)
      EXPECT_EQ(graphics_preset_matches(m), m == n) << "applied " << graphics_presets[n].name << ", tested "
                                                    << graphics_presets[m].name;
  }
}

TEST_F(GraphicsPresets, HighFpsTurnsTheExtrasOff) {
  // The settings are read one by one, because applying and matching could agree with each other on
  // a wrong table.
  graphics_preset_apply(GRAPHICS_PRESET_HIGH_FPS);
  EXPECT_EQ(setting_roost_density.value, 0);
  EXPECT_EQ(setting_treadmark_limit.value, 0);
  EXPECT_STREQ(chosen(setting_render_texture), "Hardware/Direct");
  EXPECT_STREQ(chosen(setting_use_shader), "No");
  EXPECT_STREQ(chosen(setting_lens_flare), "No");
  EXPECT_STREQ(chosen(setting_reflections), "No");
  EXPECT_EQ(setting_model_texture_detail.value, 7);
  EXPECT_EQ(setting_model_detail.value, 25);
  EXPECT_STREQ(chosen(setting_texture_compress), "Yes");
  EXPECT_STREQ(chosen(setting_ground_texture_levels), "Mid");
  EXPECT_EQ(setting_ground_detail.value, 50);
  // Applied straight over the other preset with no reset between, so values it left behind must be
  // replaced: the tread mark limit goes from 0 to 1000000.
  graphics_preset_apply(GRAPHICS_PRESET_HIGH_DETAIL);
  EXPECT_EQ(setting_terrain_resync_rate.value, 8);
  EXPECT_EQ(setting_treadmark_limit.value, 1000000);
  EXPECT_EQ(setting_ground_texture_update_rate.value, 16);
  EXPECT_STREQ(chosen(setting_ground_texture_dim_new), "4096x4096");
  EXPECT_STREQ(chosen(setting_ground_texture_levels), "Low+Mid+High");
  EXPECT_STREQ(chosen(setting_ground_mesh_dim), "16x16");
  EXPECT_STREQ(chosen(setting_render_texture), "Shaders/Direct");
}

TEST_F(GraphicsPresets, AnySettingChangedMatchesNoPreset) {
  // Each entry moves one setting off its preset 0 value. The ground detail of 70.000001 shows that
  // sliders are compared without a tolerance.
  struct change {
    const char *what;
    void (*apply)();
  } changes[] = {
      {"roost density 990", [] { setting_roost_density.value = 990; }},
      {"one effect off", [] { setting_lens_flare.index = 0; }},
      {"shaders off", [] { setting_use_shader.index = 0; }},
      {"update rate 2", [] { setting_ground_texture_update_rate.value = 2; }},
      {"ground detail a hair off", [] { setting_ground_detail.value = 70.000001; }},
      {"render method", [] { setting_render_texture.index = 1; }},
  };
  for (const change &c : changes) {
    // Applied again for each entry, so exactly one setting differs and an earlier change cannot
    // cause the mismatch.
    graphics_preset_apply(GRAPHICS_PRESET_COMPATIBILITY);
    c.apply();
    for (int n = 0; n < GRAPHICS_PRESET_COUNT; n++)
      EXPECT_EQ(graphics_preset_matches(n), 0) << c.what << " against " << graphics_presets[n].name;
  }
}

TEST_F(GraphicsPresets, PresetNumbersOutOfRange) {
  EXPECT_EQ(graphics_preset_matches(-1), 0);
  EXPECT_EQ(graphics_preset_matches(GRAPHICS_PRESET_COUNT), 0);
  // 500 serves as a mark: if either call below applied a preset instead of ignoring its number, it
  // could be overwritten.
  setting_roost_density.value = 500;
  graphics_preset_apply(GRAPHICS_PRESET_COUNT);
  graphics_preset_apply(-1);
  EXPECT_EQ(setting_roost_density.value, 500);
}

}  // namespace
