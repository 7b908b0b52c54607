// The track objects a script reaches: statues from first_script_statue
// (negative indexes reach the gates), billboards from
// first_script_billboard (never the particles before it); moving, sizing
// and colouring them, posing statues directly and from pose sequences,
// and adding them only while the script loads, with checked names and
// numbers.
#include "game/script_api.h"
#include "game/script_world_fixture.h"
#include "terrain/terrain_pyramid.h"

#include <cmath>

namespace {


// The default data's ground, sloped: height = x / 4 + z / 8, three
// ground-texture levels with clean flags.
class ScriptObjects : public ScriptWorld {
 protected:
  statue *gate = nullptr;  // index 0, with a collision shape: script statue -1
  void SetUp() override {
    ScriptWorld::SetUp();
    terrain_record &t = riding::flat_ground;
    for (int z = 0; z < t.side; z++)
      for (int x = 0; x < t.side; x++)
        t.heights[z * t.side + x] = (float)x * t.spacing / 4 + (float)z * t.spacing / 8;
    t.pyr_level_count = 3;
    for (int32_t &f : t.pyr_flags)
      f = 0;
    ASSERT_EQ(statue_add(50, 0, 60, 0, nullptr, nullptr, "@startgate.shp"), 0);
    gate = statue_at(0);
    ASSERT_NE(gate->shape, nullptr);
    game_state.first_script_statue = 1;
    ASSERT_EQ(statue_add(20, 1, 30, 0, nullptr, nullptr, nullptr), 1);  // the track's own: script statue 0
    for (int i = 0; i < 3; i++)  // particles
      ASSERT_EQ(billboard_add(0, 0, 0, 1, 1, nullptr), i);
    game_state.first_script_billboard = 3;
    ASSERT_EQ(billboard_add(8, 1, 8, 2, 1, nullptr), 3);  // the track's own: script billboard 0
  }
};

float ground(float x, float z) { return track_ground_height(game_state.terrain, x, z); }

}  // namespace

// Top-level code adds statues and billboards; names must be "@" names
// inside the search folders and positions finite. Afterwards (here in a
// tic handler) nothing more is added.
TEST_F(ScriptObjects, AddedOnlyWhileLoadingWithCheckedArguments) {
  ASSERT_EQ(load("var got = [qz.add_statue(10, 1, 20, 0.5, '', 'null', '@startgate.shp'),\n"
                 "  qz.add_billboard(30, 2, 40, 5, 0.5, ''),\n"
                 "  qz.add_statue(0, 0, 0, 0, '@../../etc/x.zm', '', ''),\n"
                 "  qz.add_statue(0, 0, 0, 0, '', '/etc/passwd', ''),\n"
                 "  qz.add_statue(NaN, 0, 0, 0, '', '', ''),\n"
                 "  qz.add_billboard(0, 0, 0, 1, 1, '@a/../../b.png'),\n"
                 "  qz.add_billboard(0, 0, 0, 1, 1, '#ff0000#/etc/passwd'),\n"
                 "  qz.add_billboard(0, 0, 0, 1, 1, 'null'),\n"
                 "  qz.add_billboard(0, Infinity, 0, 1, 1, ''),\n"
                 "  qz.add_billboard(0, 0, 0, 1, 1e39, ''),\n"
                 "  qz.add_statue(1, 2, 3, 0, '', 'c:x.png', '')];\n"
                 "qz.tic_handler = function () {\n"
                 "  late = [qz.add_statue(1, 1, 1, 0, '', '', ''), qz.add_billboard(1, 1, 1, 1, 1, '')];\n"
                 "};\n"),
            1);
  EXPECT_EQ(script_text("got.join(',')"), "1,1,-1,-1,-1,-1,-1,-1,-1,-1,-1");
  ASSERT_EQ(game_state.statues.count, 3);
  ASSERT_EQ(game_state.billboards.count, 5);
  const statue *s = statue_at(2);
  EXPECT_EQ(s->shape, nullptr);  // the shape argument is ignored: script statues never collide
  EXPECT_EQ(s->model, nullptr);
  EXPECT_FLOAT_EQ(s->y, ground(10, 20) + 1);
  const billboard *b = billboard_at(4);
  EXPECT_FLOAT_EQ(b->y, ground(30, 40) + 2);
  EXPECT_EQ(b->size, 5.0f);
  EXPECT_EQ(b->aspect, 0.5f);
  script_tic();
  EXPECT_EQ(script_text("late.join(',')"), "-1,-1");
  EXPECT_EQ(game_state.statues.count, 3);
  EXPECT_EQ(game_state.billboards.count, 5);
}

// A track without billboards: the script's first billboard is index 0.
TEST_F(ScriptWorld, FirstBillboardOfABareTrackIsZero) {
  ASSERT_EQ(load("var first = qz.add_billboard(1, 2, 3, 4, 1, '');\n"
                 "qz.tic_handler = function () { later = qz.add_billboard(1, 2, 3, 4, 1, ''); };\n"),
            1);
  script_tic();
  EXPECT_EQ(script_number("first"), 0);
  EXPECT_EQ(script_number("later"), -1);
  EXPECT_EQ(game_state.billboards.count, 1);
}

TEST_F(ScriptObjects, BillboardsMoveSizeAndColour) {
  ASSERT_EQ(load(""), 1);
  const number_case cases[] = {
      {"qz.move_billboard(0, 12, 2, 16)", 1},
      {"qz.move_billboard(-1, 12, 2, 16)", 0},  // a particle: not the script's
      {"qz.move_billboard(1, 12, 2, 16)", 0},   // past the last
      {"qz.move_billboard(4294967296, 12, 2, 16)", 0},
      {"qz.move_billboard(0, NaN, 2, 16)", 0},
      {"qz.move_billboard_absolute(0, 1, 2, Infinity)", 0},
      {"qz.size_billboard(0, 3.5)", 1},
      {"qz.size_billboard(0, NaN)", 0},
      {"qz.size_billboard(-3, 1)", 0},
      {"qz.color_billboard(0, 1.5, -2, 0.5, 1)", 1},
      {"qz.color_billboard(-1, 0, 0, 0, 0)", 0},
      {"qz.color_billboard(1, 0, 0, 0, 0)", 0},
  };
  for (const number_case &c : cases)
    EXPECT_EQ(script_number(c.expression), c.value) << c.expression;
  const billboard *b = billboard_at(3);
  EXPECT_EQ(b->x, 12.0f);
  EXPECT_EQ(b->z, 16.0f);
  EXPECT_FLOAT_EQ(b->y, 2 + ground(12, 16));
  EXPECT_EQ(b->height, 1.0f);  // the height it was added with
  EXPECT_EQ(b->size, 3.5f);
  const uint8_t colour[4] = {255, 0, 128, 255};
  EXPECT_EQ(memcmp(b->color, colour, 4), 0);
  for (int i = 0; i < 3; i++)  // the particles untouched
    EXPECT_EQ(billboard_at(i)->color[1], 255);
  EXPECT_EQ(script_number("qz.move_billboard_absolute(0, 5, 6, 7)"), 1);
  EXPECT_EQ(b->y, 6.0f);
  EXPECT_EQ(b->x, 5.0f);
  EXPECT_EQ(b->z, 7.0f);
  EXPECT_EQ(script_number("qz.color_billboard(0)"), 1);  // missing values are 0
  EXPECT_EQ(b->color[0] + b->color[1] + b->color[2] + b->color[3], 0);
}

// Statues without a shape move and take the ground again; moving asks for
// every ground-texture level to be redrawn. The gate, with its shape,
// stays where it is but may be posed.
TEST_F(ScriptObjects, StatuesMoveOnlyWithoutAShape) {
  ASSERT_EQ(load(""), 1);
  terrain_record &t = riding::flat_ground;
  const float gate_x = gate->x, gate_y = gate->y;
  const number_case refused[] = {
      {"qz.move_statue(-1, 70, 0, 70, 0)", 0},
      {"qz.move_statue_absolute(-1, 70, 0, 70, [1, 0, 0, 0, 1, 0, 0, 0, 1])", 0},
      {"qz.move_statue(-2, 70, 0, 70, 0)", 0},  // before the first statue
      {"qz.move_statue(1, 70, 0, 70, 0)", 0},   // past the last
      {"qz.move_statue(-2147483648, 70, 0, 70, 0)", 0},
      {"qz.move_statue(0, 70, NaN, 70, 0)", 0},
      {"qz.move_statue(0, 70, 0, 70, Infinity)", 0},
      {"qz.move_statue_absolute(0, 70, 0, 70, [1, 0, 0])", 0},  // missing elements read NaN
      {"qz.move_statue_absolute(0, 70, 0, 70)", 0},
  };
  for (const number_case &c : refused)
    EXPECT_EQ(script_number(c.expression), c.value) << c.expression;
  EXPECT_EQ(gate->x, gate_x);
  EXPECT_EQ(gate->y, gate_y);
  const statue *own = statue_at(1);
  EXPECT_EQ(own->x, 20.0f);
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(t.pyr_flags[i], 0);

  EXPECT_EQ(script_number("qz.move_statue(0, 40, 2.5, 44, 0.75)"), 1);
  EXPECT_EQ(own->x, 40.0f);
  EXPECT_EQ(own->z, 44.0f);
  EXPECT_EQ(own->height, 2.5f);
  EXPECT_EQ(own->angle, 0.75f);
  EXPECT_FLOAT_EQ(own->y, ground(40, 44) + 2.5f);
  float tilted[9];
  object_orient_on_terrain(tilted, 40, 44, 0.75f);
  for (int i = 0; i < 9; i++)
    EXPECT_FLOAT_EQ(own->orientation[i], tilted[i]) << i;
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(t.pyr_flags[i], PYRAMID_FLAG_STALE | PYRAMID_FLAG_DUE) << i;

  // The absolute move takes the script's rotation transposed.
  EXPECT_EQ(script_number("qz.move_statue_absolute(0, 1, 2, 3, [0, 1, 2, 3, 4, 5, 6, 7, 8])"), 1);
  const float stored[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
  for (int i = 0; i < 9; i++)
    EXPECT_EQ(own->orientation[i], stored[i]) << i;
  EXPECT_EQ(own->y, 2.0f);
}

TEST_F(ScriptObjects, PosesDirectAndFromSequences) {
  ASSERT_EQ(load("function ramp(n, base) { var a = []; for (var i = 0; i < n; i++) a.push(base + i); return a; }\n"),
            1);
  // The gate takes a two-bone pose; a second count is refused.
  const number_case cases[] = {
      {"qz.pose_statue(-1, 2, ramp(96, 0), ramp(96, 100), ramp(288, 1000))", 1},
      {"qz.pose_statue(-1, 3, ramp(96, 0), ramp(96, 0), ramp(288, 0))", 0},
      {"qz.pose_statue(-1, 2, [], [], [])", 1},  // the same count again: NaN from empty arrays
      {"qz.pose_statue(0, 0, [], [], [])", 0},
      {"qz.pose_statue(0, 33, [], [], [])", 0},
      {"qz.pose_statue(0, 4294967298, [], [], [])", 0},
      {"qz.pose_statue(-2, 1, [], [], [])", 0},
      {"qz.pose_statue(1, 1, [], [], [])", 0},
  };
  for (const number_case &c : cases)
    EXPECT_EQ(script_number(c.expression), c.value) << c.expression;
  ASSERT_EQ(gate->pose_bones, 2);
  EXPECT_TRUE(std::isnan(gate->pose_a[5]));
  EXPECT_EQ(script_number("qz.pose_statue(-1, 2, ramp(6, 0), ramp(6, 100), ramp(18, 1000))"), 1);
  EXPECT_EQ(gate->pose_a[5], 5.0f);
  EXPECT_EQ(gate->pose_b[3], 103.0f);
  EXPECT_EQ(gate->pose_rotations[17], 1017.0f);
  EXPECT_EQ(statue_at(1)->pose_bones, 0);  // the call with 0 bones gave it nothing

  // A 4-frame, 2-bone sequence: frame f, bone b has centre (10f + b, 0, 0)
  // and every rotation value 10f; rest centres (b, 2b, 3b).
  ASSERT_EQ(script_number("var seq = qz.create_pose_sequence(4, 2);"
                          "for (var b = 0; b < 2; b++) qz.set_pose_sequence_rest(seq, b, [b, 2 * b, 3 * b]);"
                          "for (var f = 0; f < 4; f++) for (var b = 0; b < 2; b++)"
                          "  qz.set_pose_sequence_frame(seq, f, b, [10 * f + b, 0, 0], ramp(9, 0).map(function () {"
                          "    return 10 * f; }));"
                          "seq"),
            0);
  struct row {
    const char *t;
    float centre1, rotation;
  } rows[] = {{"2.25", 23.5f, 22.5f}, {"3", 31, 30}, {"7", 31, 30}, {"-1", 1, 0}, {"NaN", 1, 0}, {"", 1, 0}};
  for (const row &r : rows) {
    std::string e = std::string("qz.pose_statue_from_sequence(0, seq") + (r.t[0] ? ", " : "") + r.t + ")";
    EXPECT_EQ(script_number(e.c_str()), 1) << e;
    const statue *own = statue_at(1);
    ASSERT_EQ(own->pose_bones, 2);
    EXPECT_EQ(own->pose_b[3], r.centre1) << e;
    EXPECT_EQ(own->pose_rotations[9 + 4], r.rotation) << e;
    EXPECT_EQ(own->pose_a[5], 3.0f) << e;
  }
  const number_case refused[] = {
      {"qz.pose_statue_from_sequence(0, 1, 0)", 0},   // no such sequence
      {"qz.pose_statue_from_sequence(0, -1, 0)", 0},
      {"qz.pose_statue_from_sequence(1, 0, 0)", 0},   // no such statue
      {"qz.pose_statue_from_sequence(-1, qz.create_pose_sequence(2, 3), 0)", 0},  // posed with 2 bones
      {"qz.pose_statue_from_sequence(-1, 0, 1)", 1},
  };
  for (const number_case &c : refused)
    EXPECT_EQ(script_number(c.expression), c.value) << c.expression;
  EXPECT_EQ(gate->pose_b[0], 10.0f);
}

// An array element's getter is script code: one that adds statues while
// the script loads (growing, and so moving, the statue array) must not
// leave the native writing through a stale pointer.
TEST_F(ScriptObjects, GetterThatAddsStatuesDuringAPose) {
  ASSERT_EQ(load("var rest = [];\n"
                 "Object.defineProperty(rest, 0, {get: function () {\n"
                 "  for (var i = 0; i < 300; i++) qz.add_statue(i, 0, i, 0, '', '', '');\n"
                 "  return 4; }});\n"
                 "var posed = qz.pose_statue(0, 1, rest, [5, 6, 7], [1, 0, 0, 0, 1, 0, 0, 0, 1]);\n"),
            1);
  EXPECT_EQ(script_number("posed"), 1);
  EXPECT_EQ(game_state.statues.count, 302);
  const statue *own = statue_at(1);
  ASSERT_EQ(own->pose_bones, 1);
  EXPECT_EQ(own->pose_a[0], 4.0f);
  EXPECT_EQ(own->pose_b[2], 7.0f);
}

// Odd arguments for every native with bikes, statues and billboards about,
// at top level (where objects may be added) and later.
TEST_F(ScriptObjects, OddArgumentsNeverCrashWithObjectsAbout) {
  ASSERT_NE(place(0, 30, 1, 30), nullptr);
  ASSERT_NE(place(1, 40, 1, 30), nullptr);
  game_state.bikes[1]->simulated = 0;
  ASSERT_EQ(load(script_fixture::odd_arguments_sweep), 1);
  EXPECT_EQ(script_text("Object.keys(threw).sort().join(',')"), script_fixture::odd_arguments_throwers);
  EXPECT_GT(game_state.billboards.count, 4);  // some odd calls were good ones
  tics(10);
  EXPECT_EQ(script_text(script_fixture::odd_arguments_sweep), script_fixture::odd_arguments_throwers);
  for (int32_t i = 0; i < game_state.statues.count; i++) {
    const statue *s = statue_at(i);
    for (float v : {s->x, s->y, s->z})
      EXPECT_TRUE(std::isfinite(v)) << i;
  }
  for (int32_t i = 0; i < game_state.billboards.count; i++) {
    const billboard *b = billboard_at(i);
    for (float v : {b->x, b->y, b->z, b->size, b->aspect})
      EXPECT_TRUE(std::isfinite(v)) << i;
  }
}

// However long its top level runs, a script adds statues and billboards
// only up to their limits (counted from the track's first own object).
TEST_F(ScriptObjects, AddedObjectsStopAtTheirLimits) {
  ASSERT_EQ(load("var statues = 0, billboards = 0;\n"
                 "while (qz.add_statue(1, 0, 1, 0, '', '', '') >= 0) statues++;\n"
                 "while (qz.add_billboard(1, 0, 1, 1, 1, '') >= 0) billboards++;\n"),
            1);
  EXPECT_EQ(script_number("statues"), SCRIPT_MAX_STATUES - 1);  // the track's own statue counts
  EXPECT_EQ(script_number("billboards"), SCRIPT_MAX_BILLBOARDS - 1);
  EXPECT_EQ(game_state.statues.count, game_state.first_script_statue + SCRIPT_MAX_STATUES);
  EXPECT_EQ(game_state.billboards.count, game_state.first_script_billboard + SCRIPT_MAX_BILLBOARDS);
}

// Lifts the wall-clock limit of callbacks for the scope, so that a test
// sees the instruction budget alone, however slow the machine.
struct clock_out_of_the_way {
  int saved = script_limit_call_ms;
  clock_out_of_the_way() { script_limit_call_ms = 600000; }
  ~clock_out_of_the_way() { script_limit_call_ms = saved; }
};

// A search walks every object: each one looked at costs the script's
// budget, so a handler that searches without end stops within its budget
// instead of running for minutes, and the searches it made after the
// budget was spent answered -1 without walking.
TEST_F(ScriptObjects, SearchesCountAgainstTheBudget) {
  clock_out_of_the_way clock;  // the instruction budget alone stops it
  ASSERT_EQ(load("for (var i = 0; i < 60000; i++) qz.add_billboard(i, 0, 0, 1, 1, '');\n"
                 "var calls = 0, last = 0;\n"
                 "qz.tic_handler = function () {\n"
                 "  calls = 0;\n"
                 "  for (;;) { last = qz.find_billboard('', 0); calls++; }\n"
                 "};\n"),
            1);
  for (int32_t i = game_state.first_script_billboard; i < game_state.billboards.count; i++)
    billboard_at(i)->texture = 5;  // none untextured: every search walks them all
  script_tic();
  EXPECT_TRUE(script_timed_out(script_current()));
  // 64 units of 256 Ki steps: about 280 walks of 60001 billboards, then
  // cheap refusals for the rest of the last interrupt period.
  EXPECT_GT(script_number("calls"), 200);
  EXPECT_LT(script_number("calls"), 200000);
  EXPECT_EQ(script_number("last"), -1);
  // The next callback has its budget again and finds what is there.
  billboard_at(game_state.billboards.count - 1)->texture = 0;
  EXPECT_EQ(script_number("qz.find_billboard('', 0)"), 60000);
}

// A pose reads 480 array elements: each call costs the script that much,
// so an endless posing loop poses a few thousand times rather than about
// a million before its budget ends it.
TEST_F(ScriptObjects, PosesCountAgainstTheBudget) {
  clock_out_of_the_way clock;  // the instruction budget alone stops it
  ASSERT_EQ(load("var posed = 0, rest = [], last = 1;\n"
                 "qz.tic_handler = function () {\n"
                 "  for (;;) { last = qz.pose_statue(0, 1, rest, rest, rest); posed += last; }\n"
                 "};\n"),
            1);
  script_tic();
  EXPECT_TRUE(script_timed_out(script_current()));
  EXPECT_GT(script_number("posed"), 1000);
  EXPECT_LT(script_number("posed"), 10000);
  EXPECT_EQ(script_number("last"), 0);  // refused once the budget was spent
  EXPECT_EQ(statue_at(1)->pose_bones, 1);
}
