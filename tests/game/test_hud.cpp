// The HUD and the overlay: the needle, the shifter cell, the pit board's
// lap times, the closing-riders rule, the title's fade, the penalty line
// and the lap box's kind from the race alone; then frames of the default track's race read
// back: what the HUD adds lies only in its own areas, the title stands
// centred and fades, the status lines sit top left, the results table is
// titled after the results, the lap box changes colour by lap, the
// ticker scrolls an entry every two seconds with a gap after the last row.
#include "track_load_fixture.h"

#include "bike/bike.h"
#include "bike/bike_presence.h"
#include "core/console.h"
#include "game/frame_loop.h"
#include "game/hud.h"
#include "game/overlay.h"
#include "game/race_results.h"
#include "state/run_options.h"
#include "game/scene.h"
#include "render/tex.h"
#include "render/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

TEST(Hud, NeedleTurnsClockwiseFromDownLeftAndIsNotClamped) {
  const struct {
    float rpm, degrees;
  } cases[] = {{0, -135}, {4000, -67.5f}, {8000, 0}, {16000, 135}, {20000, 202.5f}};
  for (const auto &c : cases)
    EXPECT_NEAR(hud_needle_degrees(c.rpm), c.degrees, 1e-3) << c.rpm;
}

TEST(Hud, ShifterCellFollowsTheGear) {
  const struct {
    int32_t gear;
    float s0, t0;
  } cases[] = {{0, 0, 0}, {1, 1.0f / 3, 0}, {2, 2.0f / 3, 0}, {3, 0, 1.0f / 3}, {4, 1.0f / 3, 1.0f / 3},
               {5, 2.0f / 3, 1.0f / 3}, {8, 2.0f / 3, 2.0f / 3}, {9, 0, 0}};
  for (const auto &c : cases) {
    float s, t;
    hud_shifter_cell(c.gear, &s, &t);
    EXPECT_FLOAT_EQ(s, c.s0) << c.gear;
    EXPECT_FLOAT_EQ(t, c.t0) << c.gear;
  }
}

// Laps of one checkpoint each after a first lap of two: lap ends at timing
// indices 1, 2, 3, ...
struct lap_track {
  lap_track() {
    game_state.first_lap_length = 2;
    game_state.normal_lap_length = 1;
    game_state.gate_drop_tic = 100;
  }
  ~lap_track() { game_state.first_lap_length = game_state.normal_lap_length = game_state.gate_drop_tic = 0; }
};

TEST(Hud, BestLapIgnoresLapOneAndShowsTenths) {
  lap_track track;
  const int32_t s = 128;  // tics a second
  char last[64], best[64];
  // Lap 1 (the fastest, 20 s) alone: no last lap, no best.
  {
    int32_t tics[] = {100 + 10 * s, 100 + 20 * s};
    hud_lap_lines(race_log{2, tics, 2}, last, best, sizeof last);
    EXPECT_STREQ(last, "");
    EXPECT_STREQ(best, "");
  }
  // Laps of 20 s, 61.25 s and 65.9 s: the best is lap 2 (lap 1 never
  // counts); times in tenths, cut, not rounded.
  {
    int32_t lap2 = 100 + 20 * s + 61 * s + s / 4, lap3 = lap2 + 65 * s + (s * 9) / 10 + 1;
    int32_t tics[] = {100 + 10 * s, 100 + 20 * s, lap2, lap3};
    hud_lap_lines(race_log{4, tics, 4}, last, best, sizeof last);
    EXPECT_STREQ(last, "Last - 1:05.9 ");
    EXPECT_STREQ(best, "Best - 1:01.2");
    // With only laps 1 and 2 both lines show lap 2.
    hud_lap_lines(race_log{3, tics, 3}, last, best, sizeof last);
    EXPECT_STREQ(last, "Last - 1:01.2 ");
    EXPECT_STREQ(best, "Best - 1:01.2");
  }
  hud_lap_time_text(last, sizeof last, "", 59.99f);
  EXPECT_STREQ(last, "0:59.9");
  hud_lap_time_text(last, sizeof last, "", 3725.0f);
  EXPECT_STREQ(last, "62:05.0");
}

TEST(Hud, ClosingRidersAreThoseAheadWithinThreeSecondsOfTheSameSpot) {
  game_state.first_lap_length = 3;
  game_state.normal_lap_length = 10;
  const struct {
    int32_t c, o, index;
  } places[] = {
      {2, 20, -1},  // still on the first lap's list
      {5, 5, -1},   // not behind
      {5, 4, -1},
      {5, 15, 4},   // one lap ahead: its last crossing 14 is this rider's 4
      {5, 25, 4},   // two laps ahead: the same place again
      {5, 16, -5},  // one lap and one checkpoint ahead: a place not yet passed
      {5, 6, -5},   // less than a lap ahead
      {3, 13, 2},
  };
  for (const auto &p : places)
    EXPECT_EQ(hud_closing_index(p.c, p.o), p.index) << p.c << " " << p.o;
  game_state.normal_lap_length = 0;
  EXPECT_EQ(hud_closing_index(5, 15), -1) << "no normal lap";
  game_state.first_lap_length = game_state.normal_lap_length = 0;

  const int32_t s = 128;
  const struct {
    int32_t t, u, own;
    int shown;
    float gap;
  } gaps[] = {
      {1000, 1000 + s, 1000 + 2 * s, 1, 1},
      {1000, 1000 + 3 * s, 1000 + 3 * s, 1, 3},   // 3 s is still close
      {1000, 1000 + 3 * s + 1, 1000 + 4 * s, 0, 0},
      {1000, 1000, 1000 + s, 0, 0},             // no gap at all
      {1000, 999, 1000 + s, 0, 0},              // the row passed before this rider
      {1000, 1000 + s, 1000 + 15 * s, 1, 1},    // own delta 15 s is still in
      {1000, 1000 + s, 1000 + 15 * s + 1, 0, 0},
      {-1, 1000, 1000, 0, 0},                   // the crossing was missed
  };
  for (const auto &g : gaps) {
    float gap = -1;
    EXPECT_EQ(hud_closing_gap(g.t, g.u, g.own, &gap), g.shown) << g.t << " " << g.u << " " << g.own;
    if (g.shown) {
      EXPECT_FLOAT_EQ(gap, g.gap);
    }
  }
}

TEST(Hud, TitleFadesBetweenTwoAndThreeSeconds) {
  EXPECT_FLOAT_EQ(hud_title_alpha(0), 1);
  EXPECT_FLOAT_EQ(hud_title_alpha(2), 1);
  EXPECT_FLOAT_EQ(hud_title_alpha(2.5), 0.5f);
  EXPECT_FLOAT_EQ(hud_title_alpha(3), 0);
  EXPECT_FLOAT_EQ(hud_title_alpha(10), 0);
}

TEST(Overlay, LapBoxIsGreenThenWhiteOnTheLastLapThenChequered) {
  int32_t keep = game_state.final_lap;
  game_state.final_lap = 3;
  EXPECT_EQ(overlay_lap_box_kind(0), 0);
  EXPECT_EQ(overlay_lap_box_kind(1), 0);
  EXPECT_EQ(overlay_lap_box_kind(2), 1);
  EXPECT_EQ(overlay_lap_box_kind(3), 2);
  EXPECT_EQ(overlay_lap_box_kind(4), 2);
  game_state.final_lap = 1000000;  // a timed race before its length is known
  EXPECT_EQ(overlay_lap_box_kind(50), 0);
  game_state.final_lap = keep;
}

TEST(Overlay, PenaltyLinesNameTheRiderTheLapsAndTheSecondsAdded) {
  const struct {
    const char *number;
    int32_t own, row, laps;
    const char *text;  // null: no line
  } cases[] = {
      {"7", 1000, 1320, 0, "  7 penalized 2.50 seconds for cutting track"},
      {"123", 1000, 1128, 1, "123 penalized 1 lap 1.00 seconds for cutting track"},
      {"42", 0, 6400, 2, " 42 penalized 2 laps 50.00 seconds for cutting track"},
      {"7", 1000, 1000, 0, nullptr},  // crossed when the row says: no penalty
      {"7", 1001, 1000, 1, nullptr},
  };
  for (const auto &c : cases) {
    char text[256] = "untouched";
    EXPECT_EQ(overlay_penalty_text(text, sizeof text, c.number, c.own, c.row, c.laps), c.text ? 1 : 0) << c.own;
    EXPECT_STREQ(text, c.text ? c.text : "untouched");
  }
  char small[8];
  EXPECT_EQ(overlay_penalty_text(small, sizeof small, "7", 0, 128, 3), 1);
  EXPECT_STREQ(small, "  7 pen") << "cut to the buffer";
}

// ---------------------------------------------------------------- frames

// A pixel rectangle, columns x0..x1 and rows y0..y1 from the bottom.
struct px_rect {
  int x0, y0, x1, y1;
  bool holds(int x, int y, int margin) const {
    return x >= x0 - margin && x <= x1 + margin && y >= y0 - margin && y <= y1 + margin;
  }
};

// The default track's race in a 640 x 480 window, with the HUD drawn over
// a plain background.
class HudFrames : public TrackLoadData {
 protected:
  static char rider_name[16];
  void SetUp() override {
    TrackLoadData::SetUp();
    if (HasFatalFailure())
      return;
    int32_t grid[MAX_SLOTS] = {2};
    track_load(grid, 0, 0, 0, 3, 0);
    // One rider at the first gate, leading the order.
    game_state_record &g = game_state;
    bike_record *bike = bike_create("cr125", 0, 1, "7", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bike, nullptr);
    float x = g.gate_positions[0][0], z = g.gate_positions[0][2];
    bike_translate(bike, x, terrain_height_at(g.terrain, x, z) + 1.5f, z);
    g.bikes[0] = bike;
    g.slot_status[0] = SLOT_COMPUTER;
    g.running_count = 1;
    g.running_order[0] = running_order_entry{0, 0, 0};
    ASSERT_NE(track_map_texture_id, 0u) << "the default track has a map";
    ASSERT_NE(game_state.tach_texture = (int32_t)tex_load("!@tach.png"), 0);
    ASSERT_NE(game_state.shifter_texture = (int32_t)tex_load("!@shifter.png"), 0);
    ASSERT_NE(pitboard_texture = (int32_t)tex_load("!@pitboard.png"), 0);
    font_load_all();
    viewed_slot = 0;
    console_lines.visible_count = 0;
    setting_lean_indicator.index = 0;
    draw_fps = draw_time = draw_speed = draw_render_stats = 0;
    results_final = 0;
  }
  void TearDown() override {
    start_options.show_hud = 1;
    rider_names[0] = nullptr;
    draw_fps = draw_time = 0;
    results_final = 0;
    game_state.tach_texture = game_state.shifter_texture = pitboard_texture = 0;
    TrackLoadData::TearDown();
  }
  // Clears to a plain colour and draws the layers of the rider view.
  std::vector<uint8_t> frame(const char *name, int show_hud) {
    scene_set_projection(W, H, 110);
    gl_use_program(GL_SLOT_UNLIT);
    qzglClearColor(0.2f, 0.4f, 0.6f, 1);
    qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    start_options.show_hud = show_hud;
    frame_draw_layers(VIEW_RIDER, 0);
    std::vector<uint8_t> px = read_frame(name);
    velk_swap(ctx);
    return px;
  }
  // The lap list alone over a plain background.
  std::vector<uint8_t> lap_list_frame(const char *name) {
    scene_set_projection(W, H, 110);
    qzglClearColor(0.2f, 0.4f, 0.6f, 1);
    qzglClear(GL_COLOR_BUFFER_BIT);
    hud_draw_lap_list();
    std::vector<uint8_t> px = read_frame(name);
    velk_swap(ctx);
    return px;
  }
  // View coordinates on the plane z = -1 to pixels.
  static int col(float x) { return (int)std::lround((x / game_state.view_tan_x + 1) / 2 * W); }
  static int row(float y) { return (int)std::lround((y / game_state.view_tan_y + 1) / 2 * H); }
  static px_rect rect(float x0, float y0, float x1, float y1) { return {col(x0), row(y0), col(x1), row(y1)}; }
  static bool differs(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int x, int y) {
    size_t i = 4 * ((size_t)y * W + x);
    return memcmp(&a[i], &b[i], 3) != 0;
  }
};
char HudFrames::rider_name[16] = "Lucky Lou";

TEST_F(HudFrames, TheHudChangesOnlyItsOwnAreas) {
  game_state_record &g = game_state;
  g.current_tic = 3 * 128 + 64;  // the title has gone
  // A replayed rider with a name shows it.
  g.slot_status[0] = SLOT_REPLAYED;
  rider_names[0] = rider_name;
  std::vector<uint8_t> bare = frame("hud_hidden", 0), hud = frame("hud_race_frame", 1);
  g.slot_status[0] = SLOT_COMPUTER;
  float tx = g.view_tan_x, ty = g.view_tan_y;
  float t = ty * (float)HUD_TACH_SCALE, p = ty * (float)HUD_PITBOARD_SCALE;
  float m = ty * (float)(setting_map_scale.value * HUD_MAP_SCALE), line = 2 * ty / 30;
  struct area {
    const char *name;
    px_rect r;
    int changed;
  } areas[] = {
      {"tachometer and shifter", rect(tx - 2 * t, -ty, tx, -ty + 2 * t), 0},
      {"pit board", rect(-tx, -ty + 0.125f * p, -tx + p, -ty + 0.8125f * p), 0},
      {"map", rect(tx - m, ty - m, tx, ty), 0},
      {"rider name", rect(-tx, -ty + line, tx, -ty + 2 * line), 0},
  };
  int outside = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      if (!differs(bare, hud, x, y))
        continue;
      int inside = 0;
      for (area &a : areas)
        if (a.r.holds(x, y, 2)) {
          a.changed++;
          inside = 1;
        }
      outside += !inside;
    }
  EXPECT_EQ(outside, 0) << "pixels changed outside the HUD's areas";
  for (const area &a : areas)
    EXPECT_GT(a.changed, 50) << a.name << " drew nothing";
}

// Over a trackside view the overlay's lines start below the lap list's
// ticker: a console message changes no pixel of the ticker's band.
TEST_F(HudFrames, ConsoleLinesKeepClearOfTheLapList) {
  auto draw = [&](const char *name, int message) {
    scene_set_projection(W, H, 110);
    qzglClearColor(0.2f, 0.4f, 0.6f, 1);
    qzglClear(GL_COLOR_BUFFER_BIT);
    console_lines.visible_count = 0;
    if (message) {
      console_print("A message of the console, long enough to cross the ticker");
      console_lines.visible_count = 1;
    }
    hud_draw_lap_list();
    overlay_draw(0);
    std::vector<uint8_t> px = read_frame(name);
    velk_swap(ctx);
    return px;
  };
  game_clock = 0.25;  // the same ticker position in both frames
  std::vector<uint8_t> quiet = draw("lap_list_quiet", 0);
  game_clock = 0.25;
  std::vector<uint8_t> told = draw("lap_list_message", 1);
  console_lines.visible_count = 0;
  int band = (int)std::ceil(H * 1.25 / 40);  // the ticker's rows from the top
  int in_band = 0, below = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      if (differs(quiet, told, x, y))
        (H - 1 - y < band ? in_band : below)++;
  EXPECT_GT(below, 50) << "the message is drawn";
  EXPECT_EQ(in_band, 0) << "the message is drawn over the ticker";
  // Without the lap list the overlay starts at the top again.
  scene_set_projection(W, H, 110);
  qzglClear(GL_COLOR_BUFFER_BIT);
  console_lines.visible_count = 1;
  overlay_draw(0);
  std::vector<uint8_t> top = read_frame("overlay_message_top");
  velk_swap(ctx);
  console_lines.visible_count = 0;
  int top_rows = 0;
  for (int y = H - band; y < H; y++)
    for (int x = 0; x < W; x++) {
      const uint8_t *p = &top[4 * ((size_t)y * W + x)];
      top_rows += p[0] > 150 && p[1] > 150 && p[2] > 150;
    }
  EXPECT_GT(top_rows, 10) << "a rider or chase view's overlay starts on the top line";
}

TEST_F(HudFrames, ASlotWithoutABikeShowsOnlyTheMap) {
  game_state_record &g = game_state;
  g.current_tic = 3 * 128 + 64;  // the title has gone
  bike_record *b = g.bikes[0];
  g.bikes[0] = nullptr;
  g.running_count = 0;
  std::vector<uint8_t> bare = frame("hud_no_bike_hidden", 0), hud = frame("hud_no_bike", 1);
  g.bikes[0] = b;
  g.running_count = 1;
  float tx = g.view_tan_x, ty = g.view_tan_y;
  float m = ty * (float)(setting_map_scale.value * HUD_MAP_SCALE);
  px_rect map = rect(tx - m, ty - m, tx, ty);
  int inside = 0, outside = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      if (differs(bare, hud, x, y))
        (map.holds(x, y, 2) ? inside : outside)++;
  EXPECT_GT(inside, 50) << "the map is drawn";
  EXPECT_EQ(outside, 0) << "no tachometer, shifter, pit board or name without a bike";
}

TEST_F(HudFrames, TitleIsCentredForTwoSecondsThenFadesByThree) {
  game_state_record &g = game_state;
  g.current_tic = 4 * 128;
  std::vector<uint8_t> bare = frame("hud_no_title", 1);
  // The title's first line: the track's name, 0.1 high above the centre.
  int y0 = row(0.01f), y1 = row(0.09f);
  auto title = [&](double seconds, int *left, int *right) {
    g.current_tic = (int32_t)(seconds * 128);
    std::vector<uint8_t> px = frame("hud_title", 1);
    int strongest = 0;
    *left = W, *right = -1;
    for (int y = y0; y <= y1; y++)
      for (int x = 0; x < W; x++) {
        size_t i = 4 * ((size_t)y * W + x);
        int d = std::abs(px[i] - bare[i]) + std::abs(px[i + 1] - bare[i + 1]) + std::abs(px[i + 2] - bare[i + 2]);
        if (d > 0) {
          *left = std::min(*left, x);
          *right = std::max(*right, x);
        }
        strongest = std::max(strongest, d);
      }
    return strongest;
  };
  int left, right;
  int full = title(0, &left, &right);
  ASSERT_GT(full, 300) << "white text over the blue background";
  EXPECT_NEAR((left + right) / 2.0, W / 2.0, 4) << "centred";
  float expected = text_width(g.track_name) * 0.1f / g.view_tan_x * W / 2;
  EXPECT_NEAR(right - left, expected, 12);
  EXPECT_EQ(title(1.99, &left, &right), full);
  int half = title(2.5, &left, &right);
  EXPECT_LT(half, full * 3 / 4);
  EXPECT_GT(half, full / 4);
  EXPECT_EQ(title(3.0, &left, &right), 0) << "gone at 3 s";
}

TEST_F(HudFrames, StatusLinesStandTopLeft) {
  game_state.current_tic = 10 * 128;
  std::vector<uint8_t> bare = frame("overlay_bare", 1);
  draw_fps = draw_time = 1;
  max_frame_step = 1.0 / 50;
  std::vector<uint8_t> status = frame("overlay_status", 1);
  EXPECT_EQ(max_frame_step, 0.0) << "the overlay resets the frame-step maximum";
  char lines[OVERLAY_STATUS_MAX][OVERLAY_STATUS_CHARS];
  draw_fps = 1, draw_time = 1;
  max_frame_step = 1.0 / 50;
  ASSERT_EQ(overlay_status_lines(0, lines), 2);
  EXPECT_STREQ(lines[0], "FPS - 50");
  game_state.gate_drop_tic = 10 * 128 - 64 - 128 * 61;
  overlay_status_lines(0, lines);
  EXPECT_STREQ(lines[1], "Time - 1:01.5 ");
  // Two lines of the 50-line frame from the top-left corner.
  float line = 2 * game_state.view_tan_y / 50;
  px_rect area = rect(-game_state.view_tan_x, game_state.view_tan_y - 2 * line,
                      -game_state.view_tan_x + 12 * line, game_state.view_tan_y);
  int inside = 0, outside = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      if (differs(bare, status, x, y))
        (area.holds(x, y, 1) ? inside : outside)++;
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);
}

TEST_F(HudFrames, ResultsTableIsTitledFinalOnceTheResultsExist) {
  game_state_record &g = game_state;
  g.current_tic = 10 * 128;
  std::vector<uint8_t> none = frame("overlay_no_results", 1);
  // The leader finished: the unofficial table, then the final one.
  g.running_count = 1;
  g.running_order[0] = running_order_entry{0, 0, 0};
  g.bikes[0]->finished = 1;
  std::vector<uint8_t> unofficial = frame("overlay_unofficial_results", 1);
  results_order[0] = g.running_order[0];
  results_final = 1;
  std::vector<uint8_t> final_table = frame("overlay_final_results", 1);
  g.bikes[0]->finished = 0;
  // The title's line: 0.25 lines down, 0.25 in, centred between 0 and 19.
  float a = 2 * g.view_tan_y / 50, top = g.view_tan_y - a - 0.25f * a;
  int y0 = row(top + 0.1f * a), y1 = row(top + 0.9f * a);
  auto title_width = [&](const std::vector<uint8_t> &px) {
    int left = W, right = -1;
    for (int y = y0; y <= y1; y++)
      for (int x = 0; x < col(-g.view_tan_x + 19.25f * a); x++) {
        size_t i = 4 * ((size_t)y * W + x);
        if (px[i] > 120) {  // white ink; the background's red is below 60
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    return right - left;
  };
  EXPECT_LT(title_width(none), 0) << "no table before anyone finishes";
  // The titles' ink spans as their texts' widths do (the advance of the
  // last glyph's blank margin aside).
  float wide = (float)title_width(unofficial), narrow = (float)title_width(final_table);
  ASSERT_GT(narrow, 0.0f);
  EXPECT_NEAR(wide / narrow, text_width("Unofficial Results") / text_width("Final Results"), 0.1);
}

TEST_F(HudFrames, LapBoxIsWhiteOnTheLastLapAndChequeredAtTheFinish) {
  game_state_record &g = game_state;
  g.running_count = 1;
  float a = 2 * g.view_tan_y / 40, w = 40 * g.view_tan_x / g.view_tan_y;
  // The box: 5 lines wide at the right edge, 1.25 lines below the top line.
  float x0 = -g.view_tan_x + (w - 5) * a, y0 = g.view_tan_y - a - 1.25f * a;
  auto box_at = [&](int32_t passed, float u, float v) {
    g.running_order[0] = running_order_entry{0, passed, 100};
    std::vector<uint8_t> px = lap_list_frame("lap_list");
    size_t i = 4 * ((size_t)row(y0 + v * a) * W + col(x0 + u * a));
    return std::vector<int>{px[i], px[i + 1], px[i + 2]};
  };
  int32_t first = g.first_lap_length, normal = g.normal_lap_length;
  ASSERT_GT(normal, 0);
  ASSERT_EQ(g.final_lap, 3);
  EXPECT_EQ(box_at(0, 0.3f, 0.75f), (std::vector<int>{0, 255, 0})) << "lap 1: green";
  EXPECT_EQ(box_at(first + normal, 0.3f, 0.75f), (std::vector<int>{255, 255, 255})) << "lap 3 of 3: white";
  int32_t done = first + 2 * normal;
  EXPECT_EQ(box_at(done, 0.6f, 0.75f), (std::vector<int>{0, 0, 0})) << "chequered";
  EXPECT_EQ(box_at(done, 1.9f, 0.75f), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(box_at(done, 1.9f, 0.25f), (std::vector<int>{0, 0, 0}));
  g.running_count = 0;
}

TEST_F(HudFrames, TickerScrollsOneEntryEveryTwoSecondsWithAGapAfterTheLastRow) {
  game_state_record &g = game_state;
  float a = 2 * g.view_tan_y / 40;
  // The entries' first line: one line and a quarter below the top, a line high.
  float y = g.view_tan_y - 1.25f * a + 0.5f * a;
  auto ticker_at = [&](double clock, std::initializer_list<float> us) {
    double keep = game_clock;
    game_clock = clock;
    std::vector<uint8_t> px = lap_list_frame("lap_list_ticker");
    game_clock = keep;
    std::string seen;
    for (float u : us) {
      const uint8_t *p = &px[4 * ((size_t)row(y) * W + col(-g.view_tan_x + u * a))];
      seen += p[0] == 255 && p[1] == 255 && p[2] == 255 ? 'w' : p[0] == 0 && p[1] == 0 && p[2] == 0 ? 'b' : '?';
    }
    return seen;
  };
  // Nobody listed: only black gap entries along the strip.
  g.running_count = 0;
  EXPECT_EQ(ticker_at(0, {1, 3.3f, 10, 24.8f, 40}), "bbbbb");
  // One rider: its entry (number box 3..6, name box 6.5..21.5) then the
  // black gap entry, again and again.
  g.running_count = 1;
  g.running_order[0] = running_order_entry{0, 0, 100};
  EXPECT_EQ(ticker_at(0, {3.3f, 21.2f, 24.8f, 46.3f}), "wwbw");
  // A second later the strip has moved half an entry (10.75 lines) left.
  EXPECT_EQ(ticker_at(1, {10.5f, 14, 35.6f}), "wbw");
  // Two seconds on the gap entry comes first.
  EXPECT_EQ(ticker_at(2, {3.3f, 24.8f, 42.7f}), "bww");
  g.running_count = 0;
}

TEST_F(HudFrames, MapGrowsWithMapScaleAndLeanArcAndGraphsDrawWhenOn) {
  game_state_record &g = game_state;
  g.current_tic = 4 * 128;
  // The map's extent: where frames with and without the map differ.
  auto map_width = [&](double scale) {
    setting_map_scale.value = scale;
    uint32_t map = track_map_texture_id;
    track_map_texture_id = 0;
    std::vector<uint8_t> without = frame("hud_without_map", 1);
    track_map_texture_id = map;
    std::vector<uint8_t> with = frame("hud_map_scaled", 1);
    int left = W;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        if (differs(without, with, x, y))
          left = std::min(left, x);
    return W - left;
  };
  int one = map_width(1), two = map_width(2);
  setting_map_scale.value = 1;
  EXPECT_NEAR(one, g.view_tan_y * HUD_MAP_SCALE / g.view_tan_x * W / 2, 2);
  EXPECT_NEAR(two, 2 * one, 2);

  // The lean arc at the screen's centre; the graphs left of the tachometer.
  std::vector<uint8_t> plain = frame("hud_plain", 1);
  // The frame leant 0.8 rad, past the 36 degrees where the arc turns red.
  dMatrix3 lean_rotation;
  dRFromAxisAndAngle(lean_rotation, 0, 0, 1, 0.8);
  dBodySetRotation(bike_frame_body(g.bikes[0]), lean_rotation);
  setting_lean_indicator.index = 1;
  std::vector<uint8_t> lean = frame("hud_lean", 1);
  setting_lean_indicator.index = 0;
  float r = g.view_tan_y * (float)HUD_LEAN_SCALE, t = g.view_tan_y * (float)HUD_TACH_SCALE;
  for (int k = 0; k < SUSPENSION_SAMPLES; k++)
    for (int trace = 0; trace < SUSPENSION_TRACES; trace++)
      suspension_graph.traces[trace][k] = 0.5f * std::sin(k * 0.05f + trace);
  suspension_graph.write_position = 100;
  suspension_graph_on = 1;
  std::vector<uint8_t> graphs = frame("hud_graphs", 1);
  suspension_graph_on = 0;
  suspension_graph.write_position = SUSPENSION_SAMPLES;
  px_rect arc = rect(-r, -r, r, r), panels = rect(g.view_tan_x - 9 * t, -g.view_tan_y, g.view_tan_x - 2 * t,
                                                   -g.view_tan_y + 2.2f * t);
  int arc_in = 0, arc_out = 0, arc_sides[2] = {0, 0}, reddened = 0, graph_in = 0, graph_out = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      if (differs(plain, lean, x, y)) {
        (arc.holds(x, y, 1) ? arc_in : arc_out)++;
        arc_sides[x >= W / 2]++;
        size_t i = 4 * ((size_t)y * W + x);
        reddened += lean[i] > plain[i] + 20;
      }
      if (differs(plain, graphs, x, y))
        (panels.holds(x, y, 2) ? graph_in : graph_out)++;
    }
  EXPECT_GT(arc_in, 2000) << "a band of 0.8 rad";
  EXPECT_EQ(arc_out, 0);
  EXPECT_EQ(std::min(arc_sides[0], arc_sides[1]), 0) << "the band lies on one side only";
  EXPECT_GT(reddened, 1000) << "red past 36 degrees";
  EXPECT_GT(graph_in, 500);
  EXPECT_EQ(graph_out, 0);
}

}  // namespace
