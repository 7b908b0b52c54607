// The widget toolkit without a window: the panel transform's origin and
// scale on both sides of 4:3, strict hit tests, the slider's click
// snapping and key steps, the choice's typeahead and the text field's
// editing, including the faults: a slider whose range is empty and a
// choice with no entries.
#include "frontend/widget.h"
#include "render/gl_queue.h"
#include "state/game_state.h"
#include "state/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Menu key codes as start-up binds them: above 255, apart from characters.
enum { KEY_BASE = 0x1000 };
int key(int which) { return KEY_BASE + which; }

class WidgetKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 13; i++)
      menu_keys[i] = key(i);
    typeahead_target = nullptr;
    typeahead_text[0] = 0;
    mouse(-100, -100);
  }
  void TearDown() override {
    // Nothing here ever replays the queued matrix commands.
    gl_command_queue.count = 0;
    memset(menu_keys, 0, sizeof menu_keys);
  }
  static void mouse(int x, int y) {
    game_state.mouse_x = x;
    game_state.mouse_y = y;
  }
};

// The rectangle of a row of the standard panel (32 units, origin 1.125
// below its top) moved by (dx, dy) units, in a window of w x h pixels.
widget_rect panel_row(int w, int h, float tan_x, float tan_y, float dx, float dy, float width) {
  game_state.window_width = w;
  game_state.window_height = h;
  game_state.view_tan_x = tan_x;
  game_state.view_tan_y = tan_y;
  float origin[2], scale[2];
  menu_begin_panel(32, 0, -1.125f, origin, scale);
  menu_advance(origin, scale, dx, dy);
  widget_rect r;
  widget_row_rect(&r, origin, scale, width);
  menu_end();
  return r;
}

void expect_near_rect(const widget_rect &a, const widget_rect &b, int within, const std::string &what) {
  EXPECT_NEAR(a.x0, b.x0, within) << what;
  EXPECT_NEAR(a.y0, b.y0, within) << what;
  EXPECT_NEAR(a.x1, b.x1, within) << what;
  EXPECT_NEAR(a.y1, b.y1, within) << what;
}

TEST_F(WidgetKeys, PanelRowsLandWhereTheLayoutPutsThem) {
  const float ty = 0.75f;
  // 16:9: the 4:3 panel sits in the middle, (1280 - 960) / 2 from the left.
  widget_rect wide = panel_row(1280, 720, ty * 1280 / 720, ty, 0, 0, 15);
  EXPECT_NEAR(wide.x0, 160, 1);
  EXPECT_NEAR(wide.x1, 160 + 15 * 720 / 32, 1);
  // The first row's top lies one border width below the panel's top.
  EXPECT_EQ(wide.y0, (int)(0.125f * 720 / 32));
  EXPECT_EQ(wide.y1, (int)(1.125f * 720 / 32));
  // Exactly 4:3, 15 pixels a unit.
  widget_rect square = panel_row(640, 480, ty * 640 / 480, ty, 0, 0, 15);
  EXPECT_EQ(square.x0, 0);
  EXPECT_EQ(square.y0, 1);
  EXPECT_EQ(square.x1, 225);
  EXPECT_EQ(square.y1, 16);
}

TEST_F(WidgetKeys, BothPanelBranchesMeetAtFourByThree) {
  const float ty = 0.75f;
  struct place {
    float dx, dy, width;
  } places[] = {{0, 0, 15}, {15.5f, -3.375f, 27.17f}, {0.33f, -25, 41.99667f}, {30, -30, 12}};
  for (const place &p : places) {
    std::string what = std::to_string(p.dx) + ", " + std::to_string(p.dy);
    widget_rect at_640 = panel_row(640, 480, ty * 640 / 480, ty, p.dx, p.dy, p.width);
    widget_rect at_641 = panel_row(641, 480, ty * 641 / 480, ty, p.dx, p.dy, p.width);
    expect_near_rect(at_640, at_641, 1, "640 against 641 at " + what);
    // Just wider and just taller than 4:3 take the two branches.
    widget_rect wider = panel_row(640, 480, ty * 4 / 3 * 1.00001f, ty, p.dx, p.dy, p.width);
    widget_rect taller = panel_row(640, 480, ty * 4 / 3 * 0.99999f, ty, p.dx, p.dy, p.width);
    expect_near_rect(wider, taller, 1, "the branches at " + what);
    expect_near_rect(wider, at_640, 1, "wider against 640 at " + what);
  }
  // A tall window: the panel fills the width, centred in the height.
  widget_rect tall = panel_row(480, 640, ty * 480 / 640, ty, 0, 0, 32 * 4 / 3.0f);
  EXPECT_EQ(tall.x0, 0);
  EXPECT_NEAR(tall.x1, 480, 1);
  EXPECT_NEAR(tall.y0, (640 - 360) / 2 + (int)(0.125f * 360 / 32), 1);
}

TEST_F(WidgetKeys, MenuAdvanceMovesTheOriginBy) {
  float origin[2] = {1, -2}, scale[2] = {10, -10};
  menu_advance(origin, scale, 0.5f, -1.375f);
  EXPECT_FLOAT_EQ(origin[0], 1.5f);
  EXPECT_FLOAT_EQ(origin[1], -3.375f);
  EXPECT_FLOAT_EQ(scale[0], 10);
  EXPECT_FLOAT_EQ(scale[1], -10);
}

TEST_F(WidgetKeys, HitsAreStrictlyInside) {
  const widget_rect r = {10, 20, 30, 40};
  struct probe {
    int x, y, hit;
  } probes[] = {{11, 21, 1}, {29, 39, 1}, {20, 30, 1}, {10, 30, 0}, {30, 30, 0},
                {20, 20, 0}, {20, 40, 0}, {9, 30, 0},  {20, 41, 0}};
  for (const probe &p : probes) {
    mouse(p.x, p.y);
    EXPECT_EQ(widget_rect_hit(&r), p.hit) << p.x << ", " << p.y;
  }
  widget_rect cleared = {5, 5, 50, 50};
  widget_rect_clear(&cleared);
  EXPECT_EQ(cleared.x0, -1);
  EXPECT_EQ(cleared.y1, -1);
  for (int x = -3; x <= 3; x++)
    for (int y = -3; y <= 3; y++) {
      mouse(x, y);
      EXPECT_EQ(widget_rect_hit(&cleared), 0) << x << ", " << y;
    }
}

TEST_F(WidgetKeys, HitIndexIsTheFirstRectangleHit) {
  widget_rect a = {0, 0, 100, 10}, b = {0, 10, 100, 20}, c = {0, 0, 100, 20};
  const widget_rect *list[] = {&a, &b, &c, nullptr};
  mouse(50, 5);
  EXPECT_EQ(widget_hit_index(list), 0);
  mouse(50, 15);
  EXPECT_EQ(widget_hit_index(list), 1);
  mouse(50, 10);  // on the edge of a and b, inside c
  EXPECT_EQ(widget_hit_index(list), 2);
  mouse(150, 10);
  EXPECT_EQ(widget_hit_index(list), -1);
  const widget_rect *empty[] = {nullptr};
  EXPECT_EQ(widget_hit_index(empty), -1);
  EXPECT_EQ(widget_hit_index(nullptr), -1);
}

TEST_F(WidgetKeys, ButtonsActivateByKeyOrByAClickInside) {
  widget_button button = {"Start", {10, 10, 20, 20}};
  mouse(15, 15);
  EXPECT_EQ(widget_activated(&button, key(MENU_KEY_ENTER)), 1);
  EXPECT_EQ(widget_activated(&button, key(MENU_KEY_KEYPAD_ENTER)), 1);
  EXPECT_EQ(widget_activated(&button, ' '), 1);
  EXPECT_EQ(widget_activated(&button, key(MENU_KEY_CURSOR_LEFT)), 1);
  EXPECT_EQ(widget_activated(&button, key(MENU_KEY_RIGHT)), 0);
  EXPECT_EQ(widget_activated(&button, 'a'), 0);
  mouse(25, 15);
  EXPECT_EQ(widget_activated(&button, key(MENU_KEY_CURSOR_LEFT)), 0);
  EXPECT_EQ(widget_activated(&button, key(MENU_KEY_ENTER)), 1) << "the keyboard needs no mouse";
}

// A slider laid out with a 1000-pixel bar from x 100 inside a row from 0.
widget_slider bar_slider(double value, double step, double min, double max) {
  return {"Test", value, step, min, max, {0, 0, 2000, 50}, 100, 1100};
}

TEST_F(WidgetKeys, SliderClicksSnapToTheNearestStep) {
  struct click {
    int x, key;
    double before, after;
  } clicks[] = {
      {100 + 404, key(MENU_KEY_CURSOR_LEFT), 30, 24},  // 40.4 % of 60
      {100 + 409, key(MENU_KEY_CURSOR_LEFT), 30, 25},  // 40.9 %
      {100 + 409, WIDGET_DRAG, 30, 25},                 // a drag snaps alike
      {100 - 10, key(MENU_KEY_CURSOR_LEFT), 30, 0},    // within the grace: the end value
      {100 - 15, key(MENU_KEY_CURSOR_LEFT), 30, 0},
      {100 - 16, key(MENU_KEY_CURSOR_LEFT), 30, 30},   // beyond it: nothing
      {100 - 20, key(MENU_KEY_CURSOR_LEFT), 30, 30},
      {1100 + 15, WIDGET_DRAG, 30, 60},
      {1100 + 20, WIDGET_DRAG, 30, 30},
      {100 + 500, key(MENU_KEY_CURSOR_RIGHT), 30, 30},  // not a click
      {100 + 500, key(MENU_KEY_ENTER), 30, 30},
  };
  for (const click &c : clicks) {
    widget_slider s = bar_slider(c.before, 1, 0, 60);
    mouse(c.x, 25);
    widget_slider_key(&s, c.key);
    EXPECT_EQ(s.value, c.after) << "x " << c.x << " key " << c.key;
  }
  // Only a click inside the row counts.
  widget_slider s = bar_slider(30, 1, 0, 60);
  mouse(600, 60);
  widget_slider_key(&s, key(MENU_KEY_CURSOR_LEFT));
  EXPECT_EQ(s.value, 30);
}

TEST_F(WidgetKeys, SliderClicksSnapToFineSteps) {
  for (int x = 85; x <= 1115; x += 7) {
    widget_slider s = bar_slider(0.5, 0.03125, 0, 1);
    mouse(x, 25);
    widget_slider_key(&s, WIDGET_DRAG);
    double steps = s.value / 0.03125;
    EXPECT_EQ(steps, std::floor(steps)) << "x " << x << " gives " << s.value;
    double t = (x - 100) / 1000.0;
    EXPECT_NEAR(s.value, std::fmin(std::fmax(t, 0.0), 1.0), 0.03125 / 2 + 1e-12) << "x " << x;
  }
  widget_slider s = bar_slider(0, 0.03125, 0, 1);
  mouse(100 + 520, 25);  // 16.64 steps
  widget_slider_key(&s, key(MENU_KEY_CURSOR_LEFT));
  EXPECT_EQ(s.value, 17 * 0.03125);
}

TEST_F(WidgetKeys, SliderKeysStepInSinglePrecision) {
  widget_slider s = bar_slider(0, 0.1, 0, 1);
  float expected = 0;
  for (int i = 0; i < 3; i++) {
    widget_slider_key(&s, key(MENU_KEY_RIGHT));
    expected = expected + 0.1f;
    EXPECT_EQ(s.value, (double)expected) << "step " << i;
  }
  EXPECT_NE(s.value, 0.3) << "a double step would land on 0.3";
  widget_slider_key(&s, key(MENU_KEY_LEFT));
  EXPECT_EQ(s.value, (double)(expected - 0.1f));
  // Clamped at both ends.
  widget_slider ends = bar_slider(59.5, 1, 0, 60);
  widget_slider_key(&ends, key(MENU_KEY_RIGHT));
  EXPECT_EQ(ends.value, 60);
  widget_slider_key(&ends, key(MENU_KEY_RIGHT));
  EXPECT_EQ(ends.value, 60);
  ends.value = 0.5;
  widget_slider_key(&ends, key(MENU_KEY_LEFT));
  EXPECT_EQ(ends.value, 0);
  // A character or an unbound code changes nothing.
  widget_slider_key(&ends, 'a');
  widget_slider_key(&ends, key(MENU_KEY_UP));
  EXPECT_EQ(ends.value, 0);
}

TEST_F(WidgetKeys, SliderWithoutARangeOrABarIgnoresClicks) {
  // The editor's tile slider on a one-tile track: max = min.
  for (int x : {85, 100, 600, 1100, 1115}) {
    widget_slider s = bar_slider(3, 1, 3, 3);
    mouse(x, 25);
    widget_slider_key(&s, key(MENU_KEY_CURSOR_LEFT));
    widget_slider_key(&s, WIDGET_DRAG);
    EXPECT_EQ(s.value, 3) << "x " << x;
    EXPECT_FALSE(std::isnan(s.value));
  }
  widget_slider s = bar_slider(3, 1, 3, 3);
  widget_slider_key(&s, key(MENU_KEY_RIGHT));
  widget_slider_key(&s, key(MENU_KEY_LEFT));
  EXPECT_EQ(s.value, 3);
  // A step of 0 snaps to nothing rather than dividing by it.
  widget_slider free = bar_slider(30, 0, 0, 60);
  mouse(100 + 404, 25);
  widget_slider_key(&free, key(MENU_KEY_CURSOR_LEFT));
  EXPECT_NEAR(free.value, 0.404 * 60, 1e-9);
  // A window so small that the bar has no width.
  for (int x1 : {100, 99}) {
    widget_slider tiny = bar_slider(30, 1, 0, 60);
    tiny.bar_x1 = x1;
    mouse(100, 25);
    widget_slider_key(&tiny, key(MENU_KEY_CURSOR_LEFT));
    EXPECT_EQ(tiny.value, 30) << "bar end " << x1;
  }
}

// The "Ground Texture Resolution" choice (the one the graphics setup shows).
widget_choice resolution_choice() {
  widget_choice c = setting_ground_texture_dim_new;
  c.index = 0;
  return c;
}

TEST_F(WidgetKeys, TypingSearchesTheEntries) {
  widget_choice c = resolution_choice();
  ASSERT_STREQ(c.names[0], "128x128");
  widget_choice_key(&c, '5');
  EXPECT_STREQ(c.names[c.index], "256x256");
  EXPECT_STREQ(typeahead_text, "5");
  EXPECT_EQ(typeahead_target, &c);
  widget_choice_key(&c, '9');  // no entry holds "59"
  EXPECT_STREQ(c.names[c.index], "256x256");
  EXPECT_STREQ(typeahead_text, "5");
  widget_choice_key(&c, 8);
  EXPECT_STREQ(typeahead_text, "");
  EXPECT_STREQ(c.names[c.index], "256x256") << "backspace does not move";
  // Tab with nothing typed is the next entry; with text, the next match.
  widget_choice_key(&c, 9);
  EXPECT_STREQ(c.names[c.index], "512x512");
  widget_choice_key(&c, '2');  // "512x512" holds it already
  EXPECT_STREQ(c.names[c.index], "512x512");
  widget_choice_key(&c, 9);
  EXPECT_STREQ(c.names[c.index], "1024x1024");
  widget_choice_key(&c, 9);
  EXPECT_STREQ(c.names[c.index], "2048x2048");
  widget_choice_key(&c, 9);
  EXPECT_STREQ(c.names[c.index], "128x128") << "the search wraps";
  // Letters compare without regard to case.
  widget_choice_key(&c, 8);
  widget_choice_key(&c, '6');
  widget_choice_key(&c, 'X');
  EXPECT_STREQ(c.names[c.index], "256x256");
  EXPECT_STREQ(typeahead_text, "6X");
}

TEST_F(WidgetKeys, AnotherChoiceStartsAFreshSearch) {
  widget_choice a = resolution_choice(), b = resolution_choice();
  widget_choice_key(&a, '1');
  widget_choice_key(&a, '0');
  EXPECT_STREQ(a.names[a.index], "1024x1024");
  widget_choice_key(&b, '4');
  EXPECT_EQ(typeahead_target, &b);
  EXPECT_STREQ(typeahead_text, "4");
  EXPECT_STREQ(b.names[b.index], "1024x1024");
}

TEST_F(WidgetKeys, ChoiceKeysStepAndWrap) {
  widget_choice c = resolution_choice();
  c.rect = {0, 0, 100, 20};
  struct step {
    int key, mouse_x, index;
  } steps[] = {
      {key(MENU_KEY_LEFT), 50, 5},           // wraps below 0
      {key(MENU_KEY_RIGHT), 50, 0},          // and beyond the last
      {key(MENU_KEY_ENTER), 50, 1},          {key(MENU_KEY_KEYPAD_ENTER), 50, 2},
      {key(MENU_KEY_CURSOR_LEFT), 50, 3},    // a click inside
      {key(MENU_KEY_CURSOR_LEFT), 150, 3},   // and outside
      {key(MENU_KEY_UP), 50, 3},             {WIDGET_DRAG, 50, 3},
      {127, 50, 3},
  };
  for (const step &s : steps) {
    mouse(s.mouse_x, 10);
    widget_choice_key(&c, s.key);
    EXPECT_EQ(c.index, s.index) << "key " << s.key;
  }
  widget_choice_key(&c, '5');
  widget_choice_key(&c, key(MENU_KEY_RIGHT));
  EXPECT_STREQ(typeahead_text, "") << "stepping ends the search";
}

TEST_F(WidgetKeys, ChoiceWithoutEntriesIgnoresKeys) {
  widget_choice track = {"Track", nullptr, 0, 0, {0, 0, 100, 20}};
  mouse(50, 10);
  for (int k : std::initializer_list<int>{key(MENU_KEY_LEFT), key(MENU_KEY_RIGHT), key(MENU_KEY_ENTER), key(MENU_KEY_CURSOR_LEFT), 9, 8, 'r'}) {
    widget_choice_key(&track, k);
    EXPECT_EQ(track.index, 0) << "key " << k;
  }
  EXPECT_STREQ(typeahead_text, "");
  const char *const none[] = {"unused"};
  widget_choice listed_empty = {"Track", none, 0, 0, {0, 0, 100, 20}};
  widget_choice_key(&listed_empty, key(MENU_KEY_LEFT));
  EXPECT_EQ(listed_empty.index, 0);
  EXPECT_EQ(widget_choice_select(&track, "rabbithill"), 0);
}

TEST_F(WidgetKeys, ChoiceOutOfRangeIndexWrapsBeforeUse) {
  widget_choice c = resolution_choice();
  c.index = 9;  // a list rebuilt shorter
  widget_choice_key(&c, 9);
  EXPECT_GE(c.index, 0);
  EXPECT_LT(c.index, c.count);
  c.index = -4;
  widget_choice_key(&c, '5');
  EXPECT_STREQ(c.names[c.index], "256x256");
}

TEST_F(WidgetKeys, TypedTextStopsAt255Letters) {
  std::string long_name(300, 'a');
  const char *names[] = {"b", long_name.c_str()};
  widget_choice c = {"Long", names, 2, 0, {}};
  for (int i = 0; i < 300; i++)
    widget_choice_key(&c, 'a');
  EXPECT_EQ(std::string(typeahead_text), std::string(WIDGET_TYPEAHEAD_CHARS, 'a'));
  EXPECT_EQ(c.index, 1);
}

TEST_F(WidgetKeys, TypeaheadFindsTheLastOccurrenceAnyCase) {
  struct find {
    const char *typed, *text;
    int at;  // -1 = not found
  } finds[] = {{"x", "128x128", 3},   {"AB", "abcab", 3},   {"ab", "ABCAB", 3}, {"", "abc", 3},
               {"abcd", "abc", -1},   {"q", "abc", -1},     {"", "", 0},        {"c", "abc", 2}};
  for (const find &f : finds) {
    strcpy(typeahead_text, f.typed);
    const char *at = widget_typeahead_find(f.text);
    if (f.at < 0)
      EXPECT_EQ(at, nullptr) << f.typed << " in " << f.text;
    else
      EXPECT_EQ(at, f.text + f.at) << f.typed << " in " << f.text;
  }
}

TEST_F(WidgetKeys, ChoiceSelectIsCaseSensitive) {
  widget_choice c = resolution_choice();
  EXPECT_EQ(widget_choice_select(&c, "4096X4096"), 0);
  EXPECT_EQ(c.index, 0);
  EXPECT_EQ(widget_choice_select(&c, "4096x4096"), 1);
  EXPECT_EQ(c.index, 5);
}

// A text record over its own buffer, the cursor at cursor.
struct text_field {
  char buffer[128];
  widget_text record;
  text_field(int capacity, int insert, const char *s, int cursor) {
    memset(buffer, 0x55, sizeof buffer);
    record = {"Name", capacity, buffer, cursor, insert, {0, 0, 0, 0}};
    widget_text_set(&record, s);
  }
  // Every byte after the text up to the capacity is zero.
  bool tail_is_zero() const {
    size_t n = strlen(buffer);
    for (int i = (int)n; i <= record.capacity; i++)
      if (buffer[i])
        return false;
    return true;
  }
};

TEST_F(WidgetKeys, OverwriteModeStopsAtTheCapacity) {
  // The rider number: three digits, overwriting.
  text_field f(3, 0, "999", 0);
  const char *const after[] = {"199", "129", "123", "123"};
  for (int i = 0; i < 4; i++) {
    widget_text_key(&f.record, '1' + i);
    EXPECT_STREQ(f.buffer, after[i]) << "digit " << i + 1;
  }
  EXPECT_EQ(f.record.cursor, 3);
  // At the end of a shorter text overwriting extends it.
  text_field g(3, 0, "7", 1);
  widget_text_key(&g.record, '8');
  EXPECT_STREQ(g.buffer, "78");
  EXPECT_TRUE(g.tail_is_zero());
}

TEST_F(WidgetKeys, InsertModeAtCapacityDropsTheLastCharacter) {
  text_field f(5, 1, "abcde", 0);
  widget_text_key(&f.record, 'x');
  EXPECT_STREQ(f.buffer, "xabcd");
  EXPECT_EQ(f.record.cursor, 1);
  widget_text_key(&f.record, 'y');
  EXPECT_STREQ(f.buffer, "xyabc");
  EXPECT_TRUE(f.tail_is_zero());
  // With the cursor at the capacity nothing more goes in.
  f.record.cursor = 5;
  widget_text_key(&f.record, 'z');
  EXPECT_STREQ(f.buffer, "xyabc");
  text_field g(8, 1, "ac", 1);
  widget_text_key(&g.record, 'b');
  EXPECT_STREQ(g.buffer, "abc");
  EXPECT_EQ(g.record.cursor, 2);
}

TEST_F(WidgetKeys, TextEditingKeys) {
  struct edit {
    const char *before;
    int cursor, key;
    const char *after;
    int cursor_after;
  } edits[] = {
      {"abc", 0, 8, "abc", 0},                        // backspace at 0
      {"abc", 3, 127, "abc", 3},                      // delete at the end
      {"abc", 2, 8, "ac", 1},                         {"abc", 3, 8, "ab", 2},
      {"abc", 0, 127, "bc", 0},                       {"abc", 1, 127, "ac", 1},
      {"abc", 0, key(MENU_KEY_LEFT), "abc", 0}, {"abc", 1, key(MENU_KEY_LEFT), "abc", 0},
      {"abc", 3, key(MENU_KEY_RIGHT), "abc", 3}, {"abc", 1, key(MENU_KEY_RIGHT), "abc", 2},
      {"abc", 1, key(MENU_KEY_ENTER), "abc", 1}, {"abc", 1, 13, "abc", 1},
      {"abc", 1, 200, "abc", 1},                      {"abc", 9, 'x', "abcx", 4},  // a stale cursor
  };
  for (const edit &e : edits) {
    text_field f(8, 1, e.before, e.cursor);
    widget_text_key(&f.record, e.key);
    EXPECT_STREQ(f.buffer, e.after) << e.before << " cursor " << e.cursor << " key " << e.key;
    EXPECT_EQ(f.record.cursor, e.cursor_after) << e.before << " cursor " << e.cursor << " key " << e.key;
    EXPECT_TRUE(f.tail_is_zero());
  }
}

// Long runs of mixed keys, from a fixed seed: the text stays within its
// capacity with a zero tail and the cursor within it; the choice's index
// stays on an entry.
TEST_F(WidgetKeys, RandomKeysKeepTheRecordsWhole) {
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  const int specials[] = {8, 9, 127, 13, 0, 255, 16, key(MENU_KEY_LEFT), key(MENU_KEY_RIGHT), key(MENU_KEY_ENTER),
                          key(MENU_KEY_CURSOR_LEFT)};
  auto pick = [&]() { return next(3) ? (int)(32 + next(95)) : specials[next(sizeof specials / sizeof *specials)]; };
  for (int capacity : {1, 3, 8, 63}) {
    for (int insert : {0, 1}) {
      text_field f(capacity, insert, "", 0);
      for (int i = 0; i < 4000; i++) {
        widget_text_key(&f.record, pick());
        int length = (int)strlen(f.buffer);
        ASSERT_LE(length, capacity);
        ASSERT_TRUE(f.tail_is_zero()) << "capacity " << capacity << " step " << i;
        ASSERT_GE(f.record.cursor, 0);
        ASSERT_LE(f.record.cursor, length);
      }
    }
  }
  widget_choice c = resolution_choice();
  c.rect = {0, 0, 100, 20};
  mouse(50, 10);
  for (int i = 0; i < 4000; i++) {
    widget_choice_key(&c, pick());
    ASSERT_GE(c.index, 0);
    ASSERT_LT(c.index, c.count);
    ASSERT_LE(strlen(typeahead_text), (size_t)WIDGET_TYPEAHEAD_CHARS);
  }
}

TEST_F(WidgetKeys, ValuesFormatAndParse) {
  char text[WIDGET_VALUE_CHARS];
  widget_format_value(text, 10000000);
  EXPECT_STREQ(text, "10000000.00");
  widget_format_value(text, 0.03125);
  EXPECT_STREQ(text, "0.03");
  widget_format_value(text, 1e300);
  EXPECT_LT(strlen(text), (size_t)WIDGET_VALUE_CHARS);
  double v = 7;
  EXPECT_EQ(widget_parse_value(" 2.5x", &v), 1);
  EXPECT_EQ(v, 2.5);
  EXPECT_EQ(widget_parse_value("x", &v), 0);
  EXPECT_EQ(v, 2.5);
}

}  // namespace
