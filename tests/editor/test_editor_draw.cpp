// editor_draw on the default track in a window: the panel's rows and hit
// rectangles, the view's pixels (frames written to test_output/editor/),
// tile painting with its texture upload, and the POV-Ray export of the
// track's modelled statues.
#include "game/track_gl_fixture.h"

#include "editor/editor_brush.h"
#include "editor/editor_decals.h"
#include "editor/editor_draw.h"
#include "editor/editor_gradient.h"
#include "editor/editor_objects.h"
#include "editor/editor_panel.h"
#include "editor/editor_save.h"
#include "editor/editor_settings.h"
#include "editor/editor_state.h"
#include "game/editor_hooks.h"
#include "game/scene.h"
#include "game/statue.h"
#include "render/model.h"
#include "render/tex.h"
#include "state/run_options.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const uint32_t CURSOR_LEFT = 0x1001;

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int find_row(const char *text) {
  for (int32_t i = 0; i < editor_panel_row_count(); i++)
    if (strcmp(editor_panel_row(i), text) == 0)
      return 1;
  return 0;
}

}  // namespace

class EditorDraw : public DefaultTrackGL {
 protected:
  terrain_record *t = nullptr;
  void SetUp() override {
    editor_enabled = 1;
    editor_hooks = {editor_start, editor_free, editor_frame, editor_draw, editor_key};
    editor_settings_reset();
    menu_keys[MENU_KEY_CURSOR_LEFT] = (int32_t)CURSOR_LEFT;
    DefaultTrackGL::SetUp();
    if (HasFatalFailure())
      return;
    t = editor_state.terrain;
    ASSERT_NE(t, nullptr);
    window(W, H);
    font_load_all();
    std::filesystem::create_directories(std::string(TORVALE_BUILD_DIR) + "/test_output/editor");
  }
  void TearDown() override {
    editor_hooks = {};
    editor_enabled = 0;
    menu_keys[MENU_KEY_CURSOR_LEFT] = 0;
    DefaultTrackGL::TearDown();
  }
  void window(int w, int h) {
    game_state.window_width = w;
    game_state.window_height = h;
    scene_set_projection(w, h, 90.0f);
  }
  void mouse(int x, int y) {
    game_state.mouse_x = x;
    game_state.mouse_y = y;
  }
  void frame() {
    editor_draw();
    gl_queue_run();
  }
  const uint8_t *pixel(const std::vector<uint8_t> &px, int x, int y_down) {
    return &px[4 * ((size_t)(H - 1 - y_down) * W + x)];
  }
  std::vector<uint8_t> shot(const char *name) {
    return read_frame((std::string("test_output/editor/") + name).c_str());
  }
};

TEST_F(EditorDraw, PanelReadOutsAndModeRows) {
  window(683, 512);
  mouse(400, 256);
  frame();
  EXPECT_TRUE(find_row("Actual Radius: 64.00 (32.00)")) << editor_panel_row(0);
  EXPECT_TRUE(find_row("Actual Strength: 8.000"));
  EXPECT_TRUE(find_row("OK"));
  for (int i = 0; i < 20; i++)
    editor_key('=', 1);
  frame();
  EXPECT_EQ(editor_zoom.value, 11.0);
  char text[WIDGET_VALUE_CHARS];
  widget_format_value(text, editor_zoom.value);
  EXPECT_STREQ(text, "11.00") << "the slider shows the value beyond its range";
  // Mode 10's rows, then "7": mode 9's buttons, mode 10's rectangles cleared.
  editor_set_mode(EDITOR_MODE_GRADIENT_EDIT);
  frame();
  widget_rect segment = *editor_panel_rect(PANEL_SEGMENT_TYPE);
  EXPECT_GT(segment.x1, segment.x0);
  // The mouse rests on it while the mode changes.
  mouse((segment.x0 + segment.x1) / 2, (segment.y0 + segment.y1) / 2);
  editor_frame();
  EXPECT_EQ(editor_state.hover, PANEL_SEGMENT_TYPE);
  editor_set_mode(EDITOR_MODE_GRADIENT_PLACEMENT);
  frame();
  EXPECT_GT(editor_panel_rect(PANEL_NEW_GRADIENT)->x1, 0);
  EXPECT_GT(editor_panel_rect(PANEL_COPY_GRADIENT)->x1, 0);
  for (int32_t i = PANEL_SEGMENT_TYPE; i <= PANEL_FLATTEN; i++)
    EXPECT_EQ(editor_panel_rect(i)->x1, -1) << i;
  // Where "Segment Type" was, a click (the mouse unmoved) reaches only
  // the strip.
  editor_key(CURSOR_LEFT, 1);
  EXPECT_NE(editor_state.hover, PANEL_SEGMENT_TYPE);
  EXPECT_EQ(editor_segment_type.index, 0);
  editor_key(CURSOR_LEFT, 0);
  // Mode 9 with a gradient: its length.
  ASSERT_EQ(gradient_new(), 1);
  frame();
  EXPECT_TRUE(find_row("Length: 50.00"));
  // Mode 12 with no billboard selected.
  editor_set_mode(EDITOR_MODE_BILLBOARDS);
  editor_state.current_billboard = 3;
  frame();
  EXPECT_TRUE(find_row("[none]"));
  // Mode 11's switch-point row.
  editor_set_mode(EDITOR_MODE_TIMING_GATE);
  editor_state.current_checkpoint = 2;
  frame();
  EXPECT_TRUE(find_row("Switch Point: Yes")) << editor_panel_row(editor_panel_row_count() - 3);
}

TEST_F(EditorDraw, ModeZeroAtZoomMinusOne) {
  editor_zoom.value = -1.0;
  // The field is 1024 units of the 2048 shown: it fills the middle half
  // of the window height, centred.
  int cx = 400, cy = 240;
  mouse(cx, cy);
  frame();
  std::vector<uint8_t> px = shot("mode0_zoom_minus1");
  // Beyond the field: the clear colour (0.196078, 0.6, 0.8).
  const uint8_t *out = pixel(px, 400, 20);
  EXPECT_NEAR(out[0], 50, 2);
  EXPECT_NEAR(out[1], 153, 2);
  EXPECT_NEAR(out[2], 204, 2);
  // The panel strip (x < 20 H / 64 = 150) is darker than the ground beside it.
  int in_panel = 0, beside = 0;
  for (int y = 200; y < 280; y++) {
    const uint8_t *a = pixel(px, 140, y), *b = pixel(px, 175, y);
    in_panel += a[0] + a[1] + a[2];
    beside += b[0] + b[1] + b[2];
  }
  EXPECT_LT(in_panel, beside);
  // White pixels of the brush circle, R = 64 pixels from the cursor.
  int white = 0;
  for (int k = 0; k < 16; k++) {
    float a = k * 2 * 3.14159265f / 16;
    int x = cx + (int)lround(64 * std::sin(a)), y = cy + (int)lround(64 * std::cos(a));
    for (int dy = -1; dy <= 1; dy++)
      for (int dx = -1; dx <= 1; dx++) {
        const uint8_t *p = pixel(px, x + dx, y + dy);
        if (p[0] > 240 && p[1] > 240 && p[2] > 240) {
          white++;
          dx = dy = 2;
        }
      }
  }
  EXPECT_GE(white, 14);
}

TEST_F(EditorDraw, ModeTenShowsTheProfileGraph) {
  ASSERT_EQ(gradient_new(), 1);
  editor_gradient *g = gradient_current();
  // A 100-unit profile rising to 30 in the view's middle.
  g->x1 = 512 - 50;
  g->z1 = 512;
  g->x2 = 512 + 50;
  g->z2 = 512;
  gradient_reset_profile();
  profile_point *p = (profile_point *)g->points.data;
  p[1].height = 30.0f;
  editor_set_mode(EDITOR_MODE_GRADIENT_EDIT);
  editor_zoom.value = 2.0;  // 256 units over 480 pixels
  mouse(W - 20, H - 20);
  frame();
  std::vector<uint8_t> px = shot("mode10_profile");
  // The graph's white box (alpha 0.25) over distances 0..100 and heights
  // 0..30 lies above end 1 (height along -z, up the screen): lighter than
  // the same ground with no graph, seen in the frame before it.
  float ppu = H / 256.0f;
  int x1 = W / 2 + (int)(-50 * ppu), y1 = H / 2;
  int lighter = 0, black = 0;
  for (int d = 10; d < 90; d += 10) {
    const uint8_t *q = pixel(px, x1 + (int)(d * ppu), y1 - (int)(5 * ppu));
    lighter += q[0] > 60 && q[1] > 60;
  }
  // The profile line from (0, 0) to (100, 30): black pixels on it.
  for (int d = 10; d < 90; d += 10) {
    int x = x1 + (int)lround(d * ppu), y = y1 - (int)lround(0.3f * d * ppu);
    for (int dy = -1; dy <= 1; dy++) {
      const uint8_t *q = pixel(px, x, y + dy);
      if (q[0] < 20 && q[1] < 20 && q[2] < 20) {
        black++;
        break;
      }
    }
  }
  EXPECT_GE(lighter, 6);
  EXPECT_GE(black, 6);
}

TEST_F(EditorDraw, ModeThirteenDrawsStatueGlyphs) {
  editor_set_mode(EDITOR_MODE_STATUES);
  const statue *s = statue_at(game_state.first_script_statue);
  ASSERT_NE(s, nullptr);
  editor_state.view_x = s->x;
  editor_state.view_z = s->z;
  editor_zoom.value = 4.0;  // 64 units: d = 1, the glyph 4 units long, 30 pixels
  editor_state.current_statue = game_state.first_script_statue;
  mouse(W - 10, H - 10);
  frame();
  std::vector<uint8_t> px = shot("mode13_statues");
  // The current statue's glyph: white inner ring at its position, black
  // wide ring around it, and the turning ring 4 units along its heading.
  float ppu = H / 64.0f;
  int white = 0;
  for (int dy = -3; dy <= 3; dy++)
    for (int dx = -3; dx <= 3; dx++) {
      const uint8_t *q = pixel(px, W / 2 + dx, H / 2 + dy);
      white += q[0] > 240 && q[1] > 240 && q[2] > 240;
    }
  EXPECT_GT(white, 0);
  int hx = W / 2 - (int)lround(4 * ppu * std::sin(s->angle)), hy = H / 2 - (int)lround(4 * ppu * std::cos(s->angle));
  int ring = 0;
  for (int dy = -4; dy <= 4; dy++)
    for (int dx = -4; dx <= 4; dx++) {
      const uint8_t *q = pixel(px, hx + dx, hy + dy);
      ring += (q[0] > 240 && q[1] > 240 && q[2] > 240) || (q[0] < 15 && q[1] < 15 && q[2] < 15);
    }
  EXPECT_GT(ring, 4);
}

TEST_F(EditorDraw, TileStrokeAcrossTheFarCorner) {
  ASSERT_GT(t->tile_count, 2);
  editor_set_mode(EDITOR_MODE_TILEMAP);
  editor_tile.value = 2;
  editor_zoom.value = 2.0;  // 256 units on 480 pixels
  float wpp = 256.0f / H;
  float R = (float)editor_radius.value * wpp;
  // The stroke from inside the field out past the corner (1024, 1024).
  editor_state.view_x = 1000;
  editor_state.view_z = 1000;
  mouse(W / 2, H / 2);
  editor_key(CURSOR_LEFT, 1);
  editor_frame();
  mouse(W / 2 + 60, H / 2 + 60);
  for (int i = 0; i < 32; i++)
    editor_frame();
  editor_key(CURSOR_LEFT, 0);
  editor_view_values end = editor_view_values_now();
  // Every tile whose centre lies within R of the segment holds 2.
  int side = 1 << t->bits, painted = 0, missed = 0;
  for (int row = 0; row < side; row++)
    for (int col = 0; col < side; col++) {
      float x = (2 * col + 1) * t->spacing, z = (2 * row + 1) * t->spacing;
      if (editor_segment_distance(x, z, 1000, 1000, end.cx, end.cz) <= R) {
        painted++;
        missed += t->tile_map[row * side + col] != 2;
      }
    }
  EXPECT_GT(painted, 100);
  EXPECT_EQ(missed, 0);
  EXPECT_EQ(t->tile_map[(side - 1) * side + side - 1], 2) << "the last row and column too";
  // The texture holds the same bytes.
  GLuint fbo = 0;
  qzglGenFramebuffers(1, &fbo);
  qzglBindFramebuffer(GL_FRAMEBUFFER, fbo);
  qzglFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->tilemap_texture, 0);
  ASSERT_EQ(qzglCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
  std::vector<uint8_t> texels((size_t)side * side * 4);
  qzglPixelStorei(GL_PACK_ALIGNMENT, 1);
  qzglReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  qzglBindFramebuffer(GL_FRAMEBUFFER, 0);
  qzglDeleteFramebuffers(1, &fbo);
  int differ = 0;
  for (int i = 0; i < side * side; i++)
    differ += texels[4 * i] != t->tile_map[i];
  EXPECT_EQ(differ, 0);
  // And the saved "tilemap".
  editor_save();
  ASSERT_STREQ(editor_state.status, "Saved!");
  std::string saved = slurp(dir.user + game_state.track_folder + "/tilemap");
  ASSERT_GE(saved.size(), (size_t)side * side);
  EXPECT_EQ(memcmp(saved.data() + saved.size() - (size_t)side * side, t->tile_map, (size_t)side * side), 0);
}

TEST_F(EditorDraw, ExportDeclaresEachModelOnce) {
  const game_state_record &g = game_state;
  ASSERT_GT(g.statues.count, 2);
  const statue *a = statue_at(g.first_script_statue);
  ASSERT_NE(a->model, nullptr);
  int same = 0;
  for (int32_t i = 0; i < g.statues.count; i++)
    same += statue_at(i)->model == a->model;
  ASSERT_GE(same, 2) << "two statues share a model";
  editor_export_pov();
  ASSERT_STREQ(editor_state.status, "Pov!");
  std::string pov = slurp(dir.user + g.track_folder + "/track.pov");
  char id[300];
  pov_identifier(id, sizeof id, model_name(a->model));
  std::string declare = std::string("#declare ") + id + " = ";
  size_t first = pov.find(declare);
  ASSERT_NE(first, std::string::npos) << pov.substr(0, 300);
  EXPECT_EQ(pov.find(declare, first + 1), std::string::npos) << "declared once";
  size_t uses = 0;
  std::string use = std::string("\tobject {\n\t\t") + id + "\n";
  for (size_t at = pov.find(use); at != std::string::npos; at = pov.find(use, at + 1))
    uses++;
  EXPECT_EQ(uses, (size_t)same);
  EXPECT_NE(pov.find("#declare statues = union {\n"), std::string::npos);
  EXPECT_LT(pov.find("#declare statues"), pov.find("#declare billboards"));
  // The texture line of a modelled statue with a texture.
  if (a->texture) {
    const char *tex = tex_name((GLuint)a->texture);
    std::string name = tex[0] == '@' ? tex + 1 : tex;
    std::string type = name.size() > 4 && name.compare(name.size() - 4, 4, ".ppm") == 0 ? "ppm" : "png";
    EXPECT_NE(pov.find("image_map { " + type + " \"" + name + "\"}"), std::string::npos);
  }
}

TEST_F(EditorDraw, PlacingWithTwoSelectedSavesThreeMoreDecals) {
  ASSERT_GE(t->decal_list.count, 2);
  // A third decal of the track's own texture, beside the first.
  decal extra = *(const decal *)arr_at(&t->decal_list, 1);
  extra.x += 6;
  extra.z -= 4;
  ASSERT_EQ(decal_insert(t, &extra, t->decal_list.count), 1);
  editor_set_mode(EDITOR_MODE_DECALS);
  editor_level.index = DECAL_LEVEL_TOP;
  editor_orientation.index = DECAL_ORIENT_FLOW;
  editor_save();
  ASSERT_STREQ(editor_state.status, "Saved!");
  std::string path = dir.user + game_state.track_folder + "/decals";
  auto lines = [&]() {
    std::string text = slurp(path);
    return (long)std::count(text.begin(), text.end(), '\n');
  };
  long before = lines();
  ASSERT_GE(before, 3);
  const decal *all = (const decal *)t->decal_list.data;
  editor_state.current_decal = 0;
  int32_t picks[2] = {1, 2};
  for (int32_t i : picks)
    arr_append(&editor_state.decal_selection, &i);
  decal c = all[0], a = all[1], b = all[2];
  // The cursor 30 units off the current decal: "d" places one spacing
  // towards it, facing back at the old one.
  editor_state.view_x = c.x + 30;
  editor_state.view_z = c.z;
  mouse(W / 2, H / 2);
  editor_key('d', 1);
  ASSERT_EQ(editor_state.decal_selection.count, 2);
  all = (const decal *)t->decal_list.data;
  const decal &n = all[editor_state.current_decal];
  float da = n.angle - c.angle;
  const int32_t *sel = (const int32_t *)editor_state.decal_selection.data;
  const decal *orig[2] = {&a, &b};
  for (int k = 0; k < 2; k++) {
    const decal &copy = all[sel[k]];
    float dx = orig[k]->x - c.x, dz = orig[k]->z - c.z;
    EXPECT_NEAR(copy.x - n.x, dx * std::cos(da) + dz * std::sin(da), 1e-2);
    EXPECT_NEAR(copy.z - n.z, -dx * std::sin(da) + dz * std::cos(da), 1e-2);
  }
  editor_save();
  ASSERT_STREQ(editor_state.status, "Saved!");
  EXPECT_EQ(lines(), before + 3);
}

TEST_F(EditorDraw, EveryModeDrawsWithoutGLErrors) {
  ASSERT_EQ(gradient_new(), 1);
  editor_show_wireframe.index = 1;
  editor_show_collidable.index = 1;
  editor_state.current_checkpoint = 0;
  editor_state.current_statue = game_state.first_script_statue;
  editor_state.current_billboard = game_state.first_script_billboard;
  editor_state.current_decal = 0;
  editor_state.current_point = 1;
  gl_drain_errors();
  for (int32_t mode = 0; mode < EDITOR_MODE_COUNT; mode++) {
    editor_set_mode(mode);
    // With and without a stroke start (the two-arc outline).
    for (int stroke = 0; stroke < 2; stroke++) {
      editor_state.stroke_last[0] = stroke ? 500.0f : -1.0f;
      editor_state.stroke_last[1] = stroke ? 480.0f : -1.0f;
      mouse(400, 200);
      frame();
      EXPECT_EQ(gl_drain_errors(), 0) << "mode " << mode;
    }
    EXPECT_GT(editor_panel_row_count(), 3) << mode;
  }
  std::vector<uint8_t> px = shot("mode15_decals");
  EXPECT_FALSE(px.empty());
}
