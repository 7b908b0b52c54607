// The widget toolkit's drawing on a real window (under Xvfb): the flat
// quad's blending and winding, the frame's doubled border, the slider's
// value column and its bar for an empty range, the choice's typed letters
// in red and its empty value without entries, the text field's block
// cursor and the controls screen's row. Frames read back go to
// test_output/frontend/ in the build.
#include "frontend/control_bindings.h"
#include "frontend/widget.h"
#include "game/game_gl_fixture.h"
#include "game/scene.h"
#include "render/imm.h"
#include "render/text.h"
#include "state/settings.h"

#include <sys/stat.h>

namespace {

// Pixels per line of the line frame below: 12 lines in 480 rows.
const int LINES = 12;
const float PX = (float)H / LINES;

class WidgetDraw : public GameWindowGL {
 protected:
  void SetUp() override {
    GameWindowGL::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_NE(file_index_build(), nullptr);
    font_load_all();
    for (int i = 0; i < 13; i++)
      menu_keys[i] = 0x1000 + i;
    typeahead_target = nullptr;
    typeahead_text[0] = 0;
    game_state.window_width = W;
    game_state.window_height = H;
    mkdir((std::string(TORVALE_BUILD_DIR) + "/test_output").c_str(), 0755);
    mkdir((std::string(TORVALE_BUILD_DIR) + "/test_output/frontend").c_str(), 0755);
  }
  void TearDown() override {
    memset(menu_keys, 0, sizeof menu_keys);
    GameWindowGL::TearDown();
  }

  // A frame cleared to the grey level given, 2-D state as the menus have it.
  void begin(float grey) {
    ASSERT_NE(velk_begin_frame(ctx), nullptr);
    scene_set_projection(W, H, 110);
    gl_use_program(1);
    qzglMatrixMode(GL_MODELVIEW);
    qzglLoadIdentity();
    qzglDisable(GL_DEPTH_TEST);
    qzglDisable(GL_CULL_FACE);
    qzglClearColor(grey, grey, grey, 1);
    qzglClear(GL_COLOR_BUFFER_BIT);
  }
  std::vector<uint8_t> finish(const char *name) {
    std::vector<uint8_t> px = read_frame((std::string("test_output/frontend/") + name).c_str());
    velk_swap(ctx);
    return px;
  }
  // Channel c of the pixel x from the left, y from the top.
  static int at(const std::vector<uint8_t> &px, int x, int y, int c = 0) {
    return px[4 * ((size_t)(H - 1 - y) * W + x) + c];
  }
  // Line-frame units (x right, y up from the bottom of the top line) to
  // pixels from the top-left corner.
  static int col(float u) { return (int)lround(u * PX); }
  static int row(float v) { return (int)lround((1 - v) * PX); }
};

TEST_F(WidgetDraw, FillRectBlendsByAlphaAndLeavesBlendingOff) {
  begin(1);
  float tx = game_state.view_tan_x, ty = game_state.view_tan_y;
  qzglPushMatrix();
  qzglTranslatef(0, 0, -1);
  // Blending off before: the quad turns it on for itself.
  qzglDisable(GL_BLEND);
  widget_fill_rect(1, 0, 0, 0.5f, -tx, ty, 0, 0);
  // Given top edge first, the vertices run down the left side first.
  // The batch keeps the last primitive's vertices from vertex_total on.
  ASSERT_EQ(imm_batch.vertex_count, 4);
  const imm_batch_vertex *v = imm_batch.vertices + imm_batch.vertex_total;
  const float expected[4][2] = {{-tx, ty}, {-tx, 0}, {0, 0}, {0, ty}};
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(v[i].position[0], expected[i][0]) << "vertex " << i;
    EXPECT_FLOAT_EQ(v[i].position[1], expected[i][1]) << "vertex " << i;
    EXPECT_FLOAT_EQ(v[i].position[2], 0) << "vertex " << i;
  }
  // Blending on before: it is off afterwards, so this half-alpha quad of
  // the caller's lands opaque.
  qzglEnable(GL_BLEND);
  widget_fill_rect(0, 1, 0, 0.5f, 0, ty, tx, 0);
  qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
  imm_begin(GL_QUADS);
  imm_color(0, 0, 1, 0.5f);
  imm_vertex2(tx / 2, ty / 2);
  imm_vertex2(tx, ty / 2);
  imm_vertex2(tx, ty);
  imm_vertex2(tx / 2, ty);
  imm_end();
  // With back faces culled the quad still shows: it winds counter-clockwise.
  qzglEnable(GL_CULL_FACE);
  widget_fill_rect(0, 0, 0, 1, -tx, 0, 0, -ty);
  qzglDisable(GL_CULL_FACE);
  qzglPopMatrix();
  std::vector<uint8_t> px = finish("fill_rect");
  // Top-left quarter: half red over white.
  EXPECT_NEAR(at(px, W / 4, H / 4, 0), 255, 1);
  EXPECT_NEAR(at(px, W / 4, H / 4, 1), 128, 2);
  EXPECT_NEAR(at(px, W / 4, H / 4, 2), 128, 2);
  // Top-right quarter: half green over white, under the opaque blue.
  EXPECT_NEAR(at(px, W / 2 + W / 16, H / 4 + H / 16, 0), 128, 2);
  EXPECT_NEAR(at(px, W / 2 + W / 16, H / 4 + H / 16, 1), 255, 1);
  EXPECT_EQ(at(px, W - W / 8, H / 8, 0), 0) << "blending was left on";
  EXPECT_EQ(at(px, W - W / 8, H / 8, 1), 0);
  EXPECT_EQ(at(px, W - W / 8, H / 8, 2), 255);
  // Bottom-left quarter: black though back faces were culled.
  EXPECT_EQ(at(px, W / 4, H - H / 4, 0), 0);
  EXPECT_EQ(at(px, W - W / 4, H - H / 4, 0), 255);
}

TEST_F(WidgetDraw, FrameBorderShowsTwiceAsOpaque) {
  begin(0);
  menu_begin_lines(LINES);
  qzglTranslatef(1, -1, 0);  // the box in the second line, one unit in
  const widget_colour half_white = {1, 1, 1, 0.5f};
  widget_draw_frame(&half_white, 0, 1, 2, 0);
  menu_end();
  std::vector<uint8_t> px = finish("frame");
  // In the frame of the second line: x 1 .. 3 units, y from -1 up to 0.
  int inside = at(px, col(2), row(-0.5f));
  EXPECT_NEAR(inside, 128, 2);
  struct probe {
    float u, v;
    const char *where;
  } borders[] = {{1 - 0.0625f, -0.5f, "left"},  {3 + 0.0625f, -0.5f, "right"},
                 {2, 0.0625f, "top"},           {2, -1 - 0.0625f, "bottom"},
                 {1 - 0.0625f, 0.0625f, "corner"}};
  for (const probe &p : borders)
    EXPECT_NEAR(at(px, col(p.u), row(p.v)), 191, 2) << p.where;
  EXPECT_EQ(at(px, col(1 - 0.25f), row(-0.5f)), 0) << "outside the border";
  EXPECT_EQ(at(px, col(2), row(0.25f)), 0);
}

// The columns of a slider row's middle at which the label colour lies on
// white two layers deep (the borders), as runs [first, last].
std::vector<std::pair<int, int>> double_label_runs(const std::vector<uint8_t> &px, int y) {
  std::vector<std::pair<int, int>> runs;
  const int two_layers = (int)lround(255 * 0.75 * 0.75);
  for (int x = 0; x < W; x++) {
    int r = px[4 * ((size_t)(H - 1 - y) * W + x)];
    bool on = std::abs(r - two_layers) <= 4;
    if (on && (runs.empty() || runs.back().second != x - 1))
      runs.push_back({x, x});
    else if (on)
      runs.back().second = x;
  }
  return runs;
}

TEST_F(WidgetDraw, SliderValueColumnFitsTheLargerOfMaxAnd1000) {
  struct column_case {
    double max;
    const char *sizing;
  } cases[] = {{10000000, "10000000.00"}, {60, "1000.00"}, {1000, "1000.00"}, {20000, "20000.00"}};
  for (const column_case &c : cases) {
    begin(1);
    menu_begin_lines(LINES);
    qzglTranslatef(0.5f, -1, 0);
    widget_slider s = {"", 0, 1, 0, c.max, {0, 0, 0, 0}, 0, 0};
    float origin[2] = {0.5f, -2}, scale[2] = {PX, -PX};
    widget_draw_slider(&s, 0, origin, scale, 15, 0, 0.75f);
    menu_end();
    std::vector<uint8_t> px = finish("slider_column");
    std::vector<std::pair<int, int>> runs = double_label_runs(px, row(-0.5f));
    // The label box's left border, its right border beside the value box's
    // left border, and the value box's right border.
    ASSERT_GE(runs.size(), 3u) << c.sizing;
    int value_left = runs[1].second + 1, value_right = runs[2].first;
    EXPECT_NEAR(value_right - value_left, text_width(c.sizing) * PX, 2) << c.sizing;
    EXPECT_NEAR(value_right, col(0.5f + 15 * 0.75f - WIDGET_BORDER), 1) << c.sizing;
    EXPECT_EQ(s.bar_x0, (int)((0.5f + 15 * 0.75f + WIDGET_BORDER) * PX));
    EXPECT_EQ(s.bar_x1, (int)(15.5f * PX));
  }
}

TEST_F(WidgetDraw, SliderBarFillsToTheValueAndStaysEmptyWithoutARange) {
  begin(0);
  menu_begin_lines(LINES);
  float origin[2] = {0, -1}, scale[2] = {PX, -PX};
  qzglTranslatef(0, -1, 0);
  widget_slider half = {"Half", 30, 1, 0, 60, {0, 0, 0, 0}, 0, 0};
  widget_draw_slider(&half, 0, origin, scale, 15, 0, 0.5f);
  qzglTranslatef(0, -2, 0);
  widget_slider flat = {"Tile", 3, 1, 3, 3, {0, 0, 0, 0}, 0, 0};
  widget_draw_slider(&flat, 0, origin, scale, 15, 0, 0.5f);
  menu_end();
  std::vector<uint8_t> px = finish("slider_bar");
  // The bar runs from 7.625 to 15 units; its text-colour fill covers half.
  float start = 7.5f + WIDGET_BORDER, end = 15;
  int filled = at(px, col(start + (end - start) * 0.25f), row(-0.5f));
  int empty = at(px, col(start + (end - start) * 0.75f), row(-0.5f));
  EXPECT_GT(filled, 150);
  EXPECT_LT(empty, 60);
  for (float f : {0.05f, 0.5f, 0.95f})
    EXPECT_LT(at(px, col(start + (end - start) * f), row(-2.5f)), 60) << "an empty range fills nothing at " << f;
}

TEST_F(WidgetDraw, TypedLettersShowRedInTheChoice) {
  widget_choice c = setting_ground_texture_dim_new;
  c.index = 0;
  c.label = "Size";  // short enough to stay clear of the value box
  widget_choice_key(&c, '5');
  ASSERT_STREQ(c.names[c.index], "256x256");
  widget_choice none = {"Track", nullptr, 0, 0, {0, 0, 0, 0}};
  begin(0);
  menu_begin_lines(LINES);
  float origin[2] = {0, -1}, scale[2] = {PX, -PX};
  qzglTranslatef(0, -1, 0);
  widget_draw_choice(&c, 0, origin, scale, 15, 0, 0.5f);
  qzglTranslatef(0, -2, 0);
  widget_draw_choice(&none, 0, origin, scale, 15, 0, 0.5f);
  menu_end();
  std::vector<uint8_t> px = finish("choice_typeahead");
  auto count = [&](float v0, float v1, auto test) {
    int n = 0;
    for (int y = row(v1); y < row(v0); y++)
      for (int x = col(7.5f + WIDGET_BORDER); x < col(15); x++)
        n += test(at(px, x, y, 0), at(px, x, y, 1), at(px, x, y, 2));
    return n;
  };
  auto red = [](int r, int g, int b) { return r > 110 && g < 70 && b < 70; };
  auto light = [](int r, int g, int b) { return r > 150 && g > 150 && b > 150; };
  EXPECT_GT(count(-1, 0, red), 5) << "the typed 5 in red";
  EXPECT_GT(count(-1, 0, light), 20) << "the rest of 256x256 in the text colour";
  EXPECT_EQ(count(-3, -2, light) + count(-3, -2, red), 0) << "a choice without entries shows no value";
  EXPECT_EQ(none.rect.x1, (int)(15 * PX));
}

TEST_F(WidgetDraw, TextFieldCursorBlocksTheCharacterItPrecedes) {
  char buffer[64] = {};
  widget_text t = {"Name", 63, buffer, 2, 1, {0, 0, 0, 0}};
  widget_text_set(&t, "MMMM");
  begin(0);
  menu_begin_lines(LINES);
  float origin[2] = {0, -1}, scale[2] = {PX, -PX};
  qzglTranslatef(0, -1, 0);
  widget_draw_text_field(&t, 1, origin, scale, 15, 0, 0.5f);
  qzglTranslatef(0, -2, 0);
  t.cursor = 4;  // at the end: a space's width
  widget_draw_text_field(&t, 0, origin, scale, 15, 0, 0.5f);  // not selected: no cursor
  menu_end();
  std::vector<uint8_t> px = finish("text_cursor");
  float x = 7.5f + WIDGET_BORDER;
  char two[] = "MM";
  float a = text_width(two), c = text_width("M");
  // The opaque grey block under the third M, between glyph strokes.
  int grey_pixels = 0, probes = 0;
  for (float f = 0.1f; f < 0.95f; f += 0.1f, probes++) {
    int r = at(px, col(x + a + c * f), row(-0.08f));
    grey_pixels += std::abs(r - 128) <= 2;
  }
  EXPECT_GE(grey_pixels, probes / 2) << "the block cursor";
  EXPECT_EQ(t.rect.x1, (int)(15 * PX));
  // Unselected: the value box colour only along the bottom edge.
  for (float f = 0.1f; f < 0.95f; f += 0.2f)
    EXPECT_FALSE(std::abs(at(px, col(x + a + c * f), row(-2.08f)) - 128) <= 2) << "no cursor unselected";
}

TEST_F(WidgetDraw, ButtonsAndTitlesTakeTheirPaletteColours) {
  widget_button normal = {"A", {}}, selected = {"A", {}}, on = {"A", {}}, off = {"A", {}}, green = {"A", {}};
  begin(0);
  menu_begin_lines(LINES);
  float origin[2] = {0, -1}, scale[2] = {PX, -PX};
  qzglTranslatef(0.5f, -1, 0);
  widget_draw_button(&normal, 0, origin, scale, 10, 0);
  qzglTranslatef(0, -2, 0);
  widget_draw_button(&selected, 1, origin, scale, 10, 0);
  qzglTranslatef(0, -2, 0);
  widget_draw_button_state(&on, 0, origin, scale, 10, 0, 3);
  qzglTranslatef(0, -2, 0);
  widget_draw_button_state(&off, 0, origin, scale, 10, 0, 2);
  qzglTranslatef(0, -2, 0);
  const widget_colour_pair &g = widget_palette[WIDGET_GREEN];
  widget_draw_button_colored(&green, origin, scale, 10, 0, &g.text, &g.box);
  qzglTranslatef(0, -2, 0);
  const widget_colour_pair &label = widget_palette[WIDGET_LABEL];
  widget_draw_title("M", &label.text, &label.box, 10, 1);
  menu_end();
  std::vector<uint8_t> px = finish("buttons");
  // Box insides, right of the caption: the box colour's alpha share.
  struct box {
    float v;
    int r, g;
    const char *what;
  } boxes[] = {{-0.5f, 32, 32, "normal"},  {-2.5f, 184, 184, "selected"}, {-4.5f, 13, 13, "state bit set"},
               {-6.5f, 19, 19, "state bit clear"}, {-8.5f, 0, 77, "green"}};
  for (const box &b : boxes) {
    EXPECT_NEAR(at(px, col(8), row(b.v), 0), b.r, 2) << b.what;
    EXPECT_NEAR(at(px, col(8), row(b.v), 1), b.g, 2) << b.what;
  }
  // The title's box is 10 wide with its text at the right end.
  auto bright = [&](float u0, float u1) {
    int n = 0;
    for (int x = col(u0); x < col(u1); x++)
      for (int y = row(-10); y < row(-11); y++)
        n += at(px, x, y) > 150;
    return n;
  };
  float tw = text_width("M");
  EXPECT_GT(bright(10.5f - tw, 10.5f), 5);
  EXPECT_EQ(bright(0.5f, 9.5f - tw), 0);
  EXPECT_EQ(normal.rect.x0, 0);
  EXPECT_EQ(green.rect.x1, (int)(10 * PX));
}

// A box and its text, one step after the other as the row's steps give
// them.
void box_then_text(const widget_colour_pair &p, float x, float w, float tw, float align, const char *text) {
  widget_draw_frame(&p.box, x, 1, x + w, 0);
  qzglPushMatrix();
  qzglTranslatef(x + (w - tw) * align, 0, 0);
  text_draw(p.text.r, p.text.g, p.text.b, p.text.a, text);
  qzglPopMatrix();
}

TEST_F(WidgetDraw, RowsLookAsTheirStepsInOrder) {
  // Short and overflowing labels (a slider's "Laps" already overflows its
  // label box at this width), centred text, a value wider than its column
  // (a negative value), a selected row. The toolkit draws boxes before
  // texts where that gives the same picture.
  struct row_case {
    const char *label;
    float split, align;
    double min, value;
    int selected;
  } cases[] = {{"Laps", 0.375f, 0, 0, 5, 0},
               {"Laps", 0.75f, 0, 0, 30, 0},
               {"Ground Texture Resolution", 0.375f, 0, 0, 5, 1},
               {"Skill", 0.5f, 0.5f, -1000, -1000, 0},
               {"Ground Texture Resolution Levels", 0.33f, 1, -1000, -999.5, 1}};
  const widget_colour_pair &label = widget_palette[WIDGET_LABEL];
  for (const row_case &c : cases) {
    const float width = 15;
    widget_choice choice = setting_ground_texture_dim_new;
    choice.label = c.label;
    widget_slider slider = {c.label, c.value, 1, c.min, 60, {}, 0, 0};
    float origin[2] = {0, -1}, scale[2] = {PX, -PX};
    begin(0.25f);
    menu_begin_lines(LINES);
    qzglTranslatef(0.5f, -1, 0);
    widget_draw_choice(&choice, c.selected, origin, scale, width, c.align, c.split);
    qzglTranslatef(0, -2, 0);
    widget_draw_slider(&slider, c.selected, origin, scale, width, c.align, c.split);
    menu_end();
    std::vector<uint8_t> drawn = finish("row_steps_drawn");

    begin(0.25f);
    menu_begin_lines(LINES);
    qzglTranslatef(0.5f, -1, 0);
    const widget_colour_pair &p = widget_palette[c.selected ? WIDGET_SELECTED : WIDGET_NORMAL];
    float lw = text_width(c.label);
    box_then_text(label, 0, std::max(c.split * width - WIDGET_BORDER, lw), lw, c.align, c.label);
    const char *name = choice.names[choice.index];
    float vw = text_width(name);
    box_then_text(p, c.split * width + WIDGET_BORDER, std::max((1 - c.split) * width - WIDGET_BORDER, vw), vw,
                  c.align, name);
    qzglTranslatef(0, -2, 0);
    float column = text_width("1000.00");
    char value[32];
    snprintf(value, sizeof value, "%.2f", c.value);
    float sw = text_width(value);
    box_then_text(label, 0, std::max(c.split * width - column - 3 * WIDGET_BORDER, lw), lw, c.align, c.label);
    box_then_text(label, c.split * width - column - WIDGET_BORDER, std::max(column, sw), sw, 1, value);
    float start = c.split * width + WIDGET_BORDER;
    widget_draw_frame(&p.box, start, 1, width, 0);
    float t = (float)((c.value - c.min) / (60 - c.min));
    if (t > 0)
      widget_fill_rect_colour(&p.text, start, 1, start + t * (width - start), 0);
    menu_end();
    std::vector<uint8_t> stepped = finish("row_steps_expected");
    int differ = 0;
    for (size_t i = 0; i < drawn.size(); i++)
      differ += std::abs(drawn[i] - stepped[i]) > 1;
    EXPECT_EQ(differ, 0) << c.label;
  }
}

TEST_F(WidgetDraw, BindingRowCoversTheListWidth) {
  control_binding *b = &control_bindings[CONTROL_THROTTLE];
  begin(0);
  float origin[2], scale[2];
  menu_begin_panel(32, 0, -1.125f, origin, scale);
  control_binding_label(b, 1, origin, scale);
  menu_end();
  finish("binding_row");
  EXPECT_EQ(b->rect.x0, 0);
  EXPECT_EQ(b->rect.x1, (int)(41.99667f * 15));
  EXPECT_EQ(b->rect.y0, 1);
  EXPECT_EQ(b->rect.y1, 16);
}

}  // namespace
