// A 640x480 game window with its GL context, the GL layer and its
// programs, registered as the game window, over a temporary user folder
// with the default data as the game-data folder; and the read-back of the
// frame being drawn, written as a PNG beside the build.
#pragma once

#include "core/app.h"
#include "core/core_fixture.h"
#include "core/file_index.h"
#include "core/loading.h"
#include "core/startup.h"
#include "game/loading.h"
#include "state/game_state.h"
#include "platform/velk.h"
#include "render/font.h"
#include "render/gl.h"
#include "render/gl_queue.h"
#include "render/gl_shaders.h"
#include "render/image_png.h"
#include "render/model.h"
#include "render/tex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

const int W = 640, H = 480;

// A w x h game window over the default data (its log in folder) with the
// GL layer and its programs, shown once and registered as the game
// window; *out stays null when it cannot be made.
inline void open_game_window_gl(const std::string &folder, int w, int h, velk_context **out) {
  setenv("VELK_LOGFILE", (folder + "/log.txt").c_str(), 1);
  velk_log_restart();  // this window's own log, whatever ran before
  loading_forget();
  // The default data's fonts.
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  // The search folders and the file index are read from the environment
  // once: an earlier test that opened a file under another tree would
  // leave its folders, and "@" names would then miss the default data.
  files_shutdown();
  velk_set_gl_version(3, 2, VELK_GL_CORE);
  velk_context *ctx = velk_create_gl_window("loading", w, h, 32, 0, 24, 0, 0);
  ASSERT_NE(ctx, nullptr) << velk_last_error();
  velk_frame_info *frame = nullptr;
  for (int i = 0; i < 200 && !(frame = velk_begin_frame(ctx)); i++) {
    loading_discard_input();
    velk_sleep(0, 10000);
  }
  ASSERT_NE(frame, nullptr);
  gl_init(ctx);
  ASSERT_TRUE(gl_build_shaders());
  velk_swap(ctx);
  app_set_window(ctx);
  *out = ctx;
}

class GameWindowGL : public ::testing::Test {
 protected:
  velk_context *ctx = nullptr;
  fixture::tree dir;

  void SetUp() override { open_game_window_gl(dir.root, W, H, &ctx); }

  void TearDown() override {
    app_set_window(nullptr);
    loading_set_busy_draw(nullptr);
    if (ctx) {
      // The textures and models die with this context: the registries must
      // not hand their ids to the next test's context.
      tex_flush(1);
      model_flush(1);
      font_free_all();
      gl_delete_programs();
      velk_destroy_gl_window(ctx);
    }
    files_shutdown();
    velk_log_close();
  }

  // Reads the frame being drawn and writes it as name.png.
  std::vector<uint8_t> read_frame(const char *name) {
    gl_queue_run();
    std::vector<uint8_t> px((size_t)W * H * 4);
    qzglPixelStorei(GL_PACK_ALIGNMENT, 1);
    qzglReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    std::vector<uint8_t> rgb((size_t)W * H * 3);
    for (size_t i = 0; i < (size_t)W * H; i++)
      memcpy(&rgb[3 * i], &px[4 * i], 3);
    EXPECT_TRUE(img_write_png_rgb((std::string(TORVALE_BUILD_DIR) + "/" + name + ".png").c_str(), rgb.data(), W, H));
    return px;
  }

  // Red of the pixel at view coordinates (x, y) in the plane z = -1.
  static int red_at(const std::vector<uint8_t> &px, float x, float y) {
    int col = (int)lround((x / game_state.view_tan_x + 1) / 2 * W);
    int row = (int)lround((y / game_state.view_tan_y + 1) / 2 * H);
    col = std::min(std::max(col, 0), W - 1);
    row = std::min(std::max(row, 0), H - 1);
    return px[4 * ((size_t)row * W + col)];
  }
};

