// Playing demos back: a recorded race replays its riders' frames, the
// interpolation step's fraction and the version-4 rule, rewinding and
// skipping (and a walk back that fails), a truncated demo and the end of
// the data, untrusted headers and records with the reasons for refusing
// them, the erosion mark, and the time trial's fastest lap.
#include "demo_fixture.h"

#include "bike/bike_controls.h"
#include "bike/bike_laps.h"
#include "bike/bike_presence.h"
#include "frontend/control_bindings.h"
#include "game/frame_loop.h"
#include "game/input_dispatch.h"
#include "state/run_options.h"
#include "platform/velk_input.h"
#include "terrain/erode_queue.h"

#include <cmath>
#include <map>
#include <vector>

using demo_test::le32;

namespace {

std::string le32_bytes(uint32_t v) {
  std::string s(4, '\0');
  for (int k = 0; k < 4; k++)
    s[k] = (char)(v >> (8 * k));
  return s;
}

// Builds a version-6 record list after a header.
struct demo_builder {
  std::string bytes;
  uint32_t previous = 0;
  explicit demo_builder(const std::string &header) : bytes(header) {}
  void record(int type, int32_t tic, const std::string &payload) {
    bytes += le32_bytes((uint32_t)payload.size() ^ previous) + le32_bytes((uint32_t)tic) + (char)type + payload;
    previous = (uint32_t)payload.size();
  }
};

std::string entry(int rider, int32_t tic, const bike_state_frame &f) {
  return std::string(1, (char)rider) + le32_bytes((uint32_t)tic) + std::string((const char *)f.bytes, 39);
}

const char one_rider_header[] = "QZ06 1 0 1 1700\nrabbithill\ncr125||||\n7\nGhost\n\n";

class DemoPlay : public demo_test::world {
 protected:
  std::string demo_path;
  void SetUp() override {
    demo_test::world::SetUp();
    demo_path = folder + "/demos/test.qzdemo";
    demo_file_arg = nullptr;
  }
  void TearDown() override {
    demo_file_arg = nullptr;
    demo_test::world::TearDown();
  }
  // Every bike moving off the line, the same each run.
  void ride_off() {
    for (int32_t slot = 0; slot < MAX_SLOTS; slot++)
      if (bike_record *b = game_state.bikes[slot]) {
        bike_set_clutch(b, 1);
        bike_set_throttle(b, 0.35f + 0.1f * (float)slot);
        bike_set_steering(b, 0.05f * (float)(slot % 3 - 1));
      }
  }
  // Records a race of the kinds for tics tics; the frame bodies' positions
  // at every tic, by slot.
  std::map<int32_t, std::vector<std::array<double, 3>>> record_race(std::initializer_list<int32_t> kinds, int tics) {
    std::map<int32_t, std::vector<std::array<double, 3>>> at;
    grid_riders(kinds);
    ride_off();
    demo_open_record();
    demo_record_states(1);
    auto note = [&] {
      for (int32_t slot = 0; slot < MAX_SLOTS; slot++)
        if (bike_record *b = game_state.bikes[slot]) {
          const dReal *p = dBodyGetPosition(bike_frame_body(b));
          at[slot].push_back({p[0], p[1], p[2]});
        }
    };
    note();
    for (int i = 0; i < tics; i++) {
      demo_test::tic();
      note();
    }
    demo_close();
    return at;
  }
  // Empties the slots, opens the file for playback and gives every demo
  // rider a hidden replayed bike in its own slot.
  int play(const std::string &path) {
    for (int32_t slot = 0; slot < MAX_SLOTS; slot++) {
      bike_free(game_state.bikes[slot]);
      game_state.bikes[slot] = nullptr;
      game_state.slot_status[slot] = SLOT_REPLAYED;
    }
    state_history_reset();
    demo_file_arg = path.c_str();
    if (!demo_open_playback())
      return 0;
    for (int32_t r = 0; r < demo_play.rider_count; r++) {
      bike_record *b = demo_rider_bike(r, r);
      if (!b)
        return 0;
      race_grid_ready_slot(b, SLOT_REPLAYED);
    }
    game_state.current_tic = 0;
    demo_play_records();
    return 1;
  }
  static double distance(const bike_record *b, const std::array<double, 3> &p) {
    const dReal *q = dBodyGetPosition(bike_frame_body(b));
    return std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]));
  }
  void write_demo(const std::string &bytes) { write("demos/test.qzdemo", bytes); }
};

}  // namespace

TEST_F(DemoPlay, ARecordedRaceReplaysItsRidersFrames) {
  auto recorded = record_race({GRID_HUMAN, GRID_COMPUTER, GRID_COMPUTER}, 300);
  double moved = distance(game_state.bikes[0], recorded[0][0]);
  // The human creeps off; the computer riders hold behind their gates until
  // the drop at tic 1700, so their replay is checked standing.
  ASSERT_GT(moved, 1.0) << "the human rode off";
  std::string number = bike_number(game_state.bikes[2]), model = bike_info_of(game_state.bikes[2])->id;
  ASSERT_EQ(play(folder + "/demos/default.qzdemo"), 1);
  EXPECT_EQ(demo_play.version, 6);
  EXPECT_EQ(demo_play.rider_count, 3);
  EXPECT_EQ(game_state.gate_drop_tic, 1700);
  EXPECT_STREQ(rider_names[1], "Roborider");
  EXPECT_EQ(bike_number(game_state.bikes[2]), number);
  EXPECT_EQ(bike_info_of(game_state.bikes[2])->id, model);
  // Over the ground and in height the replay follows the path: a replayed
  // bike is lifted only when its rear wheel's centre comes nearer the
  // ground than the wheel's radius, which a ridden tyre pressed into the
  // ground does not reach.
  double worst = 0;
  for (int t = 0; t <= 288; t++) {  // the last batch written holds tic 288
    demo_test::tic();
    int32_t shown = game_state.current_tic - 1;
    for (int32_t slot = 0; slot < 3; slot++) {
      const dReal *q = dBodyGetPosition(bike_frame_body(game_state.bikes[slot]));
      const std::array<double, 3> &r = recorded[slot][shown];
      double flat = std::hypot(q[0] - r[0], q[2] - r[2]);
      // Every 4th tic the frame of that tic is shown exactly (up to its
      // quantisation); in between the blend lies close to the path.
      if (shown % 4 == 0)
        worst = std::fmax(worst, flat);
      EXPECT_LT(flat, 0.02) << "slot " << slot << " tic " << shown;
      EXPECT_NEAR(q[1], r[1], 0.02) << "slot " << slot << " tic " << shown;
    }
  }
  EXPECT_LT(worst, 0.001);
}

TEST_F(DemoPlay, InterpolationBlendsByTicAndVersionFourNeverBlends) {
  grid_riders({GRID_HUMAN});
  bike_record *b = game_state.bikes[0];
  bike_state_frame a, c;
  bike_pack_frame(b, &a);
  bike_translate(b, 4, 0, 0);
  bike_pack_frame(b, &c);
  bike_translate(b, -4, 0, 0);
  const dReal *p = dBodyGetPosition(bike_frame_body(b));
  double x0 = p[0];
  game_state.slot_status[0] = SLOT_REPLAYED;
  race_grid_ready_slot(b, SLOT_REPLAYED);
  add_state_to_history(0, &a, 100);
  add_state_to_history(0, &c, 104);
  struct step_case {
    int32_t tic, version;
    double dx;
  } cases[] = {
      {102, 5, 2}, {104, 5, 4}, {103, 5, 3}, {90, 5, 0},
      // Past the newest frame the riders are carried on for half a second.
      {130, 5, 30}, {200, 5, 68}, {102, 4, 0}, {200, 4, 0},
  };
  for (const step_case &k : cases) {
    game_state.current_tic = k.tic;
    state_history_interpolate(k.version);
    EXPECT_NEAR(dBodyGetPosition(bike_frame_body(b))[0] - x0, k.dx, 0.01) << k.tic << " v" << k.version;
  }
}

TEST_F(DemoPlay, RewindLandsOneSecondBackAndReplaysTheSameRace) {
  auto recorded = record_race({GRID_HUMAN, GRID_COMPUTER}, 1100);
  ASSERT_EQ(play(folder + "/demos/default.qzdemo"), 1);
  std::map<int32_t, std::array<double, 3>> at872, at1000;
  auto pose = [](int32_t slot) {
    const dReal *p = dBodyGetPosition(bike_frame_body(game_state.bikes[slot]));
    return std::array<double, 3>{p[0], p[1], p[2]};
  };
  while (game_state.current_tic < 1000) {
    demo_test::tic();
    if (game_state.current_tic == 872)
      at872 = {{0, pose(0)}, {1, pose(1)}};
  }
  at1000 = {{0, pose(0)}, {1, pose(1)}};
  demo_seek(-1);
  EXPECT_EQ(game_state.current_tic, 872) << "T = 871, then one race tic";
  for (int32_t slot : {0, 1})
    EXPECT_LT(distance(game_state.bikes[slot], at872[slot]), 1e-6) << slot;
  while (game_state.current_tic < 1000)
    demo_test::tic();
  for (int32_t slot : {0, 1})
    EXPECT_LT(distance(game_state.bikes[slot], at1000[slot]), 1e-6) << slot;
  // And back to the start: the walk stops at the header, and the riders
  // stand where the race began.
  for (int i = 0; i < 12; i++)
    demo_seek(-1);
  EXPECT_EQ(game_state.current_tic, 1);
  const dReal *q = dBodyGetPosition(bike_frame_body(game_state.bikes[1]));
  EXPECT_LT(std::hypot(q[0] - recorded[1][0][0], q[2] - recorded[1][0][2]), 0.001);
}

// The Rewind and Skip keys reach the demo's seek through the input
// dispatch: one second back, then one second forward.
TEST_F(DemoPlay, RewindAndSkipKeysSeekTheDemo) {
  record_race({GRID_HUMAN}, 1100);
  ASSERT_EQ(play(folder + "/demos/default.qzdemo"), 1);
  while (game_state.current_tic < 1000)
    demo_test::tic();
  control_bindings_reset();
  uint32_t rewind = 0, skip = 0;
  ASSERT_EQ(velk_key_code(&rewind, control_bindings[CONTROL_REWIND].key_name), 1);
  ASSERT_EQ(velk_key_code(&skip, control_bindings[CONTROL_SKIP].key_name), 1);
  control_bindings[CONTROL_REWIND].event_code = (int32_t)rewind;
  control_bindings[CONTROL_SKIP].event_code = (int32_t)skip;
  menu_screen = -1;
  main_view = VIEW_TRACKSIDE;
  input_reset();
  input_frame_begin();
  input_dispatch_event(rewind, 1);
  input_dispatch_event(rewind, 0);
  EXPECT_EQ(game_state.current_tic, 872) << "one second back";
  input_dispatch_event(skip, 1);
  input_dispatch_event(skip, 0);
  EXPECT_EQ(game_state.current_tic, 1000) << "one second forward";
  control_bindings_reset();
  input_reset();
}

TEST_F(DemoPlay, SkipRunsTheRaceForwardWithoutDirt) {
  record_race({GRID_HUMAN}, 400);
  ASSERT_EQ(play(folder + "/demos/default.qzdemo"), 1);
  for (int i = 0; i < 100; i++)
    demo_test::tic();
  static int32_t roost_seen;
  roost_seen = -1;
  demo_race_tic = [] {
    roost_seen = std::max(roost_seen, run_options.roost_frequency);
    demo_test::tic();
  };
  run_options.roost_frequency = 700;
  demo_seek(1);
  EXPECT_EQ(game_state.current_tic, 228);
  EXPECT_EQ(roost_seen, 0);
  EXPECT_EQ(run_options.roost_frequency, 700);
  run_options.roost_frequency = 1000;
}

TEST_F(DemoPlay, SeekingNeedsPurePlayback) {
  record_race({GRID_HUMAN}, 200);
  int32_t before = game_state.current_tic;
  demo_seek(-1);  // no demo playing
  EXPECT_EQ(game_state.current_tic, before);
  ASSERT_EQ(play(folder + "/demos/default.qzdemo"), 1);
  for (int i = 0; i < 150; i++)
    demo_test::tic();
  game_state.slot_status[0] = SLOT_LOCAL;  // a rider simulated here
  demo_seek(-1);
  EXPECT_EQ(game_state.current_tic, 150);
  game_state.slot_status[0] = SLOT_REPLAYED;
  // Rewinding across crossings takes them back from the lap count.
  bike_record *b = game_state.bikes[0];
  race_section_log(b, 0, 10);
  race_section_log(b, 1, 100);
  race_section_log(b, 2, 140);
  race_set_checkpoints_passed(b, 3);
  results_final = 1;
  game_state.running_count = 0;
  demo_seek(-1);  // T = 21
  EXPECT_EQ(game_state.current_tic, 150 - 128);
  EXPECT_EQ(race_checkpoints_passed(b), 1);
  EXPECT_EQ(race_checkpoint_tick(b, 0), 10);
  // The standings were made again from the rewound count.
  ASSERT_EQ(game_state.running_count, 1);
  EXPECT_EQ(game_state.running_order[0].passed, 1);
}

TEST_F(DemoPlay, RewindOnAStreamThatCannotSeekChangesNothing) {
  record_race({GRID_HUMAN}, 300);
  std::string f = read("demos/default.qzdemo");
  // The same demo gzip-compressed: it reads, but cannot seek.
  gzFile gz = gzopen((folder + "/demos/packed.qzdemo.gz").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, f.data(), (unsigned)f.size());
  gzclose(gz);
  ASSERT_EQ(play(folder + "/demos/packed.qzdemo"), 1);
  for (int i = 0; i < 200; i++)
    demo_test::tic();
  int64_t offset = demo_play.record_offset;
  uint32_t previous = demo_play.previous_length;
  demo_seek(-1);
  EXPECT_EQ(game_state.current_tic, 200);
  EXPECT_EQ(demo_play.record_offset, offset);
  EXPECT_EQ(demo_play.previous_length, previous);
  for (int i = 0; i < 50; i++)
    demo_test::tic();
  EXPECT_GT(demo_play.record_offset, offset) << "the chain still decodes";
}

TEST_F(DemoPlay, ATruncatedDemoStopsItsRidersInPlace) {
  record_race({GRID_HUMAN}, 400);
  std::string f = read("demos/default.qzdemo");
  write_demo(f.substr(0, f.size() / 2 + 13));  // inside a state batch
  ASSERT_EQ(play(demo_path), 1);
  for (int i = 0; i < 400; i++)
    demo_test::tic();
  const dReal *p = dBodyGetPosition(bike_frame_body(game_state.bikes[0]));
  std::array<double, 3> held = {p[0], p[1], p[2]};
  for (int i = 0; i < 100; i++)
    demo_test::tic();
  EXPECT_LT(distance(game_state.bikes[0], held), 1e-9);
  int64_t offset = demo_play.record_offset;
  demo_play_records();
  EXPECT_EQ(demo_play.record_offset, offset) << "later calls stop at the same place";
}

// A rewind whose walk back fails half-way (the chain on disk no longer
// decodes) leaves the offsets and the stream where they were: reading goes
// on with the next record as if nothing had happened.
TEST_F(DemoPlay, AFailedWalkBackLeavesTheStreamInPlace) {
  record_race({GRID_HUMAN}, 600);
  std::string f = read("demos/default.qzdemo");
  ASSERT_EQ(play(folder + "/demos/default.qzdemo"), 1);
  for (int i = 0; i < 300; i++)
    demo_test::tic();
  int64_t offset = demo_play.record_offset;
  uint32_t previous = demo_play.previous_length;
  int32_t next = demo_play.next_record_tic;
  // The record just read keeps its place, but its stored length now leads
  // before the header: the walk seeks there, reads it, and fails a step on.
  int64_t start = offset - previous - DEMO_RECORD_HEADER_BYTES;
  ASSERT_GT(start, demo_play.header_end);
  uint32_t broken = le32(f, (size_t)start) ^ 0x7FFFFF00u;
  {
    std::fstream out(folder + "/demos/default.qzdemo", std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(start);
    for (int k = 0; k < 4; k++)
      out.put((char)(broken >> (8 * k)));
  }
  demo_seek(-1);
  EXPECT_EQ(game_state.current_tic, 300) << "nothing moved";
  EXPECT_EQ(demo_play.record_offset, offset);
  EXPECT_EQ(demo_play.previous_length, previous);
  EXPECT_EQ(demo_play.next_record_tic, next);
  // The following records still decode: each one read moves the offset by
  // its own whole length, and the rider keeps getting frames.
  for (int i = 0; i < 100; i++)
    demo_test::tic();
  EXPECT_GT(demo_play.record_offset, offset);
  EXPECT_EQ(demo_play.end_tic, -1) << "no garbage read as the end of the data";
  const state_history &ring = state_histories[0];
  EXPECT_GE(ring.tics[ring.head], 396);
}

// A demo cut short ends when the clock reaches its last frames: "Demo
// ended" once, the riders who had not finished are out, and the standings
// are final (under "--warp" the race restarts). A rewind from there plays
// to the end again.
TEST_F(DemoPlay, ADemoCutShortEndsAndItsRidersAreOut) {
  record_race({GRID_HUMAN, GRID_COMPUTER}, 600);
  std::string f = read("demos/default.qzdemo");
  write_demo(f.substr(0, f.size() / 2 + 13));  // inside a state batch
  ASSERT_EQ(play(demo_path), 1);
  game_state_record &g = game_state;
  track_set_lap_marks(g.race_tics, g.race_laps);
  results_final = 0;
  auto said = [] {
    int n = 0;
    for (const auto &line : console_lines.lines)
      n += !strcmp(line, "Demo ended");
    return n;
  };
  int before = said();
  int32_t ended_at = -1;
  for (int i = 0; i < 600 && ended_at < 0; i++) {
    EXPECT_EQ(results_final, 0) << "still playing at tic " << g.current_tic;
    demo_test::tic();
    if (demo_play_over())
      ended_at = g.current_tic;
  }
  ASSERT_GT(ended_at, 200);
  EXPECT_LT(ended_at, 400);
  EXPECT_EQ(ended_at, demo_play.end_tic + 1) << "over after the tic that shows the last frames";
  const state_history &ring = state_histories[0];
  EXPECT_EQ(ring.tics[ring.head], demo_play.end_tic) << "the last frames read";
  EXPECT_EQ(last_console_line(), "Demo ended");
  EXPECT_EQ(results_final, 1);
  EXPECT_EQ(frame_warp_restart_due(), 1);
  EXPECT_FALSE(exists("results.txt")) << "nobody finished";
  for (int i = 0; i < 100; i++)
    demo_test::tic();
  EXPECT_EQ(said(), before + 1);
  demo_seek(-1);
  EXPECT_EQ(demo_play_over(), 0);
  while (!demo_play_over() && g.current_tic < ended_at + 10)
    demo_test::tic();
  EXPECT_EQ(g.current_tic, ended_at);
  EXPECT_EQ(said(), before + 2);
}

TEST_F(DemoPlay, HeadersAreCheckedBeforeAnythingIsUsed) {
  struct header_case {
    const char *text;
    int opens;
    int32_t riders, laps, gate_drop;
    const char *refusal;  // why it is refused; empty when it opens
  } cases[] = {
      {"QZ06 1 0 3 1700\nrabbithill\ncr125||||\n7\nA\n\n", 1, 1, 3, 1700, ""},
      {"QZ06 0 0 3\nrabbithill\n", 1, 0, 3, 1792, ""},     // no gate drop: 14 s
      {"QZ05 0 38400\nrabbithill\n", 1, 0, 1000, 1792, ""},  // no laps: unknown
      {"QZ04 1 0 2 1664\nrabbithill\nkx125|a|b|c|d|e|f\n12345\n", 1, 1, 2, 1664, ""},
      {"", 0, 0, 0, 0, "it has no header line"},
      {"QZ06 1 0", 0, 0, 0, 0, "it has no header line"},  // cut inside line 1
      {"QZ03 0 0 3 1700\nrabbithill\n", 0, 0, 0, 0, "its format version is not 4, 5 or 6"},
      {"QZ07 0 0 3 1700\nrabbithill\n", 0, 0, 0, 0, "its format version is not 4, 5 or 6"},
      {"QZ06 161 0 3 1700\nrabbithill\n", 0, 0, 0, 0, "its rider count is not 0 to 160"},
      {"QZ06 -1 0 3 1700\nrabbithill\n", 0, 0, 0, 0, "its rider count is not 0 to 160"},
      {"QZ06 0 0\nrabbithill\n", 1, 0, 1000, 1792, ""},
      {"QZ06 0\nrabbithill\n", 0, 0, 0, 0, "its first line is not a demo header"},
      {"QZ06 0 0 3 1700\nnosuchtrack\n", 0, 0, 0, 0, "its track is not installed"},
      {"QZ06 0 0 3 1700\n../../etc\n", 0, 0, 0, 0, "its track is not installed"},
      {"QZ06 0 0 3 1700\nrabbithill", 0, 0, 0, 0, "its header ends before the track name"},  // no newline
      {"QZ06 1 0 3 1700\nrabbithill\ncr125||||\n7\nA\n", 0, 0, 0, 0,
       "its header ends inside a rider"},  // cut before its blank line
      {"QZ06 1 0 3 1700\nrabbithill\ncr125||||\n7\nA\nextra\n\n", 1, 1, 3, 1700, ""},
  };
  for (const header_case &c : cases) {
    write_demo(c.text);
    demo_file_arg = demo_path.c_str();
    EXPECT_EQ(demo_open_playback(), c.opens) << c.text;
    EXPECT_EQ(demo_playing(), c.opens) << c.text;
    EXPECT_STREQ(demo_refusal(), c.refusal) << c.text;
    if (!c.opens)
      continue;
    EXPECT_EQ(demo_play.rider_count, c.riders) << c.text;
    EXPECT_EQ(game_state.race_laps, c.laps) << c.text;
    EXPECT_EQ(game_state.gate_drop_tic, c.gate_drop) << c.text;
    EXPECT_EQ(demo_play.header_end, (int64_t)strlen(c.text)) << c.text;
  }
  std::string missing = folder + "/demos/missing.qzdemo";
  demo_file_arg = missing.c_str();
  EXPECT_EQ(demo_open_playback(), 0);
  EXPECT_STREQ(demo_refusal(), "it can't be opened");
  demo_file_arg = demo_path.c_str();
  write_demo("QZ04 1 0 2 1664\nrabbithill\nkx125|a|b|c|d|e|f\n12345\n");
  ASSERT_EQ(demo_open_playback(), 1);
  const demo_rider &r = demo_riders[0];
  EXPECT_STREQ(r.model, "kx125");
  EXPECT_STREQ(r.rider_texture, "a");
  EXPECT_STREQ(r.bike_texture, "b");
  EXPECT_STREQ(r.wheel_texture, "c");
  EXPECT_STREQ(r.head_texture, "d");
  EXPECT_STREQ(r.number, "123");
  write_demo("QZ06 1 0 2 1664\nrabbithill\nyz250f\n9\nB\n\n");
  ASSERT_EQ(demo_open_playback(), 1);
  EXPECT_STREQ(demo_riders[0].model, "yz250f");
  EXPECT_STREQ(demo_riders[0].head_texture, "");
  bike_record *b = demo_rider_bike(0, 4);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(bike_info_of(b)->id, "yz250f(2008)") << "a legacy id rides its new model";
  EXPECT_EQ(demo_riders[0].slot, 4);
  EXPECT_EQ(game_state.slot_status[4], SLOT_REPLAYED);
}

TEST_F(DemoPlay, RecordsAreCheckedAndTheErosionMarkHolds) {
  grid_riders({GRID_HUMAN});
  bike_state_frame f;
  bike_pack_frame(game_state.bikes[0], &f);
  demo_builder d(one_rider_header);
  d.record(DEMO_ERODE_SETTING, 0, "erode 999999");
  d.record(DEMO_STATES, 16, entry(0, 16, f) + entry(5, 16, f) + entry(200, 20, f));
  d.record(DEMO_STATES, 20, std::string(43, 'x'));  // not whole entries: skipped
  d.record(4, 24, std::string(100, 'y'));           // an unknown type: skipped
  std::string erosion(17, '\0');
  erosion[0] = 1;
  d.record(DEMO_ERODE_DATA, 30, erosion);
  d.record(DEMO_TEXT, 40, std::string(3000, 'z'));  // longer than a message keeps
  d.record(DEMO_ERODE_SETTING, 50, "erode -7");
  d.record(DEMO_STATES, 60, entry(0, 60, f));
  write_demo(d.bytes);
  erode_queue_reset();
  erode_rate = 0;
  ASSERT_EQ(play(demo_path), 1);
  EXPECT_EQ(game_state.current_tic, 16) << "playback starts at the first states";
  EXPECT_EQ(erode_rate, 0) << "clamped to 0..102400, then set again to -7 clamped";
  EXPECT_EQ(state_histories[0].count, 2) << "tics 16 and 60; riders 5 and 200 have no slot";
  EXPECT_EQ(state_histories[0].tics[state_histories[0].head], 60);
  EXPECT_EQ(erode_queue.count, 1);
  EXPECT_EQ(demo_play.record_offset, (int64_t)d.bytes.size());
  demo_seek(-1);  // back over the erosion record: it is not applied again
  EXPECT_EQ(erode_queue.count, 1);
  erode_queue_reset();

  demo_builder clamp(one_rider_header);
  clamp.record(DEMO_ERODE_SETTING, 0, "erode 999999");
  write_demo(clamp.bytes);
  ASSERT_EQ(play(demo_path), 1);
  EXPECT_EQ(erode_rate, DEMO_ERODE_RATE_MAX);
  erode_rate = 0;
}

TEST_F(DemoPlay, VersionFourAndFiveAdvanceOneFixedBlockPerTic) {
  for (int32_t version : {4, 5}) {
    int32_t size = state_frame_size(version);
    std::string text = "QZ0" + std::to_string(version) + " 2 0 1 1700\nrabbithill\ncr125||||\n1\nkx125||||\n2\n";
    size_t header = text.size();
    for (int t = 0; t < 300; t++)
      for (int r = 0; r < 2; r++)
        text += std::string((size_t)size, (char)(t % 200 + r));
    write_demo(text);
    ASSERT_EQ(play(demo_path), 1) << version;
    EXPECT_EQ(demo_play.record_offset, (int64_t)(header + 2 * 9 * size)) << "tics 0 to 8 read ahead";
    for (int i = 0; i < 100; i++)
      demo_test::tic();
    EXPECT_EQ(demo_play.record_offset, (int64_t)(header + 2 * 109 * size)) << version;
    EXPECT_EQ(state_histories[1].tics[state_histories[1].head], 108);
    EXPECT_EQ(state_histories[1].frames[state_histories[1].head].bytes[0], 108 % 200 + 1);
    demo_seek(-0.5);  // T = 99 - 64 = 35: tics 35 to 43 read, one tic run (which reads 44)
    EXPECT_EQ(game_state.current_tic, 36);
    EXPECT_EQ(state_histories[0].tics[state_histories[0].head], 44);
    EXPECT_EQ(state_histories[0].frames[state_histories[0].head].bytes[0], 44);
    EXPECT_EQ(demo_play.record_offset, (int64_t)(header + 2 * 45 * size));
    demo_play_close();
  }
}

TEST_F(DemoPlay, AFasterLapBecomesTheFastLapAndASlowerOneDoesNot) {
  grid_riders({GRID_HUMAN});
  time_trial_mode = 1;
  game_state_record &g = game_state;
  int32_t first = g.first_lap_length, normal = g.normal_lap_length;
  ASSERT_GT(normal, 2);
  std::string track_dir = "rabbithill/";
  // A stored best lap: a one-rider demo that ends early.
  demo_builder old(one_rider_header);
  bike_state_frame f;
  bike_pack_frame(g.bikes[0], &f);
  old.record(DEMO_STATES, 0, entry(0, 0, f));
  write(track_dir + "fastlap.qzdemo", old.bytes);

  auto lap = [&](int32_t start_tic, int32_t lap_tics, int ghost_ahead) {
    // The recording of this lap, then the lap as the crossing log has it.
    g.current_tic = start_tic;
    demo_open_record();
    demo_record_states(1);
    if (ghost_ahead) {
      bike_record *ghost = bike_create("cr125", 1, 0, "G", nullptr, nullptr, nullptr, nullptr);
      g.bikes[1] = ghost;
      g.slot_status[1] = SLOT_REPLAYED;
      race_set_checkpoints_passed(ghost, first + normal + 1);
    }
    bike_record *b = g.bikes[0];
    // Just past the lap line, as a rider is on the tic it completes a lap.
    const checkpoint &line = g.checkpoints[g.lap_gates[first - 1] % TIMED_GATE_FLAG];
    float dl = std::hypot(line.direction[0], line.direction[2]);
    float lx = line.centre[0] + 2 * line.direction[0] / dl, lz = line.centre[2] + 2 * line.direction[2] / dl;
    race_grid_set_down(b, lx, race_grid_ground(g.terrain, lx, lz), lz, atan2f(-line.direction[0], -line.direction[2]),
                       bike_collide);
    dJointGroupEmpty(g.contact_group);
    race_set_checkpoints_passed(b, first - 1);
    time_trial_note_laps();
    for (int32_t i = first - 1; i < first + normal; i++)
      race_section_log(b, i, start_tic + (i - first + 1) * lap_tics / normal);
    race_set_checkpoints_passed(b, first + normal);
    g.current_tic = start_tic + lap_tics;
    time_trial_lap_check();
  };
  best_lap_tics = 0;
  lap(40000, 6000, 0);
  EXPECT_EQ(last_lap_tics, 6000);
  EXPECT_EQ(best_lap_tics, 6000);
  std::string fast = read(track_dir + "fastlap.qzdemo");
  EXPECT_NE(fast, old.bytes) << "the lap ahead of the ghost replaced it";
  EXPECT_EQ(fast.compare(0, 7, "QZ06 1 "), 0);
  EXPECT_FALSE(exists(track_dir + "fastlap.qzdemo.tmp"));
  // The ghost of the new fastest lap rides in slot 1, and the next lap is
  // being recorded.
  ASSERT_NE(g.bikes[1], nullptr);
  EXPECT_EQ(g.slot_status[1], SLOT_REPLAYED);
  EXPECT_EQ(g.bikes[1]->presence, 0);
  EXPECT_EQ(race_checkpoints_passed(g.bikes[1]), first - 1);
  EXPECT_EQ(race_checkpoints_passed(g.bikes[0]), first);
  EXPECT_EQ(race_checkpoint_tick(g.bikes[0], first - 1), 46000) << "the new lap starts now";
  EXPECT_TRUE(demo_recording());
  EXPECT_TRUE(demo_playing());
  demo_stop();

  lap(50000, 7000, 1);  // the ghost finished first
  EXPECT_EQ(last_lap_tics, 7000);
  EXPECT_EQ(best_lap_tics, 6000);
  EXPECT_EQ(read(track_dir + "fastlap.qzdemo"), fast) << "a slower lap leaves the fast lap alone";
  demo_stop();
}

TEST_F(DemoPlay, ASyntheticLapPlayedThroughTheRaceWritesItsResult) {
  game_state_record &g = game_state;
  int32_t first = g.first_lap_length;
  ASSERT_GT(first, 2);
  // The path: from the first start place through the centre of every
  // first-lap checkpoint in order, at 40 ft/s from the gate drop at tic 200.
  std::vector<std::array<float, 2>> path;
  float x, z, heading;
  race_grid_place(0, 0, &x, &z, &heading);
  path.push_back({x, z});
  for (int32_t i = 0; i < first; i++) {
    const checkpoint &c = g.checkpoints[g.lap_gates[i] % TIMED_GATE_FLAG];
    path.push_back({c.centre[0], c.centre[2]});
  }
  // On past the lap line for 60 ft.
  const checkpoint &end = g.checkpoints[g.lap_gates[first - 1] % TIMED_GATE_FLAG];
  float dl = std::hypot(end.direction[0], end.direction[2]);
  path.push_back({end.centre[0] + 60 * end.direction[0] / dl, end.centre[2] + 60 * end.direction[2] / dl});
  const int32_t drop = 200;
  const float step = 40.0f / 128;
  bike_record *t = bike_create("cr125", 100, 0, "7", nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(t, nullptr);
  const bike_info *info = bike_info_of(t);
  float lift = -(info->rear_wheel.centre[1] - info->rear_wheel.radius - info->rear_wheel.tyre_radius) + 0.05f;
  // Poses the stand-in bike at tic n; 0 once past the end of the path.
  size_t leg = 0;
  float along = 0;
  auto pose_at = [&](int32_t n) {
    if (n > drop) {
      along += step;
      while (leg + 1 < path.size()) {
        float l = std::hypot(path[leg + 1][0] - path[leg][0], path[leg + 1][1] - path[leg][1]);
        if (along <= l)
          break;
        along -= l;
        leg++;
      }
    }
    if (leg + 1 >= path.size())
      return 0;
    float dx = path[leg + 1][0] - path[leg][0], dz = path[leg + 1][1] - path[leg][1];
    float l = std::hypot(dx, dz);
    float px = path[leg][0] + dx * along / l, pz = path[leg][1] + dz * along / l;
    bike_reset(t);
    bike_rotate(t, 0, 1, 0, atan2f(-dx, -dz));
    bike_translate(t, px, terrain_height_at(g.terrain, px, pz) + lift, pz);
    return 1;
  };
  // The tic at which the front wheel of the stand-in crosses the last
  // first-lap line on the path's last leg (the lap line lies by the
  // gates, so it is near at the start too): what the demo encodes.
  const checkpoint &last = g.checkpoints[g.lap_gates[first - 1] % TIMED_GATE_FLAG];
  int32_t crossing = -1;
  demo_builder d("QZ06 1 0 1 " + std::to_string(drop) + "\nrabbithill\ncr125||||\n7\nLapper\n\n");
  std::string batch;
  int32_t n = 0;
  for (;; n++) {
    if (!pose_at(n))
      break;
    const dReal *w = dBodyGetPosition(t->bodies[BIKE_FRONT_WHEEL]);
    const dReal *o = dBodyGetPosition(t->bodies[BIKE_FRAME]);
    ASSERT_GT((w[0] - o[0]) * (path[leg + 1][0] - path[leg][0]) + (w[2] - o[2]) * (path[leg + 1][1] - path[leg][1]), 0)
        << "the stand-in faces along its path";
    float ex = (float)w[0] - last.centre[0], ez = (float)w[2] - last.centre[2];
    if (crossing < 0 && leg + 3 >= path.size() && ex * ex + ez * ez <= last.radius * last.radius &&
        ex * last.direction[0] + ez * last.direction[2] >= 0)
      crossing = n;
    if (n % 4)
      continue;
    bike_state_frame f;
    bike_pack_frame(t, &f);
    batch += entry(0, n, f);
    if (n % 16 == 0) {
      d.record(DEMO_STATES, n, batch);
      batch.clear();
    }
  }
  bike_free(t);
  ASSERT_GT(crossing, drop);
  ASSERT_GT(n, crossing + 64) << "the path runs on past the line";
  write_demo(d.bytes);

  ASSERT_EQ(play(demo_path), 1);
  track_set_lap_marks(g.race_tics, g.race_laps);
  EXPECT_EQ(g.final_lap, 1);
  EXPECT_EQ(g.gate_drop_tic, drop);
  results_final = 0;
  while (!results_final && g.current_tic < n + 200)
    demo_test::tic();
  ASSERT_EQ(results_final, 1);
  EXPECT_EQ(race_checkpoints_passed(g.bikes[0]), first);
  std::string text = read("results.txt");
  EXPECT_EQ(text.compare(0, 22, "Time=0.00|Laps=1|Track"), 0) << text;
  size_t row = text.find("\r\n   7 |");
  ASSERT_NE(row, std::string::npos) << text;
  int laps = 0, minutes = 0, seconds = 0, ms = 0;
  ASSERT_EQ(sscanf(text.c_str() + row, "\r\n   7 | %*s | %d | %d:%d.%d", &laps, &minutes, &seconds, &ms), 4) << text;
  EXPECT_EQ(laps, 1);
  double total = minutes * 60 + seconds + ms / 1000.0;
  EXPECT_NEAR(total, (crossing - drop) * tic_seconds, tic_seconds + 0.0015) << text;
}

TEST_F(DemoPlay, ARestartStandsTheRiderBeforeTheEndOfALap) {
  struct entry_case {
    int32_t first, normal, back, entry;
  } cases[] = {
      {5, 10, 2, 13}, {5, 10, 3, 12}, {5, 10, 10, 5}, {5, 10, 11, 5},  // never before the normal lap
      {5, 10, 0, 5},  // the end of a lap is its start
      {5, 0, 2, 0},   {0, 4, 1, 3},
  };
  for (const entry_case &c : cases)
    EXPECT_EQ(time_trial_restart_entry(c.first, c.normal, c.back), c.entry) << c.first << " " << c.normal << " " << c.back;

  grid_riders({GRID_HUMAN});
  game_state_record &g = game_state;
  bike_record *b = g.bikes[0];
  race_set_checkpoints_passed(b, 20);
  last_lap_tics = 999;
  restart_checkpoints_back = 2;
  race_restart();
  int32_t entry = time_trial_restart_entry(g.first_lap_length, g.normal_lap_length, 2);
  const checkpoint &c = g.checkpoints[g.lap_gates[entry] % TIMED_GATE_FLAG];
  const dReal *p = dBodyGetPosition(bike_frame_body(b));
  // The bike's origin is put on the line; its frame body rides 3.6 ft from it.
  EXPECT_LT(std::hypot(p[0] - c.centre[0], p[2] - c.centre[2]), 4.0) << "on the timing line";
  EXPECT_GT(p[1], terrain_height_at(g.terrain, (float)p[0], (float)p[2]));
  EXPECT_EQ(race_checkpoints_passed(b), g.first_lap_length - 1);
  EXPECT_EQ(last_lap_tics, 0);
  // Facing along the line's direction of passage.
  const dReal *w = dBodyGetPosition(b->bodies[BIKE_FRONT_WHEEL]);
  EXPECT_GT((w[0] - p[0]) * c.direction[0] + (w[2] - p[2]) * c.direction[2], 0);
  EXPECT_FALSE(bike_collide(b)) << "set down clear of the ground";
  dJointGroupEmpty(g.contact_group);
}

TEST_F(DemoPlay, TheFirstLapLineAfterALoadKeepsTheRunUpOnlyWithoutAFastLap) {
  grid_riders({GRID_HUMAN});
  time_trial_mode = 1;
  game_state_record &g = game_state;
  int32_t first = g.first_lap_length;
  for (int have_fastlap : {0, 1}) {
    std::filesystem::remove_all(folder + "/rabbithill");
    if (have_fastlap)
      write("rabbithill/fastlap.qzdemo", "QZ06 0 0 1 1700\nrabbithill\n");
    g.current_tic = 38400;
    demo_open_record();  // the run-up to the line
    demo_record_states(1);
    bike_record *b = g.bikes[0];
    race_set_checkpoints_passed(b, first - 1);
    time_trial_note_laps();
    g.current_tic = 38900;
    race_section_log(b, first - 1, g.current_tic);
    race_set_checkpoints_passed(b, first);
    last_lap_tics = 5;
    time_trial_lap_check();
    EXPECT_EQ(last_lap_tics, 0) << "no whole lap yet";
    std::string fast = read("rabbithill/fastlap.qzdemo");
    if (have_fastlap)
      EXPECT_EQ(fast, "QZ06 0 0 1 1700\nrabbithill\n");
    else
      EXPECT_EQ(fast.compare(0, 7, "QZ06 1 "), 0) << "the run-up became the fast lap";
    EXPECT_TRUE(demo_recording()) << "the next lap records";
    demo_stop();
  }
}
