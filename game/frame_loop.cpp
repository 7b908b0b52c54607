/*
 * Runs the game's main loop. Each pass settles the view, draws a frame, mixes the sound, measures
 * the time since the last pass and then runs the tics that this time calls for, so a frame shows
 * the state the previous pass left. Two running sums, stepped and ticked, link the frame time to
 * the fixed tics: frame_step adds to the first and the pass raises the second tic by tic until it
 * catches up. frame_loop_start must set the clock before the first pass. A pass returns 0 to end
 * the loop, on a quit request or a failed swap.
 */
#include "game/frame_loop.h"

#include "bike/bike.h"
#include "bike/bike_sound.h"
#include "bike/engine_sound.h"
#include "core/app.h"
#include "core/console.h"
#include "core/mem.h"
#include "core/startup.h"
#include "core/stream.h"
#include "core/text.h"
#include "state/settings.h"
#include "state/setup_records.h"
#include "game/cameras.h"
#include "game/demo_play.h"
#include "game/editor_hooks.h"
#include "state/game_state.h"
#include "game/hud.h"
#include "game/input_dispatch.h"
#include "game/net_hooks.h"
#include "game/menu_hooks.h"
#include "game/overlay.h"
#include "game/race_grid.h"
#include "game/race_results.h"
#include "game/race_tic.h"
#include "state/run_options.h"
#include "game/scene.h"
#include "game/splash.h"
#include "game/scene_views.h"
#include "game/track_load.h"
#include "platform/velk.h"
#include "platform/velk_audio.h"
#include "render/gl.h"
#include "render/gl_queue.h"
#include "terrain/erode_queue.h"
#include "terrain/terrain.h"
#include "terrain/terrain_gl.h"

#include <cerrno>
#include <cmath>
#include <cstring>

int32_t main_view = VIEW_TITLE;
int32_t paused;
float frame_time_log[FRAME_TIME_LOG_SIZE];
int32_t frame_time_count;
int32_t frame_time_histogram[FRAME_HISTOGRAM_BUCKETS];
// The minimum starts high and the maximum low, so that an ordinary first step replaces both.
double min_frame_step = 1.0, max_frame_step = 0.0;
int64_t frame_tics_run;

// The loop's clock: platform time of the last measurement, and the frame
// steps and tics consumed since it began (seconds).
static double last_time, stepped, ticked;
static stream *audio_file;
// Kept between frames and replaced only when a frame needs more room than video_rows_size.
static uint8_t *video_rows;
static size_t video_rows_size;

static double platform_seconds() {
  int32_t s, u;
  velk_time_now(&s, &u);
  return s + u * 1e-6;
}

static void stutter(const char *stage) {
  if (stutter_threshold != 0)
    stutter_check(stage);
}

// Each bucket's limit is twice the one before: bucket 0 is below one tic, 1 below two, 2 below
// four, so a pass of five tics falls in bucket 3. The last bucket takes everything longer.
int frame_histogram_bucket(double e) {
  double limit = tic_seconds;
  for (int b = 0; b < FRAME_HISTOGRAM_BUCKETS - 1; b++, limit *= 2)
    if (e < limit)
      return b;
  return FRAME_HISTOGRAM_BUCKETS - 1;
}

// lock_fps wins over warp. Without either the real time is capped at FRAME_STEP_MAX, so a long
// stall is not followed by an equally long burst of tics. frame_step also uses this plain case
// online, before scaling.
double frame_step_offline(double e, float lock_fps, int warp) {
  if (lock_fps > 0)
    return 1.0 / lock_fps;
  if (warp)
    return (double)WARP_TICS * tic_seconds;
  return e < FRAME_STEP_MAX ? e : FRAME_STEP_MAX;
}

static float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

float frame_step_online_scale(int32_t server_estimate, int32_t current_tic, int32_t gate_drop_tic) {
  // Seconds by which the race clock trails its target, one tic behind the server's estimate;
  // negative when it is ahead.
  float d = (float)(server_estimate - current_tic - 1) * (float)tic_seconds;
  // Ahead of the target the clock slows, never below half speed: d = -0.5 gives 0.75, and -1 or
  // less gives 0.5.
  if (d < 0)
    return (clampf(d + 1, 0, 1) + 1) * 0.5f;
  // Before the gate drops the clock may catch up at up to four times its speed, reached when it is
  // a second behind.
  if (current_tic < gate_drop_tic)
    return 1 + 3 * clampf(d, 0, 1);
  // In the race the catch-up is at most an eighth faster: d = 1/16 gives 1.0625, and 1/8 or more
  // gives 1.125.
  return 1 + 0.125f * clampf(8 * d, 0, 1);
}

int32_t frame_upload_budget(double rate, int editor_view) {
  if (editor_view)
    return 2147483647;
  // The constant is the natural logarithm of 2, so this is 2 to the power of rate: each added 1
  // doubles the budget.
  return (int32_t)exp(0.6931471805599453 * rate);
}

int frame_choose_view(int view, int track_loaded, int viewed_has_bike, int viewed_local, int spy) {
  // Leaves the title as soon as a track is there; the rules below are for the other views.
  if (view == VIEW_TITLE && track_loaded)
    return viewed_has_bike ? VIEW_RIDER : VIEW_TRACKSIDE;
  // Spying keeps the trackside view even on a local rider, whom the next rule would otherwise
  // switch to the rider view.
  if (spy && view == VIEW_TRACKSIDE)
    viewed_local = 0;
  if (view != VIEW_EDITOR && view != VIEW_CHASE && viewed_local)
    view = VIEW_RIDER;
  // The last two rules override all the others: no bike means trackside, and no track means the
  // title. draw_frame relies on this when it uses the viewed bike unchecked in the rider and chase
  // views.
  if (!viewed_has_bike)
    view = VIEW_TRACKSIDE;
  if (!track_loaded)
    view = VIEW_TITLE;
  return view;
}

int32_t frame_leader_lap() {
  const game_state_record &g = game_state;
  if (g.normal_lap_length <= 0)
    return 0;
  // The first lap has its own length. With a first lap of 10 and normal laps of 12, a leader who
  // has passed 9 is on lap 0, 10 to 21 give lap 1, and 22 gives lap 2.
  int32_t beyond = g.running_order[0].passed - g.first_lap_length;
  if (beyond < 0)
    return 0;
  return beyond / g.normal_lap_length + 1;
}

int frame_warp_restart_due() {
  // A demo that ended before its last lap made its results final too.
  return results_final && (game_state.final_lap <= frame_leader_lap() || demo_play_over());
}

// ---------------------------------------------------------------- recording

int video_write_frame(FILE *out, int width, int height, const uint8_t *rows) {
  if (fprintf(out, "P6\n%d %d\n255\n", width, height) < 0)
    return 0;
  size_t row = (size_t)width * 3;
  // OpenGL reads the bottom row first while a PPM image starts at the top, so the rows are written
  // from last to first.
  for (int y = height - 1; y >= 0; y--)
    if (fwrite(rows + row * (size_t)y, 1, row, out) != row)
      return 0;
  // Flushed per frame so that a write error held back by buffering shows up now.
  return fflush(out) == 0;
}

// Reads the drawable back and writes it; a reader that went away ends the
// recording (the game goes on).
static void record_video_frame(int width, int height) {
  if (width <= 0 || height <= 0)
    return;
  size_t size = (size_t)width * height * 3;
  if (size > video_rows_size) {
    mem_free(video_rows);
    video_rows = (uint8_t *)mem_alloc(size);
    // Stays 0 after a failed allocation, so the next frame tries again.
    video_rows_size = video_rows ? size : 0;
    if (!video_rows)
      return;
  }
  qzglFlush();
  if (!gl_read_rgb(0, 0, width, height, video_rows))
    return;
  // Cleared so that an EPIPE left by some earlier call is not taken for this write's error.
  errno = 0;
  if (!video_write_frame(stdout, width, height, video_rows)) {
    if (errno == EPIPE)
      velk_log("Video output closed by its reader (EPIPE): video recording stopped\n");
    else
      velk_log("Can't write video frame (%s): video recording stopped\n", strerror(errno));
    start_options.record_video = 0;
  }
}

int frame_audio_open(const char *path) {
  frame_audio_close();
  audio_file = stream_open(path, "wb");
  return audio_file != nullptr;
}

void frame_audio_close() {
  if (audio_file)
    stream_close(audio_file);
  audio_file = nullptr;
}

void frame_audio_write_tic(velk_audio *audio) {
  if (!audio_file || !audio)
    return;
  // One block is rendered for each race tic, so the recording's length follows the race clock and
  // not the real time a pass takes.
  const uint8_t *block = velk_audio_render_block(audio);
  if (!block)
    return;
  if (stream_write(audio_file, block, AUDIO_BLOCK_BYTES) != AUDIO_BLOCK_BYTES) {
    velk_log("Can't write the audio recording: audio recording stopped\n");
    frame_audio_close();
  }
}

// ---------------------------------------------------------------- the pass

void frame_loop_start() {
  chase_camera_reset();
  // Taken here so that time spent before the loop does not count into the first step.
  last_time = platform_seconds();
  stepped = ticked = 0;
}

void frame_draw_layers(int view, int32_t slot) {
  if (!start_options.show_hud)
    return;
  if (view == VIEW_RIDER || view == VIEW_CHASE)
    hud_draw(slot);
  else if (view == VIEW_TRACKSIDE && camera_auto_switch)
    hud_rider_text(slot);
  overlay_draw(slot);
}

void frame_draw_pause_banner() {
  if (paused && start_options.show_pause_banner)
    hud_banner_line("Paused", 1);
}

void frame_draw_warmup_banner(int local_view) {
  if (local_view && net_socket_open() && grid_position == NO_SLOT)
    hud_banner_line("Warmup mode - collisions disabled", 28);
}

// Draws the pass's frame in the current view; 0 when the swap failed.
static int draw_frame(velk_context *ctx) {
  // No frame to draw is not a failure: the pass goes on with its sound and tics, and only a failed
  // swap ends the loop.
  velk_frame_info *frame = velk_begin_frame(ctx);
  if (!frame)
    return 1;
  gl_use_program(GL_SLOT_UNLIT);
  game_state.window_width = frame->width;
  game_state.window_height = frame->height;
  // A resized window is kept for the next start.
  if (setting_video_mode.index == VIDEO_MODE_WINDOWED) {
    run_options.xres = frame->width;
    run_options.yres = frame->height;
  }
  scene_set_projection(frame->width, frame->height, (float)setting_fov.value);
  switch (main_view) {
  case VIEW_TITLE:
    splash_draw("");
    break;
  case VIEW_EDITOR:
    if (editor_hooks.draw)
      editor_hooks.draw();
    break;
  case VIEW_RIDER:
    scene_render_first_person(bike_rider_body(game_state.bikes[viewed_slot]), viewed_slot);
    break;
  case VIEW_CHASE:
    scene_render_chase(game_state.bikes[viewed_slot], game_state.slot_status[viewed_slot] == SLOT_LOCAL);
    break;
  default:
    // A shown track camera gets the lap list.
    if (scene_render_trackside())
      hud_draw_lap_list();
    break;
  }
  frame_draw_layers(main_view, viewed_slot);
  // Paused passes are left out of the video.
  if (paused)
    frame_draw_pause_banner();
  else if (start_options.record_video && main_view != VIEW_TITLE)
    record_video_frame(frame->width, frame->height);
  int32_t viewed = viewed_slot >= 0 && viewed_slot < MAX_SLOTS ? viewed_slot : 0;
  frame_draw_warmup_banner(game_state.slot_status[viewed] == SLOT_LOCAL);
  // The menus come after the video frame: a recording never shows them.
  gl_use_program(GL_SLOT_UNLIT);
  if (menu_hooks.draw)
    menu_hooks.draw();
  // Taken after the menus are drawn, so unlike the video a screenshot shows them.
  if (screenshot_pending)
    screenshot_capture(frame->width, frame->height);
  stutter("draw");
  if (start_options.gl_finish)
    qzglFinish();
  qzglFlush();
  if (!velk_swap(ctx))
    return 0;
  stutter("flip");
  return 1;
}

static void mix_sound(int local_view) {
  velk_audio *audio = app_audio();
  if (!audio)
    return;
  float factor;
  if (paused || main_view == VIEW_EDITOR)
    factor = 0;
  else if (menu_screen < 0)
    factor = 1;
  else
    factor = local_view ? 0.0f : 0.25f;
  // The engines are heard from where the bikes are at this frame.
  bike_sound_inputs_update();
  engine_sound_mix(factor);
  velk_audio_update(audio);
  stutter("sound");
}

// The frame step: measures the time since the last pass, waits where the
// step asks for it, and adds the step to the clocks. Returns now.
static double frame_step() {
  double now = platform_seconds();
  double e = now - last_time;
  // Counted before the waits below, so the histogram shows how long the pass took without them.
  frame_time_histogram[frame_histogram_bucket(e)]++;
  double step;
  // Offline (no socket): lock_fps and warp fix the step.
  int offline = !net_socket_open();
  if (offline && start_options.lock_fps > 0) {
    double want = 1.0 / start_options.lock_fps;
    // Only a fast pass waits. At 50 fps a pass of 5 ms sleeps 15 ms; one of 50 ms still steps 20
    // ms, so the race slows down instead of taking a larger step.
    if (e < want) {
      sleep_seconds(want - e);
      now = platform_seconds();
    }
    step = frame_step_offline(e, start_options.lock_fps, 0);
  } else if (offline && start_options.warp) {
    step = frame_step_offline(e, 0, 1);
  } else {
    // No pass is shorter than one tic.
    while (e < tic_seconds) {
      double rest = tic_seconds - e;
      velk_sleep((int32_t)rest, (int32_t)((rest - (int32_t)rest) * 1e6));
      now = platform_seconds();
      e = now - last_time;
    }
    step = frame_step_offline(e, 0, 0);
  }
  // The extremes are taken before the online scaling, so they describe the frame step and not the
  // clock correction.
  if (step < min_frame_step)
    min_frame_step = step;
  if (step > max_frame_step)
    max_frame_step = step;
  // Online the step is scaled so the race clock stays one tic behind the
  // server's.
  if (net_socket_open())
    step *= frame_step_online_scale(net_tic_estimate(), game_state.current_tic, game_state.gate_drop_tic);
  if (frame_time_count < FRAME_TIME_LOG_SIZE)
    frame_time_log[frame_time_count++] = (float)e;
  stepped += step;
  game_clock += step;
  return now;
}

// Takes the input events of one tic (stamped before t, or every queued one
// once t reaches now) and dispatches them.
static void tic_events(velk_context *ctx, double t, double now) {
  uint32_t code;
  int pressed;
  // Splits the time into whole seconds and microseconds: 12.25 becomes 12 and 250000.
  int32_t s = (int32_t)floor(t), u = (int32_t)((t - floor(t)) * 1e6);
  for (;;) {
    // Earlier tics of a long pass leave later events queued, so each press reaches the tic it
    // belongs to; the tic that reaches now drains the rest.
    int got = t >= now ? velk_next_event(ctx, &code, &pressed) : velk_next_event_before(ctx, &code, &pressed, s, u);
    if (!got)
      break;
    stutter("getmessage");
    input_dispatch_event(code, pressed);
  }
}

// One tic of the pass.
static void run_tic(velk_context *ctx, double t, double now) {
  input_controls_clear();
  tic_events(ctx, t, now);
  stutter("processmessage");
  if (!input_after_events())
    return;
  stutter("action");
  // Runs before the track and pause checks below, so the connection is served even while no race
  // runs. Clearing paused keeps a connected race from being held.
  if (connect_host && net_hooks.step) {
    net_hooks.step();
    paused = 0;
  }
  if (!game_state.track_folder) {
    main_view = VIEW_TITLE;
    stutter("net");
    return;
  }
  stutter("net");
  // Online the race waits for the server's clock.
  if (paused || main_view == VIEW_TITLE || (net_socket_open() && net_tic_estimate() <= 0))
    return;
  race_tic();
  frame_tics_run++;
  stutter("tic");
  if (start_options.record_audio_file)
    frame_audio_write_tic(app_audio());
}

// Gives the position of the first local bike in slot order; viewer is left untouched when 0 is
// returned.
int frame_erosion_viewer(float viewer[3]) {
  for (int i = 0; i < MAX_SLOTS; i++)
    if (game_state.bikes[i] && game_state.slot_status[i] == SLOT_LOCAL) {
      const dReal *p = dBodyGetPosition(bike_frame_body(game_state.bikes[i]));
      for (int k = 0; k < 3; k++)
        viewer[k] = (float)p[k];
      return 1;
    }
  return 0;
}

static void after_tics() {
  terrain_record *t = game_state.terrain;
  if (erode_rate > 0 && t) {
    float viewer[3];
    int has_viewer = frame_erosion_viewer(viewer);
    int32_t locked = t->heights_locked;
    // The lock is lifted just for the erosion step and then put back as it was, whichever state it
    // had.
    t->heights_locked = 0;
    // The rate is in 1024ths: 512 passes 0.5. Without a local bike the viewer is null.
    erode_process(has_viewer ? viewer : nullptr, erode_rate / 1024.0f);
    t->heights_locked = locked;
    stutter("erode");
  }
  terrain_sync_budget = frame_upload_budget(setting_terrain_resync_rate.value, main_view == VIEW_EDITOR);
  if (t && t->heights && game_window)
    terrain_lod_refresh(t);
  // At most one line goes per pass, and each removal gives the remaining ones five more seconds.
  if (game_clock > console_lines.display_deadline && console_lines.visible_count > 0) {
    console_lines.visible_count--;
    console_lines.display_deadline = game_clock + 5;
  }
  stutter("update");
}

// game_clock of the next setup-change report.
static double setup_report_time;

void setup_change_report() {
  if (game_clock < setup_report_time)
    return;
  // Moved on even when there is nothing to report, so the setup is checked at most once in five
  // seconds.
  setup_report_time = game_clock + 5;
  char text[80];
  // Connected, the report goes to the server as chat.
  if (!setup_watch_report(text, sizeof text))
    return;
  if (net_socket_open() && net_hooks.queue_message)
    net_hooks.queue_message(NET_MSG_KIND_CHAT, text, (int32_t)strlen(text));
  else
    console_print(text);
}

int frame_loop_pass(velk_context *ctx) {
  // SIGINT and SIGTERM end the loop as the close box does.
  if (startup_quit_signalled())
    quit_requested = 1;
  if (quit_requested)
    return 0;
  game_state_record &g = game_state;
  int viewed = viewed_slot >= 0 && viewed_slot < MAX_SLOTS ? viewed_slot : 0;
  int has_bike = g.bikes[viewed] != nullptr;
  int local_view = g.slot_status[viewed] == SLOT_LOCAL;
  // Stored back so that the drawing below can index the slots with viewed_slot directly.
  viewed_slot = viewed;
  main_view = frame_choose_view(main_view, g.track_folder != nullptr, has_bike, local_view, control_settings.spy);
  input_frame_begin();
  if (!draw_frame(ctx))
    return 0;
  mix_sound(local_view);
  double now = frame_step();
  input_menu_mouse();
  // Ends with ticked level with stepped or less than a tic ahead, and the next pass starts from
  // that remainder. If a tic were 0.01 s, with stepped 5.025, ticked 5.000 and now 100, three tics
  // would run at 99.985, 99.995 and 100.005; the last is past now and so takes all queued events.
  while (stepped > ticked) {
    ticked += tic_seconds;
    run_tic(ctx, now - stepped + ticked, now);
  }
  if (start_options.warp && main_view != VIEW_TITLE && g.track_folder && frame_warp_restart_due()) {
    // The start grid turns by one gate and the same track starts again
    // with the race settings.
    grid_rotate(race_grid, 1);
    // The minutes setting is turned into tics: at 0.01 s a tic, 5 minutes would be about 30000.
    track_load(race_grid, 0, setting_record.index, (int32_t)(setting_minutes.value * 60 / tic_seconds),
               (int32_t)setting_laps.value, setting_skill.index);
  }
  if (main_view != VIEW_TITLE)
    after_tics();
  setup_change_report();
  // This is the time measured before the tics ran, so what they cost counts into the next pass's
  // step.
  last_time = now;
  return 1;
}

void frame_loop_run(velk_context *ctx) {
  frame_loop_start();
  while (frame_loop_pass(ctx)) {
  }
}
