// The frame loop: from the end of start-up to the quit request, each pass
// draws one frame in the current view, mixes sound, turns the wall time
// since the previous pass into a frame step, runs the tics of 1/128 s the
// step covers and then the per-frame services (erosion, terrain refresh,
// the message area). With "--record-video" each drawn race frame goes to
// standard output as a P6 image; with "--record-audio" each tic's sound
// block goes to the audio file. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

struct velk_context;
struct velk_audio;
struct stream;

// View modes.
enum {
  VIEW_RIDER = 0,
  VIEW_EDITOR = 2,
  VIEW_CHASE = 3,
  VIEW_TRACKSIDE = 4,
  VIEW_TITLE = 5,
};

enum {
  FRAME_TIME_LOG_SIZE = 1048576,
  FRAME_HISTOGRAM_BUCKETS = 8,
  WARP_TICS = 100,          // tics of one pass with "--warp"
  AUDIO_BLOCK_FRAMES = 690,  // 88320 samples per second, one block per tic
  AUDIO_BLOCK_BYTES = 1380,
};
// The longest offline frame step (16 tics).
inline constexpr double FRAME_STEP_MAX = 0.125;

extern int32_t main_view;
extern int32_t paused;
// Frame times (unscaled seconds between two measurements) while the log
// has room, and their count; the histogram of them in tic buckets.
extern float frame_time_log[FRAME_TIME_LOG_SIZE];
extern int32_t frame_time_count;
extern int32_t frame_time_histogram[FRAME_HISTOGRAM_BUCKETS];
extern double min_frame_step, max_frame_step;
// Tics the loop has run since it began (every tic that reached the race).
extern int64_t frame_tics_run;

// Every 5 s of game_clock: with a watched setup value changed, prints
// "[SPAM] Setup change " with one letter per changed value ("-" for the
// others) and takes the values again. Offline only.
void setup_change_report();

// Bucket of a frame time e in seconds: 0 below 1 tic, 1 below 2, 2 below 4,
// 3 below 8, 4 below 16, 5 below 32, 6 below 64, 7 otherwise.
int frame_histogram_bucket(double e);
// The offline frame step for a measured time e (seconds since the last
// pass) when no wait is needed: with lock_fps above 0 exactly 1/lock_fps,
// else with warp 100 tics, else e capped at 0.125 s.
double frame_step_offline(double e, float lock_fps, int warp);
// The online factor on the step (computed in single precision): with
// d = (server estimate - current tic - 1) tics in seconds, (clamp(d + 1, 0,
// 1) + 1) / 2 while ahead (d < 0), 1 + 3 clamp(d, 0, 1) while behind before
// the gate drop, else 1 + 0.125 clamp(8 d, 0, 1).
float frame_step_online_scale(int32_t server_estimate, int32_t current_tic, int32_t gate_drop_tic);
// The terrain's height blocks uploaded per frame: 2^rate truncated (from
// exp of rate ln 2), or no limit (2147483647) in the editor view.
int32_t frame_upload_budget(double rate, int editor_view);
// The view for this pass (the view choice): from the title view to the
// rider camera when the viewed slot has a bike, else trackside; a local
// rider seen from the rider camera (unless in the editor or chase view,
// or spy in the trackside view); trackside without a bike, the title
// without a track.
int frame_choose_view(int view, int track_loaded, int viewed_has_bike, int viewed_local, int spy);
// The leader's lap for the warp's automatic restart: 0 without a lap
// list, else (passed - first-lap length) / normal-lap length + 1, 0 while
// the leader is still on the first lap's list.
int32_t frame_leader_lap();
// 1 when the warp restarts the race: the leader has done the final lap
// and the standings are final (everyone who counts has finished, so the
// results file of a race of several riders is written first), or a demo
// played to its end made them final before that lap.
int frame_warp_restart_due();

// Where erosion is watched from: the frame-body position of the bike of
// the lowest slot with a local rider (events near it wait, so nobody sees
// the ground move under the wheels). 0 when no slot holds one.
int frame_erosion_viewer(float viewer[3]);

// Writes one P6 frame of width x height read-back RGB rows (bottom row
// first) to out, top row first. 1, or 0 when the write failed (EPIPE: the
// reader went away).
int video_write_frame(FILE *out, int width, int height, const uint8_t *rows);

// Opens the "--record-audio" file; 0 when it cannot be written.
int frame_audio_open(const char *path);
// Closes it (nothing when none is open).
void frame_audio_close();
// Writes one tic's block of the readback output to the audio file; stops
// recording when the write fails.
void frame_audio_write_tic(velk_audio *audio);

// The 2-D layers over a drawn view while the HUD is shown (nothing with
// "--hidden-hud"): the HUD of the slot over the rider and chase views, a
// replayed rider's name over the trackside view while the cameras switch
// by themselves, then the overlay in every view but the rider's own (which
// draws it with its HUD).
void frame_draw_layers(int view, int32_t slot);

// "Paused" on the second line of a 30-line layout while paused, unless
// "--hidden-pause" hid it.
void frame_draw_pause_banner();
// "Warmup mode - collisions disabled" on the 29th of 30 lines while a local
// rider is viewed, a socket is open and the client only watches the race.
void frame_draw_warmup_banner(int local_view);

// Runs passes until the quit request or a failed buffer swap.
void frame_loop_run(velk_context *ctx);
// One pass (the loop's body); 0 when the loop must end.
int frame_loop_pass(velk_context *ctx);
// The loop's clock starts now: last_time = the platform time, nothing
// stepped or ticked.
void frame_loop_start();
