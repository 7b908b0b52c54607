// Torvale's entry: start-up in order, the frame loop, shutdown in order.
#include "core/app.h"
#include "core/console.h"
#include "core/file_index.h"
#include "core/loading.h"
#include "core/mem.h"
#include "core/paths.h"
#include "core/startup.h"
#include "game/loading.h"
#include "game/version.h"
#include "platform/velk.h"
#include "platform/velk_audio.h"
#include "render/font.h"
#include "render/gl.h"
#include "render/gl_shaders.h"
#include "render/model.h"
#include "render/tex.h"
#include "render/text.h"

#include <cstdio>
#include <cstring>

// Seconds per tic: everything simulated counts 1/128 s.
static const int TIC_US = 7813;


// The title screen, until there is a track to show: name and version in
// the middle, lines a tenth of the window high.
static void draw_title(const velk_frame_info *frame) {
  float w = (float)frame->width, h = (float)frame->height;
  qzglViewport(0, 0, frame->width, frame->height);
  qzglClearColor(0.08f, 0.09f, 0.11f, 1.0f);
  qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  qzglMatrixMode(GL_PROJECTION);
  qzglLoadIdentity();
  qzglOrtho(0, w, 0, h, -1, 1);
  qzglMatrixMode(GL_MODELVIEW);
  qzglLoadIdentity();
  float size = h / 10;
  qzglPushMatrix();
  qzglTranslatef(0, h * 0.55f, 0);
  qzglScalef(size, size, 1);
  text_draw_centered_shadowed(1.0f, 0.8f, 0.2f, 1, 0, w / size, "Torvale");
  qzglPopMatrix();
  char version[64];
  snprintf(version, sizeof version, "version %s", torvale_version());
  size = h / 30;
  qzglPushMatrix();
  qzglTranslatef(0, h * 0.45f, 0);
  qzglScalef(size, size, 1);
  text_draw_centered(0.8f, 0.8f, 0.8f, 1, 0, w / size, version);
  qzglPopMatrix();
  gl_queue_run();
}

int main(int argc, char **argv) {
  // ------------------------------------------------ start-up: files and log
  if (argc == 2 && !strcmp(argv[1], "--open-home"))
    return open_home_folder() ? 0 : 1;
  console_clear();
  // Raw video frames may go to standard output; POSIX streams do no
  // line-end translation, so there is no binary mode to switch to.
  if (!check_game_data()) {
    velk_message_box("Problem starting Torvale", "Can't find game data\n");
    return 1;  // a start that failed must not read as a success
  }
  velk_log("Torvale version %s\n", torvale_version());

  // ------------------------------------------------ window and OpenGL
  velk_set_gl_version(3, 1, VELK_GL_CORE);
  velk_context *ctx = velk_create_gl_window("Torvale", 1024, 768, 32, 0, 24, 0, 0);
  if (!ctx) {
    fprintf(stderr, "Can't create the game window: %s\n", velk_last_error());
    return 1;
  }
  app_set_window(ctx);
  gl_init(ctx);
  velk_log("GL_VENDOR: %s\n", gl_vendor_text);
  velk_log("GL_RENDERER: %s\n", gl_renderer_text);
  velk_log("GL_VERSION: %s\n", gl_version_text);
  velk_log("GL_EXTENSIONS: %s\n", gl_extensions_text);
  int quit = 0;
  if (!gl_version_sufficient()) {
    velk_log("OpenGL version too old\n");
    quit = 1;  // straight to shutdown
  } else if (!gl_build_shaders()) {
    fprintf(stderr, "Can't initialize shaders\n");
    app_set_window(nullptr);
    velk_destroy_gl_window(ctx);
    return 1;
  }

  // ------------------------------------------------ file index
  // After the window, the GL set-up and shaders: the index build's busy
  // ticks keep the loading screen alive.
  if (!quit) {
    loading_busy_tick();
    file_index_build();
  }

  // ------------------------------------------------ audio
  // A game without a sound device still runs: velk_audio_open logs why.
  int nosound = 0;
  for (int i = 1; i < argc; i++)
    if (!strcmp(argv[i], "--nosound"))
      nosound = 1;
  if (!nosound && !quit)
    app_set_audio(velk_audio_open(ctx));

  // ------------------------------------------------ first frame
  // Until the window shows, input is meaningless: drop it and wait. The
  // fonts come through the file index and become textures, so they load
  // here, and a first empty frame goes out at once.
  while (!quit) {
    velk_frame_info *frame = velk_begin_frame(ctx);
    if (frame) {
      font_load_all();
      qzglViewport(0, 0, frame->width, frame->height);
      qzglClearColor(0, 0, 0, 1);
      qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      velk_swap(ctx);
      break;
    }
    uint32_t code;
    int pressed;
    while (velk_next_event(ctx, &code, &pressed))
      if (code == VELK_CLOSE)
        quit = 1;
    velk_sleep(0, 62500);
  }

  // ------------------------------------------------ frame loop
  int64_t last = velk_time_ms();
  while (!quit) {
    velk_frame_info *frame = velk_begin_frame(ctx);
    if (frame) {
      draw_title(frame);
      if (!velk_swap(ctx))
        break;
    }
    int64_t now = velk_time_ms();
    if (now - last < TIC_US / 1000)
      velk_sleep(0, (int32_t)(TIC_US - (now - last) * 1000));
    last = velk_time_ms();
    velk_audio_update(app_audio());
    uint32_t code;
    int pressed;
    while (velk_next_event(ctx, &code, &pressed))
      if (code == VELK_CLOSE)
        quit = 1;
  }

  // ------------------------------------------------ shutdown
  // Each step shows on the loading screen and in the log, in this order;
  // the subsystems that own the work fill in their part as they arrive.
  loading_status("Freeing memory (1)");
  loading_status("Closing input devices");
  loading_status("Closing audio");
  app_close_audio();
  loading_status("Writing config files");
  loading_status("Freeing memory (2)");
  loading_status("Freeing memory (3)");
  loading_status("Freeing file list");
  files_shutdown();
  loading_status("Freeing memory (4)");
  loading_status("Deleting textures");
  tex_flush(1);
  loading_status("Deleting models");
  model_flush(1);
  font_free_all();

  app_set_window(nullptr);
  velk_destroy_gl_window(ctx);
  velk_log(nullptr);
  mem_report_leaks();
  velk_sleep(1, 0);
  return 0;
}
