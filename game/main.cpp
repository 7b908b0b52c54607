// Torvale's entry: start-up in order, the frame loop, shutdown in order.
#include "game/version.h"
#include "platform/velk.h"
#include "render/gl.h"
#include "render/gl_shaders.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

// Seconds per tic: everything simulated counts 1/128 s.
static const int TIC_US = 7813;

typedef void (*clear_color_fn)(float, float, float, float);
typedef void (*clear_fn)(unsigned);

static std::string user_folder_log() {
  const char *xdg = getenv("XDG_DATA_HOME");
  const char *home = getenv("HOME");
  std::string dir = xdg && *xdg ? std::string(xdg) + "/Torvale" : std::string(home ? home : ".") + "/.local/share/Torvale";
  mkdir(dir.c_str(), 0755);
  return dir + "/lastlog.txt";
}

int main(int, char **) {
  velk_log("VELK_LOGFILE=%s", user_folder_log().c_str());
  velk_log("Torvale version %s\n", torvale_version());

  velk_set_gl_version(3, 1, VELK_GL_CORE);
  velk_context *ctx = velk_create_gl_window("Torvale", 1024, 768, 32, 0, 24, 0, 0);
  if (!ctx) {
    fprintf(stderr, "Can't create the game window: %s\n", velk_last_error());
    return 1;
  }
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
    velk_destroy_gl_window(ctx);
    return 1;
  }
  clear_color_fn clear_color = (clear_color_fn)velk_get_proc(ctx, "glClearColor");
  clear_fn clear = (clear_fn)velk_get_proc(ctx, "glClear");

  int64_t last = velk_time_ms();
  while (!quit) {
    velk_frame_info *frame = velk_begin_frame(ctx);
    if (frame) {
      clear_color(0.1f, 0.1f, 0.12f, 1.0f);
      clear(0x4100);  // colour and depth
      if (!velk_swap(ctx))
        break;
    }
    int64_t now = velk_time_ms();
    if (now - last < TIC_US / 1000)
      velk_sleep(0, (int32_t)(TIC_US - (now - last) * 1000));
    last = velk_time_ms();
    uint32_t code;
    int pressed;
    while (velk_next_event(ctx, &code, &pressed))
      if (code == VELK_CLOSE)
        quit = 1;
  }

  velk_destroy_gl_window(ctx);
  velk_log_close();
  return 0;
}
