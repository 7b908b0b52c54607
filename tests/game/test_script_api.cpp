// The qz natives as a script sees them: the table's order, how arguments
// are read (a missing number is 0, a missing string "", an index outside
// the int range is invalid), the race and lap queries, the ground queries
// against the terrain's own, the prelude's helpers, pose sequences with
// their limits, the file-name check and colour bytes; no native lets a
// script's odd arguments through to a crash.
#include "game/net_hooks.h"
#include "game/script_fixture.h"
#include "game/script_api.h"
#include "game/statue.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstring>

// Position in this list is what is checked: names, argument counts and functions are parallel
// arrays read by the same index, so moving one native without its row here fails at that index. A
// new native needs SCRIPT_API_COUNT raised and a row added at its own place.
TEST(ScriptApiTable, NamesAndArgumentCountsInOrder) {
  static const struct {
    const char *name;
    int nargs;
  } expected[SCRIPT_API_COUNT] = {
      {"message", 1}, {"broadcast_script_message", 1}, {"read_texture", 1}, {"begin_custom_frame", 1},
      {"end_custom_frame", 1}, {"paste_custom_frame", 8}, {"get_max_slots", 0}, {"get_running_count", 0},
      {"get_running_order_slot", 1}, {"get_running_order_position", 1}, {"get_running_order_time", 1},
      {"get_rider_down", 1}, {"get_seconds_per_tic", 0}, {"get_first_lap_length", 0}, {"get_normal_lap_length", 0},
      {"get_timing_position", 1}, {"get_timing", 2}, {"gate_from_timing_position", 1}, {"get_rider_number", 1},
      {"get_rider_name", 1}, {"get_bike_model", 1}, {"get_elevation", 2}, {"get_tile_number", 2},
      {"get_position_", 2}, {"get_velocity_", 2}, {"get_finish_laps", 0}, {"get_finish_time", 0},
      {"get_gate_drop_time", 0}, {"get_seed", 0}, {"get_player_slot", 0}, {"pose_statue", 5},
      {"create_pose_sequence", 2}, {"set_pose_sequence_rest", 3}, {"set_pose_sequence_frame", 5},
      {"pose_statue_from_sequence", 3}, {"move_statue", 5}, {"move_statue_absolute", 5}, {"move_billboard", 4},
      {"move_billboard_absolute", 4}, {"size_billboard", 2}, {"color_billboard", 5}, {"add_sound", 1},
      {"start_sound", 1}, {"stop_sound", 1}, {"set_sound_loop", 2}, {"set_sound_freq", 2}, {"set_sound_vol", 2},
      {"set_sound_pos", 4}, {"set_sound_vel", 4}, {"get_camera_location", 2}, {"get_front_contact_depth", 1},
      {"get_front_contact_position", 2}, {"get_front_contact_slip", 2}, {"get_front_contact_velocity", 2},
      {"get_rear_contact_depth", 1}, {"get_rear_contact_position", 2}, {"get_rear_contact_slip", 2},
      {"get_rear_contact_velocity", 2}, {"find_statue", 3}, {"add_statue", 7}, {"find_billboard", 2},
      {"add_billboard", 6}};
  for (int i = 0; i < SCRIPT_API_COUNT; i++) {
    // A null name ends the test at once, since a hole in the table makes the comparisons after it
    // meaningless.
    ASSERT_NE(script_api_names[i], nullptr) << i;
    EXPECT_STREQ(script_api_names[i], expected[i].name) << i;
    EXPECT_EQ(script_api_nargs[i], expected[i].nargs) << expected[i].name;
    EXPECT_NE(script_api_functions[i], nullptr) << expected[i].name;
  }
  // The name table holds one entry more than the count, a null that marks its end.
  EXPECT_EQ(script_api_names[SCRIPT_API_COUNT], nullptr);
}

namespace {

// Gives each test the same start: an empty running order, every slot replayed, no rider names and
// an empty script already loaded. Tests then set game_state directly and evaluate expressions
// through number() and text().
class ScriptApi : public ScriptLoad {
 protected:
  void SetUp() override {
    ScriptLoad::SetUp();
    // Rows a test leaves unset must read as 0; the running order test lists a third row it never
    // fills and expects zeros there.
    memset(game_state.running_order, 0, sizeof game_state.running_order);
    for (int s = 0; s < MAX_SLOTS; s++) {
      game_state.slot_status[s] = SLOT_REPLAYED;
      rider_names[s] = nullptr;
    }
    // Loading finishes here, before the test body starts, so natives that work only during loading
    // are already closed to the expressions that tests evaluate.
    ASSERT_EQ(load(""), 1);
  }
  // Names and terrain may point at a test's own locals or at a freed grid, so these globals are
  // cleared before the base fixture takes the script down.
  void TearDown() override {
    for (int s = 0; s < MAX_SLOTS; s++)
      rider_names[s] = nullptr;
    game_state.terrain = nullptr;
    game_state.first_lap_length = game_state.normal_lap_length = 0;
    ScriptLoad::TearDown();
  }
};


}  // namespace

TEST_F(ScriptApi, ArgumentsAndRaceQueries) {
  // Three rows count although only two are filled; the third shows up as zeros in the JSON at the
  // end of this test.
  game_state.running_count = 3;
  // A row is slot, position and time in tics. At 128 tics a second 640 becomes 5 s and 700 becomes
  // 5.46875 s in the prelude's list, while the native itself returns the raw tics. Rows 0 and 1
  // have slots other than 0, so an answer of 0 can only mean a refused index.
  game_state.running_order[0] = {7, 12, 640};
  game_state.running_order[1] = {3, 11, 700};
  // Row 159 is the last valid one; with 160 refused, the two cases pin the upper bound exactly.
  game_state.running_order[159] = {44, 1, 2};
  char ann[] = "Ann", bo[] = "Bo";
  rider_names[0] = bo;
  rider_names[3] = ann;
  game_state.race_laps = 5;
  // 1000 tics times 0.0078125 give the 7.8125 s expected of get_finish_time.
  game_state.race_tics = 1000;
  game_state.gate_drop_tic = 1792;
  const number_case numbers[] = {
      {"qz.get_running_order_slot()", 7},              // a missing number is 0
      {"qz.get_running_order_slot('row one')", 7},     // so is a string
      {"qz.get_running_order_slot(1.9)", 3},           // truncated
      {"qz.get_running_order_slot(-0.9)", 7},          // toward zero
      {"qz.get_running_order_slot(159)", 44},
      {"qz.get_running_order_slot(160)", 0},
      {"qz.get_running_order_slot(-1)", 0},
      {"qz.get_running_order_slot(4294967296)", 0},    // no wrap round to row 0
      {"qz.get_running_order_slot(4294967297)", 0},    // nor to row 1
      {"qz.get_running_order_slot(NaN)", 0},
      {"qz.get_running_order_position(1)", 11},
      {"qz.get_running_order_time(1)", 700},
      {"qz.get_running_count()", 3},
      {"qz.get_max_slots()", 160},
      {"qz.get_seconds_per_tic()", 0.0078125},
      {"qz.get_finish_laps()", 5},
      {"qz.get_finish_time()", 7.8125},
      {"qz.get_player_slot()", -1},
      {"qz.get_timing(4294967296, 0)", -1},
      {"qz.get_elevation()", 0},  // no terrain loaded
      {"qz.get_tile_number(5, 5)", 0},
  };
  // Exact comparison is right here: the tic length is 1/128, so these times have no rounding error
  // in binary.
  for (const number_case &c : numbers)
    EXPECT_EQ(number(c.expression), c.value) << c.expression;
  // 4294967299 is 2^32 + 3, which would find Ann in slot 3 if the index were cut to 32 bits. Slot
  // 4 has a null name, and a script sees that as an empty string, the same answer as for an
  // invalid slot.
  const text_case texts[] = {
      {"qz.get_rider_name(3)", "Ann"},   {"qz.get_rider_name(3.99)", "Ann"}, {"qz.get_rider_name()", "Bo"},
      {"qz.get_rider_name(4)", ""},      {"qz.get_rider_name(4294967299)", ""}, {"qz.get_rider_name(-3)", ""},
      {"qz.get_rider_name(1e300)", ""},
  };
  for (const text_case &c : texts)
    EXPECT_EQ(text(c.expression), c.value) << c.expression;

  // With two local riders the lower slot is the answer. Until here every slot was replayed, which
  // is why the table above expects -1.
  game_state.slot_status[9] = SLOT_LOCAL;
  game_state.slot_status[20] = SLOT_LOCAL;
  EXPECT_EQ(number("qz.get_player_slot()"), 9);
  // Online: the own slot, -1 while only watching.
  net_hooks_table saved = net_hooks;
  // An open socket switches the query from the slot states to own_slot, so 33 wins although slot 9
  // is still local.
  net_hooks.socket_open = [] { return 1; };
  own_slot = 33;
  grid_position = 2;
  EXPECT_EQ(number("qz.get_player_slot()"), 33);
  // own_slot stays 33 here, so the -1 comes from grid_position alone, and there is no falling back
  // to local slot 9.
  grid_position = NO_SLOT;
  EXPECT_EQ(number("qz.get_player_slot()"), -1);
  // The hooks are global and must go back before the offline checks below; grid_position already
  // holds NO_SLOT from the step above.
  net_hooks = saved;
  own_slot = NO_SLOT;
  // One tic before the drop the time is still withheld as -1. From tic 1792 on it is 1792 / 128 =
  // 14 s.
  game_state.current_tic = 1791;
  EXPECT_EQ(number("qz.get_gate_drop_time()"), -1);
  game_state.current_tic = 1792;
  EXPECT_EQ(number("qz.get_gate_drop_time()"), 14);

  // The prelude's running order: rows with times in seconds.
  EXPECT_EQ(text("JSON.stringify(qz.get_running_order())"),
            "[{\"slot\":7,\"position\":12,\"time\":5},{\"slot\":3,\"position\":11,\"time\":5.46875},"
            "{\"slot\":0,\"position\":0,\"time\":0}]");
}

TEST_F(ScriptApi, MessagePrints) {
  // The native returns nothing to the script; its effect is the console line checked next.
  EXPECT_EQ(text("typeof qz.message('banner up')"), "undefined");
  EXPECT_EQ(last_console_line(), "banner up");
  // The trailing 0 gives number() a numeric result, because the message call itself yields
  // undefined.
  number("qz.message(42), 0");
  EXPECT_EQ(last_console_line(), "");  // a number is no string
}

TEST_F(ScriptApi, TimingPositionsToCheckpoints) {
  // First lap 3, 100004, 5; normal lap 7, 100008, 9, 10.
  const int32_t list[] = {3, 100004, 5, 7, 100008, 9, 10};
  // Both laps share one array, the normal lap starting straight after the first, at index
  // first_lap_length. An entry of 100000 or more stands for the gate left after taking 100000 off,
  // so 100004 reads as gate 4.
  memcpy(game_state.lap_gates, list, sizeof list);
  game_state.first_lap_length = 3;
  game_state.normal_lap_length = 4;
  // Past the first lap, positions repeat over the normal lap: position 12 is (12 - 3) % 4 = 1 into
  // it, index 4, gate 8. Negative or out-of-range positions give the first gate. lap_to_index
  // names the last position of a lap, so lap 3 is 3 + 2 * 4 - 1 = 10; index_to_lap goes the other
  // way, with 2 still in lap 0 and 3 already in lap 1.
  const number_case cases[] = {
      {"qz.gate_from_timing_position(-1)", 3}, {"qz.gate_from_timing_position(0)", 3},
      {"qz.gate_from_timing_position(1)", 4},  {"qz.gate_from_timing_position(2)", 5},
      {"qz.gate_from_timing_position(3)", 7},  {"qz.gate_from_timing_position(4)", 8},
      {"qz.gate_from_timing_position(6)", 10}, {"qz.gate_from_timing_position(7)", 7},
      {"qz.gate_from_timing_position(12)", 8}, {"qz.gate_from_timing_position(1e12)", 3},
      {"qz.lap_to_index(0)", 0},               {"qz.lap_to_index(1)", 2},
      {"qz.lap_to_index(3)", 10},              {"qz.index_to_lap(2)", 0},
      {"qz.index_to_lap(3)", 1},               {"qz.index_to_lap(6)", 1},
      {"qz.index_to_lap(7)", 2},
  };
  for (const number_case &c : cases)
    EXPECT_EQ(number(c.expression), c.value) << c.expression;
  // A normal lap of length 0 must not be divided by. The gate query then answers the first gate
  // even for position 2, which lies inside the first lap and gave 5 above, and index_to_lap
  // answers 0.
  game_state.normal_lap_length = 0;
  EXPECT_EQ(number("qz.gate_from_timing_position(2)"), 3);
  EXPECT_EQ(number("qz.index_to_lap(9)"), 0);
}

TEST_F(ScriptApi, CameraRotationIsTransposed) {
  view_camera &c = game_state.camera;
  for (int i = 0; i < 3; i++)
    c.position[i] = 10.0f + i;
  // Nine different values make any swap visible. Script element 3 * i + j is camera element 3 * j
  // + i, so script element 1 holds 3.
  for (int i = 0; i < 9; i++)
    c.rotation[i] = (float)i;
  EXPECT_EQ(text("var p = [], r = []; qz.get_camera_location(p, r) + ':' + p.join(',') + ':' + r.join(',')"),
            "1:10,11,12:0,3,6,1,4,7,2,5,8");
}

// The ground queries agree with the terrain's own, with the height the
// track objects stand on, and with the cell's triangle worked out here
// from its four corners.
TEST_F(ScriptApi, GroundQueriesAgreeWithTheTerrain) {
  static terrain_record ground;
  ASSERT_TRUE(terrain_grid_create(&ground, 2, 2.0f));  // 9 x 9 points, 2 ft apart
  int n = ground.side;
  // Neighbouring corners differ in height, so reading the wrong triangle or swapping x and z
  // changes the result.
  for (int z = 0; z < n; z++)
    for (int x = 0; x < n; x++)
      ground.heights[z * n + x] = (float)((x * 7 + z * 13) % 5) - 0.25f * x;
  // Sixteen different tile numbers from 1 to 46, none of them 0, keep a real tile apart from the 0
  // that answers a NaN position.
  for (int i = 0; i < 16; i++)
    ground.tile_map[i] = (uint8_t)(i * 3 + 1);
  game_state.terrain = &ground;
  // Clamping is needed at the far edge: the point (16, 16) falls in cell (8, 8), whose next
  // corners would be index 9 on a grid that ends at 8.
  auto H = [&](int x, int z) {
    x = x < 0 ? 0 : x > n - 1 ? n - 1 : x;
    z = z < 0 ? 0 : z > n - 1 ? n - 1 : z;
    return (double)ground.heights[z * n + x];
  };
  auto triangle = [&](double x, double z) {
    double u = x / 2, v = z / 2;
    int i = (int)std::floor(u), j = (int)std::floor(v);
    double a = u - i, b = v - j;
    // Diagonals alternate like a chessboard. Where i + j is odd the cell is cut from (i + 1, j) to
    // (i, j + 1), and a + b <= 1 picks the side holding corner (i, j).
    if ((i ^ j) & 1)
      return a + b <= 1 ? H(i, j) + a * (H(i + 1, j) - H(i, j)) + b * (H(i, j + 1) - H(i, j))
                        : H(i + 1, j + 1) + (1 - a) * (H(i, j + 1) - H(i + 1, j + 1)) +
                              (1 - b) * (H(i + 1, j) - H(i + 1, j + 1));
    // Even cells are cut from (i, j) to (i + 1, j + 1). Point (2.5, 3.75) lies in cell (1, 1) with
    // a = 0.25 and b = 0.875, so the second form applies: 2.75 + 0.25 * (-0.5 - 2.75) + 0.125 *
    // (-0.25 - 2.75) = 1.5625.
    return b <= a ? H(i + 1, j) + (1 - a) * (H(i, j) - H(i + 1, j)) + b * (H(i + 1, j + 1) - H(i + 1, j))
                  : H(i, j + 1) + a * (H(i + 1, j + 1) - H(i, j + 1)) + (1 - b) * (H(i, j) - H(i, j + 1));
  };
  const float points[][2] = {{0, 0},     {1, 1},      {3.5f, 0.5f}, {2.5f, 3.75f}, {5, 6},  {7.9f, 1.1f},
                             {15.5f, 9}, {16, 16},    {2, 3},       {6.2f, 6.7f},  {1, 15}, {11.3f, 4.4f}};
  for (const auto &p : points) {
    char expression[96];
    // Nine significant digits are enough to bring a float back unchanged, which the exact
    // comparisons below depend on.
    snprintf(expression, sizeof expression, "qz.get_elevation(%.9g, %.9g)", p[0], p[1]);
    double got = number(expression);
    EXPECT_EQ(got, (double)terrain_height_at(&ground, p[0], p[1])) << expression;
    EXPECT_EQ(got, (double)track_ground_height(&ground, p[0], p[1])) << expression;
    // The triangle is worked out in double, so a small tolerance is allowed here and not against
    // the game's own functions.
    EXPECT_NEAR(got, triangle(p[0], p[1]), 1e-5) << expression;
    snprintf(expression, sizeof expression, "qz.get_tile_number(%.9g, %.9g)", p[0], p[1]);
    // A tile is 4 ft wide, two cells. The far edge at 16 would give tile 4, so the index is held
    // at 3.
    int tx = std::min((int)(p[0] * 0.25f), 3), tz = std::min((int)(p[1] * 0.25f), 3);
    EXPECT_EQ(number(expression), ground.tile_map[tz * 4 + tx]) << expression;
  }
  // Off the grid the border is read, both ways.
  const number_case edges[] = {
      {"qz.get_tile_number(-5, -5)", 1},  {"qz.get_tile_number(1000, 0)", 10}, {"qz.get_tile_number(0, 1e9)", 37},
      {"qz.get_tile_number(NaN, 3)", 0},  {"qz.get_elevation(NaN, 1)", 0},
  };
  // Border tiles follow from the i * 3 + 1 pattern: tile 0 holds 1, tile 3 at the end of the first
  // row holds 10, and tile 12 at the start of the last row holds 37.
  for (const number_case &c : edges)
    EXPECT_EQ(number(c.expression), c.value) << c.expression;
  EXPECT_EQ(number("qz.get_elevation(-10, -10)"), H(0, 0));
  EXPECT_EQ(number("qz.get_elevation(100, 100)"), H(n - 1, n - 1));
  // Detach the terrain before freeing it, so the global never points at released memory.
  game_state.terrain = nullptr;
  terrain_grid_free(&ground);
}

TEST_F(ScriptApi, PoseSequenceLimits) {
  struct row {
    const char *frames, *bones;
    int ok;
  } rows[] = {
      {"0", "1", 0},      {"1", "0", 0},          {"-5", "3", 0},   {"1", "33", 0},       {"65537", "1", 0},
      {"65536", "32", 0},  // 100 MiB: past the budget alone
      {"1e10", "1", 0},   {"4294967297", "1", 0}, {"", "", 0},      {"'x'", "2", 0},      {"2", "3", 1},
      {"1", "32", 1},     {"65536", "1", 1},
  };
  // Sequences made by good rows are kept, so each success must return the count before the call as
  // its number, and a refused row must leave no gap.
  for (const row &r : rows) {
    // With no frames text the comma is dropped too, making a call without arguments; both sizes
    // then read as 0 and are refused.
    std::string e = std::string("qz.create_pose_sequence(") + r.frames + (r.frames[0] ? ", " : "") + r.bones + ")";
    int before = script_pose_count();
    double got = number(e.c_str());
    if (r.ok)
      EXPECT_EQ(got, before) << e;
    else
      EXPECT_EQ(got, -1) << e;
  }
  // 64 MiB across all sequences: four of about 15.7 MiB fit, a fifth does not.
  script_pose_free_all();
  // A frame stores 3 centre and 9 rotation floats per bone, so four sequences take 4 * 65536 * 5 *
  // 48 = 62,914,560 bytes of frames. One more would go beyond the budget of 67,108,864.
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(number("qz.create_pose_sequence(65536, 5)"), i);
  EXPECT_LE(script_pose_bytes(), SCRIPT_POSE_BUDGET_BYTES);
  EXPECT_EQ(number("qz.create_pose_sequence(65536, 5)"), -1);
  // The refused call used up neither a number nor budget: the next sequence is 4.
  EXPECT_EQ(number("qz.create_pose_sequence(2, 2)"), 4);  // small ones still fit
  script_pose_free_all();
  // Freeing gives back the budget and starts the numbering again at 0.
  EXPECT_EQ(number("qz.create_pose_sequence(65536, 5)"), 0);
  // At most 1024 sequences.
  script_pose_free_all();
  // The loop stops at the first call that does not return its own index, so 1024 comes out only if
  // every creation succeeded in order.
  EXPECT_EQ(number("var k; for (k = 0; k < 1024; k++) if (qz.create_pose_sequence(1, 1) != k) break; k"), 1024);
  EXPECT_EQ(number("qz.create_pose_sequence(1, 1)"), -1);
}

TEST_F(ScriptApi, PoseSequenceFramesAndSampling) {
  ASSERT_EQ(number("qz.create_pose_sequence(4, 2)"), 0);
  const pose_sequence *s = script_pose_at(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->rest[5], 0.0f);
  // Matrices are stored by frame, then bone: 7 is frame 3 * 2 bones + bone 1, the last one, and +
  // 4 is the middle of its diagonal.
  EXPECT_EQ(s->rotations[9 * 7 + 4], 1.0f);  // identity to start with
  EXPECT_EQ(s->rotations[9 * 7 + 1], 0.0f);
  // Each refused case breaks one bound, with 2 bones, 4 frames and sequence 0 the only one in
  // existence. Frame 4294967296 would land on frame 0 if cut to 32 bits.
  const number_case cases[] = {
      {"qz.set_pose_sequence_rest(0, 1, [1, 2, 3])", 1},
      {"qz.set_pose_sequence_rest(0, 2, [1, 2, 3])", 0},
      {"qz.set_pose_sequence_rest(1, 0, [1, 2, 3])", 0},
      {"qz.set_pose_sequence_rest(-1, 0, [1, 2, 3])", 0},
      {"qz.set_pose_sequence_frame(0, 4, 0, [0, 0, 0], [])", 0},
      {"qz.set_pose_sequence_frame(0, 0, -1, [0, 0, 0], [])", 0},
      {"qz.set_pose_sequence_frame(0, 4294967296, 0, [0, 0, 0], [])", 0},
  };
  for (const number_case &c : cases)
    EXPECT_EQ(number(c.expression), c.value) << c.expression;
  EXPECT_EQ(s->rest[3], 1.0f);
  EXPECT_EQ(s->rest[5], 3.0f);
  // Frame f, bone b: centre (10f + b, 0, 0), rotation all 10f.
  ASSERT_EQ(number("for (var f = 0; f < 4; f++) for (var b = 0; b < 2; b++) {"
                   "  var r = []; for (var k = 0; k < 9; k++) r.push(10 * f);"
                   "  qz.set_pose_sequence_frame(0, f, b, [10 * f + b, 0, 0], r); } 1"),
            1);
  // A short array leaves NaN.
  EXPECT_EQ(number("qz.set_pose_sequence_frame(0, 0, 1, [5], [])"), 1);
  // Index 4 is the y of bone 1 in frame 0, the first element the one-number array did not supply.
  EXPECT_TRUE(std::isnan(s->centres[4]));
  // Sampling blends neighbouring frames linearly, matrices element by element: t = 2.25 gives 20 +
  // 0.25 * (30 - 20) = 22.5. Times beyond either end hold the nearest frame, and NaN counts as
  // frame 0.
  struct row {
    double t;
    float centre0, rotation;
  } rows[] = {{2.25, 22.5f, 22.5f}, {3, 30, 30}, {7, 30, 30}, {-1, 0, 0}, {0, 0, 0}, {NAN, 0, 0}, {1.5, 15, 15}};
  // The caller supplies room for the sequence's bone count, here two: 3 floats each for rest and
  // centre, 9 for the rotation.
  float rest[6], centres[6], rotations[18];
  for (const row &r : rows) {
    ASSERT_EQ(script_pose_sample(0, r.t, rest, centres, rotations), 1);
    EXPECT_EQ(centres[0], r.centre0) << r.t;
    EXPECT_EQ(rotations[8], r.rotation) << r.t;
    EXPECT_EQ(rest[4], 2.0f) << r.t;
  }
  EXPECT_EQ(script_pose_sample(1, 0, rest, centres, rotations), 0);

  // The prelude's helper builds a whole sequence from an animation object.
  EXPECT_EQ(number("qz.cache_pose_sequence({frame_count: 2, bone_count: 1, rest_centers: [4, 5, 6],"
                   " poses: [{centers: [1, 1, 1], rotations: [1, 0, 0, 0, 1, 0, 0, 0, 1]},"
                   "         {centers: [2, 2, 2], rotations: [0, 1, 0, 1, 0, 0, 0, 0, 9]}]})"),
            1);
  // The helper's result is the new sequence's number. Values are stored as given, so the last
  // rotation element stays 9 although no true rotation holds it.
  const pose_sequence *c = script_pose_at(1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->rest[2], 6.0f);
  EXPECT_EQ(c->centres[3], 2.0f);
  EXPECT_EQ(c->rotations[9 + 8], 9.0f);
  // The object has no poses or rest centres; the helper has to report the refused size without
  // reading them.
  EXPECT_EQ(number("qz.cache_pose_sequence({frame_count: 1e9, bone_count: 1})"), -1);
}

// An accepted name is an optional #rrggbb# tint, allowed only when the second argument is set,
// then at most one "!", then "@" and a relative path. A leading slash, a colon, a line break or a
// ".." path step rejects it.
TEST(ScriptNames, OnlyGameDataNames) {
  struct row {
    const char *name;
    int tint, ok;
  } rows[] = {
      {"@banner.png", 0, 1},
      {"!@banner.png", 0, 1},
      {"@rabbithill/flag.png", 0, 1},
      {"#ff8000#@flag.png", 1, 1},
      {"#ff8000#!@flag.png", 1, 1},
      {"#ff8000#@flag.png", 0, 0},  // no tint where none is taken
      {"#ff80zz#@flag.png", 1, 0},  // not a tint, and no "@" name
      {"banner.png", 0, 0},
      {"/etc/passwd", 0, 0},
      {"@/etc/passwd", 0, 0},
      {"@../../etc/passwd", 0, 0},
      {"@rabbithill/../../x.png", 0, 0},
      {"!@..", 0, 0},
      {"@c:/x.png", 0, 0},
      {"@a:b", 0, 0},
      {"@", 0, 0},
      {"", 0, 0},
      {"@line\nbreak", 0, 0},
      {"!!@x.png", 0, 0},
      {"@a..b.png", 0, 1},  // dots inside a name are no step up
  };
  for (const row &r : rows)
    EXPECT_EQ(script_name_ok(r.name, r.tint), r.ok) << r.name;
  EXPECT_EQ(script_name_ok(nullptr, 1), 0);
}

// Values are held to 0..1 and then scaled: 0.5 * 255 = 127.5 rounds up to 128, while 0.998 * 255 =
// 254.49 gives 254. NaN becomes 0.
TEST(ScriptColour, BytesRoundHalfUp) {
  struct row {
    double v;
    int byte;
  } rows[] = {{1.5, 255}, {-2, 0}, {0.5, 128}, {1, 255}, {0, 0}, {NAN, 0}, {0.2, 51}, {0.998, 254}, {1e300, 255}};
  for (const row &r : rows)
    EXPECT_EQ(script_colour_byte(r.v), r.byte) << r.v;
}

TEST_F(ScriptApi, ObjectsOnlyWhileLoading) {
  // After loading, billboards and statues are refused whatever the name.
  const number_case cases[] = {
      {"qz.add_billboard(1, 2, 3, 4, 1, '@flag.png')", -1},
      {"qz.add_statue(1, 2, 3, 0, '@flag.zm', '@flag.png', '')", -1},
  };
  // The fixture's load has already ended when these run, so both calls come too late and answer
  // -1.
  for (const number_case &c : cases)
    EXPECT_EQ(number(c.expression), c.value) << c.expression;
}

// Every native survives any arguments: none crashes, and only those that
// write into an array argument may raise the engine's own error when that
// argument is no object.
TEST_F(ScriptApi, OddArgumentsNeverCrash) {
  // With a terrain present the ground natives go on to use their odd coordinates instead of
  // stopping at the answer for no terrain.
  static terrain_record ground;
  ASSERT_TRUE(terrain_grid_create(&ground, 1, 1.0f));
  game_state.terrain = &ground;
  std::string thrown = text(script_fixture::odd_arguments_sweep);
  // The sweep's text is compared whole, so a native that starts to throw, or one that no longer
  // does, fails here.
  EXPECT_EQ(thrown, script_fixture::odd_arguments_throwers);
  game_state.terrain = nullptr;
  terrain_grid_free(&ground);
}
