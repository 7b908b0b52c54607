// Torvale's entry: start-up in order, the frame loop, shutdown in order.
#include "bike/bike_load.h"
#include "core/app.h"
#include "core/console.h"
#include "core/file_index.h"
#include "core/loading.h"
#include "core/mem.h"
#include "core/paths.h"
#include "core/startup.h"
#include "core/text.h"
#include "editor/editor_brush.h"
#include "editor/editor_draw.h"
#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "frontend/control_bindings.h"
#include "frontend/config.h"
#include "frontend/menu.h"
#include "frontend/graphics_presets.h"
#include "frontend/setup.h"
#include "frontend/texture_lists.h"
#include "state/settings.h"
#include "bike/engine_sound.h"
#include "bike/sound_objects.h"
#include "game/demo_list.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "game/editor_hooks.h"
#include "game/frame_loop.h"
#include "game/input_dispatch.h"
#include "state/game_state.h"
#include "game/loading.h"
#include "game/net_hooks.h"
#include "game/menu_hooks.h"
#include "game/options.h"
#include "state/run_options.h"
#include "game/racing_lines.h"
#include "game/scene.h"
#include "game/script_host.h"
#include "game/series.h"
#include "game/setup_hooks.h"
#include "game/splash.h"
#include "game/stock_shapes.h"
#include "game/track_list.h"
#include "game/track_load.h"
#include "game/version.h"
#include "game/video_modes.h"
#include "game/world.h"
#include "net/net_client.h"
#include "platform/velk.h"
#include "platform/velk_audio.h"
#include "platform/velk_input.h"
#include "render/font.h"
#include "render/gl.h"
#include "render/gl_queue.h"
#include "render/gl_shaders.h"
#include "render/model.h"
#include "render/tex.h"
#include "terrain/sphere_set.h"
#include "terrain/terrain.h"
#include "terrain/terrain_gl.h"

#include <cstdio>
#include <cstring>

static const char *const menu_key_names[13] = {"up",          "down",         "left",    "right", "enter",
                                               "keypad enter", "esc",         "pause",   "cursor-left",
                                               "cursor-right", "page up",     "page down", "close"};

// The multiplayer screen's and the race starts' calls into the client.
static void menu_net_install() {
  menu_net.socket_open = net_socket_open;
  menu_net.connection_state = [] { return (int)connection_state; };
  menu_net.set_connection_state = [](int state) { connection_state = state; };
  menu_net.send_disconnect = net_send_disconnect;
  menu_net.reset = net_reset;
  menu_net.send_restart_request = net_send_restart_request;
  // The target "--connect" fills; the next tic's network step contacts it.
  menu_net.connect_to = [](const char *server) { connect_host = string_intern(server); };
  menu_net.roster_status = [](int32_t slot) { return (int)roster_status[slot]; };
  menu_net.slot_ping = [](int32_t slot) { return (int)slot_ping[slot]; };
  menu_net.rider_number = [](int32_t slot) -> const char * { return roster_number[slot]; };
  menu_net.bike_model = [](int32_t slot) { return roster_model[slot]; };
}

// The one terrain of the run: every track load fills it again.
static terrain_record track_terrain;

// A quit (SIGINT, SIGTERM, the close box) seen at any moment of the run.
static int quit_pending() {
  if (startup_quit_signalled())
    quit_requested = 1;
  return quit_requested;
}

// Takes every pending input event; only a close means anything here.
static void read_events(velk_context *ctx) {
  uint32_t code;
  int pressed;
  while (velk_next_event(ctx, &code, &pressed))
    if (code == VELK_CLOSE && pressed)
      quit_requested = 1;
}

// Opens the game window as the settings and options ask; null when it
// cannot be made.
static velk_context *open_window() {
  velk_set_gl_version(start_options.gl_major, start_options.gl_minor, start_options.gl_profile);
  int mode = setting_video_mode.index;
  int width = run_options.xres, height = run_options.yres, flags = start_options.color_bits;
  if (mode != VIDEO_MODE_WINDOWED) {
    flags |= VELK_FLAG_FULLSCREEN;
    width = mode > 0 && mode < video_mode_count ? video_mode_sizes[mode][0] : 0;
    height = mode > 0 && mode < video_mode_count ? video_mode_sizes[mode][1] : 0;
  }
  return velk_create_gl_window("Torvale", width, height, flags, 0, start_options.depth_bits, 0, 0);
}

// The first frame: once the window can be drawn, the fonts and the
// permanent textures load and a cleared frame is shown. 0 when showing it
// failed, 1 otherwise (also when a quit came first).
static int first_frame(velk_context *ctx) {
  // Until the window shows, input is meaningless: drop it and wait.
  velk_frame_info *frame;
  while (!(frame = velk_begin_frame(ctx))) {
    loading_discard_input();
    read_events(ctx);
    if (quit_pending())
      return 1;
    velk_sleep(0, 62500);
  }
  if (setting_ground_mipmaps.index == 0)
    run_options.ground_mipmaps = 0;
  qzglClearColor(0.196078f, 0.6f, 0.8f, 0);
  qzglClear(GL_COLOR_BUFFER_BIT);
  qzglEnable(GL_CULL_FACE);
  qzglPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  qzglPixelStorei(GL_PACK_ALIGNMENT, 1);
  font_load_all();
  game_state.tach_texture = (int32_t)tex_load("!@tach.png");
  game_state.shifter_texture = (int32_t)tex_load("!@shifter.png");
  pitboard_texture = (int32_t)tex_load("!@pitboard.png");
  title_texture = (int32_t)tex_load("!@title.png");
  qzglFlush();
  return velk_swap(ctx);
}

// Shutdown from "Closing audio" on: what every way out after the window
// shares. Ends with the status given.
static int shutdown_from_audio(velk_context *ctx, int status) {
  loading_status("Closing audio");
  app_close_audio();
  frame_audio_close();
  engine_sound_shutdown();
  loading_status("Writing config files");
  config_save();
  net_cleanup();
  loading_status("Freeing memory (2)");
  series_free_all();
  track_list_free();
  loading_status("Freeing memory (3)");
  texture_lists_free();
  demo_list_free();
  video_mode_list_free();
  loading_status("Freeing file list");
  files_shutdown();
  loading_status("Freeing memory (4)");
  sphere_set_free_all();
  loading_status("Deleting textures");
  tex_flush(1);
  // The ids name nothing any more; the last loading frames draw without them.
  title_texture = pitboard_texture = game_state.tach_texture = game_state.shifter_texture = 0;
  loading_status("Deleting models");
  model_flush(1);
  font_free_all();
  loading_set_busy_draw(nullptr);
  app_set_window(nullptr);
  game_window = nullptr;
  velk_destroy_gl_window(ctx);
  velk_log(nullptr);
  mem_report_leaks();
  velk_sleep(1, 0);
  return status;
}

// The way out of a start-up that cannot go on once the window exists: the
// message on standard error and in the log, then the shutdown from
// "Closing audio"; status 1.
static int fail_after_window(velk_context *ctx, const char *message) {
  velk_log("%s\n", message);
  file_printf(stderr, "%s\n", message);
  return shutdown_from_audio(ctx, 1);
}

int main(int argc, char **argv) {
  // ------------------------------------------------ start-up: files and log
  startup_catch_signals();
  if (argc == 2 && !strcmp(argv[1], "--open-home"))
    return open_home_folder() ? 0 : 1;
  console_clear();
  net_install_hooks();
  // Raw video frames may go to standard output; POSIX streams do no
  // line-end translation, so there is no binary mode to switch to.
  if (!check_game_data()) {
    velk_message_box("Problem starting Torvale", "Can't find game data\n");
    return 1;  // a start that failed must not read as a success
  }
  velk_log("Torvale version %s\n", torvale_version());
  memset(server_history, 0, sizeof server_history);
  memset(knockout_delays, 0, sizeof knockout_delays);
  video_mode_list_build(velk_display_modes());

  // ------------------------------------------------ settings, command line
  // The defaults "@config" may override: the bike, the assists its
  // stability gives; then the file, and the watched setup values as read.
  setup_records_init();
  widget_choice_select(&setup_bike, "yz250f(2017)");
  stability_apply((int)setup_stability.value);
  graphics_preset_apply(GRAPHICS_PRESET_COMPATIBILITY);
  config_load();
  setup_watch_snapshot();
  setup_apply_hook = setup_apply_to_bike;
  capture_key_hook = control_capture_event;
  capture_step_hook = control_capture_step;
  capture_active_hook = control_capture_active;
  options_derive_from_settings();
  game_state.track_folder = nullptr;
  game_state.track_name = nullptr;
  const char *message;
  int parsed = options_parse_command_line(argc, argv, &message);
  if (parsed == OPTIONS_OPEN_HOME)
    return open_home_folder() ? 0 : 1;
  if (parsed != OPTIONS_OK) {
    file_printf(stderr, "%s", message);
    return 1;
  }
  options_apply_to_renderer();

  // ------------------------------------------------ window and OpenGL
  velk_context *ctx = open_window();
  if (!ctx) {
    fprintf(stderr, "Can't create the game window: %s\n", velk_last_error());
    return 1;
  }
  app_set_window(ctx);
  game_window = ctx;
  gl_init(ctx);
  velk_log("GL_VENDOR: %s\n", gl_vendor_text);
  velk_log("GL_RENDERER: %s\n", gl_renderer_text);
  velk_log("GL_VERSION: %s\n", gl_version_text);
  velk_log("GL_EXTENSIONS: %s\n", gl_extensions_text);
  if (!gl_version_sufficient())
    return fail_after_window(ctx, "OpenGL version too old");
  if (!gl_build_shaders()) {
    fprintf(stderr, "Can't initialize shaders\n");
    app_set_window(nullptr);
    velk_destroy_gl_window(ctx);
    return 1;
  }
  // Bikes made from here on load their models and textures.
  bike_art_enable();
  // The busy ticks of the index walk and the track scan keep the loading
  // screen turning from here on.
  loading_screen_start();
  terrain_gl_steps_install();
  loading_busy_tick();
  file_index_build();
  stock_shapes_check();
  texture_lists_build_all();
  setup_select_pending_textures();

  // ------------------------------------------------ lists
  const char *named_track;
  char track_message[1000];
  if (!track_list_start(game_state.track_folder, &named_track, track_message, sizeof track_message)) {
    // A quit ends the index walk early: the tracks it did not reach are
    // no fault, and the shutdown below runs in order. Otherwise ("No
    // tracks found", "Track '...' not found") the window and the log close
    // in order on the way out.
    if (!quit_pending()) {
      track_message[strcspn(track_message, "\n")] = 0;
      return fail_after_window(ctx, track_message);
    }
    named_track = nullptr;
  }
  game_state.track_folder = const_cast<char *>(named_track);
  demo_list_build();
  series_load_all();
  series_selected = 0;
  series_racing = series_racing_event = -1;
  demo_list_page(0);
  series_list_page(0);
  menu_hooks = {menu_draw, menu_key, menu_item_at_mouse};
  menu_net_install();

  // ------------------------------------------------ audio
  // A game without a sound device still runs: velk_audio_open logs why.
  // Recording renders one block of 690 samples per tic in memory instead.
  if (start_options.record_audio_file) {
    if (!frame_audio_open(start_options.record_audio_file))
      velk_log("Can't open '%s' for the audio recording\n", start_options.record_audio_file);
    app_set_audio(velk_audio_open_readback(ctx, 88320, AUDIO_BLOCK_FRAMES));
  } else if (!start_options.nosound) {
    app_set_audio(velk_audio_open(ctx));
  }

  // ------------------------------------------------ first frame
  if (!first_frame(ctx))
    return fail_after_window(ctx, "Can't show the first frame");

  // ------------------------------------------------ input, physics, slots
  input_cursor_axes[0] = velk_open_axis(ctx, "cursor-x");
  input_cursor_axes[1] = velk_open_axis(ctx, "cursor-y");
  for (int i = 0; i < 13; i++)
    velk_bind_key(ctx, (uint32_t *)&menu_keys[i], menu_key_names[i]);
  control_bindings_resolve_all(ctx);
  game_state.terrain = &track_terrain;
  // The editor is reached from the game only through these hooks.
  editor_hooks = {editor_start, editor_free, editor_frame, editor_draw, editor_key};
  // Until the settings are copied in at a track load, the terrain runs on
  // its own defaults (a zeroed record would allow one tread mark).
  track_terrain.settings = terrain_settings_defaults();
  world_create();
  // A demo named on the command line is raced on its own track: its header
  // is read once for that, and the track load opens it again to play.
  if (demo_file_arg) {
    if (demo_open_playback()) {
      game_state.track_folder = const_cast<char *>(demo_play.track);
      demo_play_close();
    } else {
      velk_log("Can't play demo '%s': %s\n", demo_file_arg, demo_refusal());
      file_printf(stderr, "Can't play demo '%s': %s\n", demo_file_arg, demo_refusal());
    }
  }
  game_slots_reset();
  // Without a demo one computer rider lines up in gate 1.
  memset(race_grid, 0, sizeof race_grid);
  if (!demo_file_arg)
    race_grid[0] = 2;
  // A race loads only when a track or a demo is named (the Track choice
  // holds it); the title view shows until then.
  if (game_state.track_folder) {
    game_state.track_folder = nullptr;
    track_load(race_grid, demo_file_arg != nullptr, 0, 0, 1000, setting_skill.index);
  }
  demo_file_arg = nullptr;
  game_state.window_width = run_options.xres;
  game_state.window_height = run_options.yres;
  // The main menu opens over the race (or the title); a connection from
  // the command line starts without one.
  menu_screen = connect_host ? -1 : 0;
  menu_selection = 0;

  // ------------------------------------------------ frame loop
  frame_loop_run(ctx);

  // ------------------------------------------------ shutdown
  // Each step shows on the loading screen and in the log, in this order;
  // the subsystems that own the work fill in their part as they arrive.
  // A server sees the client leave: one disconnect, then the reset.
  net_leave();
  // A series race left unfinished still counts for the series.
  series_score_race();
  if (game_state.track_folder && lines_skill != -1)
    racing_lines_save(racing_lines_name(lines_skill));
  world_destroy_contact_group();
  track_free_bikes();
  script_unload();
  sound_objects_clear();
  demo_play_close();
  demo_close();
  if (game_state.track_folder)
    track_free();
  world_destroy();
  world_close_library();
  loading_status("Freeing memory (1)");
  loading_status("Closing input devices");
  control_capture_cancel();
  control_bindings_release();
  for (velk_axis_handle *&axis : input_cursor_axes) {
    if (axis)
      velk_release_axis(axis);
    axis = nullptr;
  }
  return shutdown_from_audio(ctx, 0);
}
