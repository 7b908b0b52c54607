// The script host: evaluation and calls by path with their error texts,
// the call's status kept apart from the function's value, the per-race
// seed, loading a track script (errors printed, the race going on), the
// callbacks' tic count, the execution budget, the wall-clock limits that
// the engine's built-ins meet too, and the fatal handler.
#include "game/script_fixture.h"
#include "core/loading.h"
#include "core/startup.h"
#include "state/game_state.h"
#include "game/script_api.h"
#include "game/script_host.h"
#include "platform/velk.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>


TEST(ScriptSeed, FoldsTheDigestOfTheGateDropText) {
  EXPECT_EQ(script_seed_for(1792), 38920);
  // Other drops give other seeds, all within 16 bits.
  int32_t seen[4] = {script_seed_for(1664), script_seed_for(1793), script_seed_for(1920), script_seed_for(0)};
  for (int32_t s : seen) {
    EXPECT_GE(s, 0);
    EXPECT_LE(s, 65535);
    EXPECT_NE(s, 38920);
  }
}

TEST(ScriptEval, ErrorTextAndStack) {
  script_host *host = script_context_create();
  ASSERT_NE(host, nullptr);
  duk_idx_t top = duk_get_top(host->ctx);
  EXPECT_EQ(script_eval(host, "var a = ;"), 0);
  EXPECT_EQ(std::string(script_error_text(host)).rfind("SyntaxError", 0), 0u) << script_error_text(host);
  EXPECT_EQ(duk_get_top(host->ctx), top);
  EXPECT_EQ(script_eval(host, "throw new Error('x'.repeat(5000))"), 0);
  EXPECT_EQ(strlen(script_error_text(host)), 1023u);
  EXPECT_EQ(script_eval(host, "var a = 1 + 1;"), 1);
  EXPECT_STREQ(script_error_text(host), "");
  EXPECT_EQ(duk_get_top(host->ctx), top);
  script_context_destroy(host);
}

TEST(ScriptCall, OutcomesByPath) {
  script_host *host = script_context_create();
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(script_eval(host,
                        "var o = {f: function (a, b) { return a * b; }, g: function () { return 2.9; },"
                        " s: function () { return 'seven'; }, m: function () { return -1; },"
                        " t: function () { throw new Error('boom'); }, n: 5};"
                        "var five = 5;"
                        "Object.defineProperty(o, 'trap', {get: function () { throw new Error('getter'); }});"),
            1);
  std::string long_name(1100, 'x');
  struct row {
    std::string path;
    const char *a, *b;
    int ok, value;
    std::string error;
  } rows[] = {
      {"o.f", "3", "4", 1, 12, ""},
      {"o.g", nullptr, nullptr, 1, 2, ""},
      {"o.s", nullptr, nullptr, 1, 0, ""},
      // A function that returns -1 or 1 is told apart from a failed call.
      {"o.m", nullptr, nullptr, 1, -1, ""},
      {"o.t", nullptr, nullptr, 0, 0, "Error: boom"},
      {"o.nothing", nullptr, nullptr, 0, 0, "nothing is not a function"},
      {"o.n", nullptr, nullptr, 0, 0, "n is not a function"},
      {"missing.b.c", nullptr, nullptr, 0, 0, "can't find b.c"},
      {"five.frame_handler_", nullptr, nullptr, 0, 0, "can't find frame_handler_"},
      {"o.trap.x", nullptr, nullptr, 0, 0, "Error: getter"},
      {"o." + long_name, nullptr, nullptr, 0, 0, "can't find " + long_name.substr(0, 800)},
  };
  for (const row &r : rows) {
    duk_idx_t top = duk_get_top(host->ctx);
    int value = 99;
    int ok = r.a ? script_call(host, &value, r.path.c_str(), r.a, r.b, (const char *)nullptr)
                 : script_call(host, &value, r.path.c_str(), (const char *)nullptr);
    EXPECT_EQ(ok, r.ok) << r.path.substr(0, 40);
    EXPECT_EQ(value, r.value) << r.path.substr(0, 40);
    EXPECT_EQ(script_error_text(host), r.error) << r.path.substr(0, 40);
    EXPECT_EQ(duk_get_top(host->ctx), top) << r.path.substr(0, 40);
  }
  script_context_destroy(host);
}

TEST(ScriptRegister, NativesOnANamedObjectOrTheGlobal) {
  script_host *host = script_context_create();
  ASSERT_NE(host, nullptr);
  static const char *const names[] = {"twice", "count", nullptr};
  static const duk_c_function functions[] = {
      [](duk_context *ctx) -> duk_ret_t {
        duk_push_number(ctx, 2 * duk_get_number_default(ctx, 0, 0));
        return 1;
      },
      [](duk_context *ctx) -> duk_ret_t {
        duk_push_int(ctx, duk_get_top(ctx));
        return 1;
      }};
  static const int nargs[] = {1, 3};
  EXPECT_EQ(script_register_object(host, "tools", names, functions, nargs), 1);
  EXPECT_TRUE(duk_is_object(host->ctx, -1));
  duk_pop(host->ctx);
  EXPECT_EQ(script_register_object(host, "", names, functions, nargs), 1);
  duk_pop(host->ctx);
  int value = 0;
  EXPECT_EQ(script_eval(host, "var r = [tools.twice(21), tools.count(), twice(4), count(1, 2, 3, 4)];"), 1);
  EXPECT_EQ(script_eval(host, "function check() { return r.join(',') == '42,3,8,3' ? 1 : 0; }"), 1);
  EXPECT_EQ(script_call(host, &value, "check", (const char *)nullptr), 1);
  EXPECT_EQ(value, 1);
  script_context_destroy(host);
}

TEST(ScriptArrays, ReadersAndWriters) {
  script_host *host = script_context_create();
  ASSERT_NE(host, nullptr);
  duk_context *ctx = host->ctx;
  ASSERT_EQ(duk_peval_string(ctx, "[1.5, 'x', -2.75, 4e10, 'word']"), 0) << duk_safe_to_string(ctx, -1);
  float f[6];
  script_array_get_floats(ctx, -1, f, 6);
  EXPECT_EQ(f[0], 1.5f);
  EXPECT_TRUE(std::isnan(f[1]));
  EXPECT_EQ(f[2], -2.75f);
  EXPECT_TRUE(std::isnan(f[5]));  // past the end
  double d[3];
  script_array_get_doubles(ctx, -1, d, 3);
  EXPECT_EQ(d[2], -2.75);
  int32_t i[4];
  script_array_get_ints(ctx, -1, i, 4);
  EXPECT_EQ(i[0], 1);
  EXPECT_EQ(i[1], INT32_MIN);
  EXPECT_EQ(i[2], -2);
  EXPECT_EQ(i[3], INT32_MIN);  // 4e10 is past the int range
  duk_idx_t top = duk_get_top(ctx);
  const char *s[5];
  script_array_get_strings(ctx, -1, s, 5);
  EXPECT_STREQ(s[1], "x");
  EXPECT_STREQ(s[0], "");
  EXPECT_STREQ(s[4], "word");
  duk_set_top(ctx, top);
  // A number is no array: every element reads NaN.
  duk_push_number(ctx, 3);
  script_array_get_floats(ctx, -1, f, 2);
  EXPECT_TRUE(std::isnan(f[0]) && std::isnan(f[1]));
  duk_pop(ctx);
  duk_pop(ctx);

  duk_push_array(ctx);
  const float fv[2] = {0.5f, -1};
  const int32_t iv[3] = {7, -8, 9};
  const char *const sv[2] = {"a", "b"};
  script_array_put_ints(ctx, -1, iv, 3);
  script_array_put_floats(ctx, -1, fv, 2);
  const double dv[1] = {0.25};
  script_array_put_doubles(ctx, -1, dv, 1);
  duk_put_global_string(ctx, "filled");
  duk_push_array(ctx);
  script_array_put_strings(ctx, -1, sv, 2);
  duk_put_global_string(ctx, "words");
  ASSERT_EQ(duk_peval_string(ctx, "filled.join(',') + '|' + words.join(',')"), 0);
  EXPECT_STREQ(duk_get_string(ctx, -1), "0.25,-1,9|a,b");
  duk_pop(ctx);
  script_context_destroy(host);
}

TEST(ScriptIndex, TruncatedOrInvalid) {
  struct row {
    double v;
    int32_t index;
  } rows[] = {{0, 0},           {2.9, 2},          {-2.9, -2},        {2147483647, 2147483647}, {-2147483648.0, INT32_MIN},
              {2147483648.0, INT32_MIN}, {4294967296.0 + 3, INT32_MIN}, {-1e300, INT32_MIN}, {NAN, INT32_MIN},
              {INFINITY, INT32_MIN}};
  for (const row &r : rows)
    EXPECT_EQ(script_number_to_index(r.v), r.index) << r.v;
}

TEST_F(ScriptLoad, SyntaxErrorIsPrintedAndTheRaceRunsOn) {
  ASSERT_EQ(load("qz.tic_handler = function () { ;"), 1);
  EXPECT_EQ(last_console_line().rfind("javascript error: SyntaxError", 0), 0u) << last_console_line();
  ASSERT_NE(script_current(), nullptr);
  EXPECT_EQ(script_loading(), 0);
  // The prelude ran: its callbacks are there and do nothing.
  for (int t = 0; t < 3; t++) {
    game_state.current_tic = t;
    script_tic();
    script_frame();
  }
  EXPECT_STREQ(script_error_text(script_current()), "");
}

TEST_F(ScriptLoad, MissingFileLoadsNothing) {
  EXPECT_EQ(script_load("@track/none.js"), 0);
  EXPECT_EQ(script_current(), nullptr);
  script_tic();  // no script: nothing happens
}

TEST_F(ScriptLoad, HandlerAssignedBeforeAThrowStillRuns) {
  ASSERT_EQ(load("var seen = [];\n"
                 "qz.tic_handler = function (s) { seen.push(s); };\n"
                 "throw new Error('after the handler');\n"),
            1);
  EXPECT_EQ(last_console_line(), "javascript error: Error: after the handler");
  game_state.current_tic = 128;
  script_tic();
  game_state.current_tic = 192;
  script_tic();
  EXPECT_EQ(text("seen.join(',')"), "1,1.5");
}

TEST_F(ScriptLoad, TicCountNeverNegative) {
  ASSERT_EQ(load("var got = []; qz.frame_handler_ = function (t) { got.push(typeof t + t); };"
                 "qz.tic_handler_ = qz.frame_handler_;"
                 "qz.script_message_handler = function (m) { got.push('msg ' + m); };"),
            1);
  game_state.playback_delay = 127;
  game_state.current_tic = 5;
  script_frame();
  game_state.current_tic = 300;
  script_tic();
  script_message("hello there");
  EXPECT_EQ(text("got.join(',')"), "string0,string173,msg hello there");
}

TEST_F(ScriptLoad, SeedAndLoadingFlag) {
  ASSERT_EQ(load("var seed_seen = qz.get_seed(), prop = qz.seed;"), 1);
  EXPECT_EQ(script_seed(), 38920);
  EXPECT_EQ(number("seed_seen"), 38920);
  EXPECT_EQ(number("prop"), 38920);
  EXPECT_EQ(number("qz.tics_per_second"), 128);
  EXPECT_EQ(script_loading(), 0);
}

TEST_F(ScriptLoad, UnloadFreesPoseSequences) {
  ASSERT_EQ(load("var a = qz.create_pose_sequence(4, 2), b = qz.create_pose_sequence(1, 1);"), 1);
  EXPECT_EQ(number("a"), 0);
  EXPECT_EQ(number("b"), 1);
  EXPECT_EQ(script_pose_count(), 2);
  script_unload();
  EXPECT_EQ(script_current(), nullptr);
  EXPECT_EQ(script_pose_count(), 0);
  EXPECT_EQ(script_pose_bytes(), 0u);
  script_unload();  // nothing loaded: nothing happens
}

// A callback that loops for ever is stopped by its budget and printed; the
// heap stays usable and the next callback runs normally.
TEST_F(ScriptLoad, EndlessCallbackIsStopped) {
  ASSERT_EQ(load("var calls = 0, mode = 0;\n"
                 "qz.tic_handler = function () {\n"
                 "  calls++;\n"
                 "  if (mode == 0) while (1) {}\n"
                 "  if (mode == 1) while (1) { try { while (1) {} } catch (e) {} }\n"
                 "};\n"),
            1);
  for (int mode = 0; mode < 2; mode++) {
    console_clear();
    EXPECT_EQ(script_eval(script_current(), mode ? "mode = 1" : "mode = 0"), 1);
    script_tic();
    EXPECT_TRUE(script_timed_out(script_current()));
    EXPECT_EQ(last_console_line(), "javascript error: RangeError: execution timeout") << mode;
  }
  EXPECT_EQ(script_eval(script_current(), "mode = 2"), 1);
  console_clear();
  script_tic();
  EXPECT_FALSE(script_timed_out(script_current()));
  EXPECT_STREQ(script_error_text(script_current()), "");
  EXPECT_EQ(last_console_line(), "");
  EXPECT_EQ(number("calls"), 3);
}

TEST_F(ScriptLoad, EndlessTopLevelIsStoppedAndLoadingGoesOn) {
  ASSERT_EQ(load("qz.tic_handler = function () { qz.ran = 1; }; for (;;) {}"), 1);
  EXPECT_EQ(last_console_line(), "javascript error: RangeError: execution timeout");
  script_tic();
  EXPECT_EQ(number("qz.ran"), 1);
}

TEST(ScriptFatal, FatalErrorLeavesWithItsMessage) {
  // Earlier tests may have left the race tic's worker threads running; a
  // plain fork copies none of them, and the child's exit would then join
  // threads it does not have. The child starts afresh instead.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  script_host *host = script_context_create();
  ASSERT_NE(host, nullptr);
  EXPECT_EXIT(duk_fatal(host->ctx, "heap beyond repair"), testing::ExitedWithCode(1),
              "javascript fatal: heap beyond repair");
  // A heap made without a handler gets the game's default, not an abort.
  duk_context *plain = duk_create_heap_default();
  ASSERT_NE(plain, nullptr);
  EXPECT_EXIT(duk_fatal(plain, "no handler given"), testing::ExitedWithCode(1), "javascript fatal: no handler given");
  duk_destroy_heap(plain);
  script_context_destroy(host);
}

// A script that grows without end meets the heap's limit as an error
// it may catch; the heap holds no more than the limit and works on.
TEST_F(ScriptLoad, HeapStopsAtItsLimit) {
  ASSERT_EQ(load("var s = 'grow', caught = '', doubled = 0;\n"
                 "try { for (;;) { s = s + s; doubled++; } } catch (e) { caught = String(e); }\n"
                 "s = null;\n"
                 "var kept = [];\n"
                 "qz.tic_handler = function () { kept.push(new Array(100).join('x')); };\n"),
            1);
  EXPECT_EQ(text("caught"), "Error: alloc failed");
  EXPECT_GE(number("doubled"), 20);  // 4 Mi characters fit
  EXPECT_LE(number("doubled"), 24);  // 64 Mi do not
  EXPECT_LE(script_current()->guard.heap_bytes, SCRIPT_HEAP_BYTES);
  for (int i = 0; i < 10; i++)
    script_tic();
  EXPECT_STREQ(script_error_text(script_current()), "");
  EXPECT_EQ(number("kept.length"), 10);
}

// ---------------------------------------------------------------- wall-clock limits

// Milliseconds the statement took on the platform clock.
template <typename F>
static int64_t elapsed_ms(F &&run) {
  int64_t start = velk_time_ms();
  run();
  return velk_time_ms() - start;
}

// Low limits keep these fast; the engine's budget of instructions is left
// as it is, so only the clock can stop the built-ins below.
class ScriptClock : public ScriptLoad {
 protected:
  int saved_call = script_limit_call_ms, saved_load = script_limit_load_ms;
  void SetUp() override {
    ScriptLoad::SetUp();
    script_limit_call_ms = 20;
    script_limit_load_ms = 100;
    quit_requested = 0;
  }
  void TearDown() override {
    ScriptLoad::TearDown();
    script_limit_call_ms = saved_call;
    script_limit_load_ms = saved_load;
  }
};

// Tic handlers that spend their time inside one built-in call after
// another: each run is stopped by the clock, the third in a row drops the
// callbacks with one line, and later tics no longer call the script.
TEST_F(ScriptClock, SlowBuiltinsInATicAreStoppedAndThenDropped) {
  const char *const bodies[] = {
      "for (;;) new Array(100000).join('y');",
      "/^(a|a)*$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!');",
      "var a = []; for (var i = 0; i < 2000000; i++) a.push(i * 7919 % 2000003); for (;;) a.sort();",
      "var s = 'a'.repeat(1 << 24); for (;;) s.replace(/a/g, 'b');",
      "for (;;) { try { /^(a+)+$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!'); } catch (e) {} }",
  };
  for (const char *body : bodies) {
    ASSERT_EQ(load(std::string("var calls = 0;\nqz.tic_handler = function () { calls++; ") + body + " };\n"), 1);
    for (int run = 1; run <= SCRIPT_SLOW_CALLS_MAX; run++) {
      console_clear();
      // Unstopped, each of these runs for minutes.
      EXPECT_LT(elapsed_ms([] { script_tic(); }), 5000) << body;
      EXPECT_TRUE(script_timed_out(script_current())) << body;
      EXPECT_STREQ(script_error_text(script_current()), "RangeError: execution timeout") << body;
    }
    EXPECT_EQ(last_console_line(), "Track script stopped: too slow") << body;
    console_clear();
    for (int t = 0; t < 10; t++) {
      script_tic();
      script_frame();
    }
    EXPECT_EQ(number("calls"), SCRIPT_SLOW_CALLS_MAX) << body;
    EXPECT_EQ(last_console_line(), "") << body;
    script_unload();
  }
}

// A slow run between fast ones does not count towards the drop.
TEST_F(ScriptClock, OnlyTimeoutsInARowDropTheCallbacks) {
  ASSERT_EQ(load("var calls = 0;\n"
                 "qz.tic_handler = function () { if (++calls % 3) for (;;) new Array(1000).join(); };\n"),
            1);
  for (int t = 0; t < 9; t++)
    script_tic();
  EXPECT_EQ(number("calls"), 9);
  EXPECT_NE(last_console_line(), "Track script stopped: too slow");
}

// The load's own limit: a backtracking expression and joins at the top
// level are stopped and printed while the loading screen turns, and the
// handler set before them runs.
TEST_F(ScriptClock, SlowTopLevelIsStoppedAndLoadingGoesOn) {
  const char *const tails[] = {
      "/^(a+)+$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!');",
      "for (var i = 0; i < 100000; i++) new Array(1000000).join('xy');",
  };
  for (const char *tail : tails) {
    int busy = loading_busy_count();
    EXPECT_LT(elapsed_ms([&] { ASSERT_EQ(load(std::string("qz.tic_handler = function () { qz.ran = 1; };\n") + tail), 1); }),
              5000)
        << tail;
    // The loading screen kept turning while the script ran.
    EXPECT_GT(loading_busy_count(), busy) << tail;
    EXPECT_EQ(last_console_line(), "javascript error: RangeError: execution timeout") << tail;
    script_tic();
    EXPECT_EQ(number("qz.ran"), 1) << tail;
    script_unload();
  }
}

// A finaliser that never ends is stopped when the heap goes.
TEST_F(ScriptClock, EndlessFinaliserIsStopped) {
  ASSERT_EQ(load("var o = {}; Duktape.fin(o, function () { for (;;) /^(a|a)*$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!'); });"
                 "o = null;"),
            1);
  EXPECT_LT(elapsed_ms([] { script_unload(); }), 5000);
  EXPECT_EQ(script_current(), nullptr);
}

// A quit request stops a running script at once, however long its limit,
// and nothing is printed for it; while the game quits, no callback runs.
TEST_F(ScriptClock, QuitRequestStopsARunningScript) {
  // Earlier tests may have left the race tic's worker threads running; a
  // plain fork copies none of them, and the child's exit would then join
  // threads it does not have. The child starts afresh instead.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        script_limit_call_ms = 60000;
        startup_catch_signals();
        if (load("var calls = 0; qz.tic_handler = function () { calls++; for (;;) /^(a|a)*$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!'); };") != 1)
          exit(2);
        console_clear();
        std::thread signaller([] {
          velk_sleep(0, 100000);
          kill(getpid(), SIGTERM);
        });
        int64_t took = elapsed_ms([] { script_tic(); });
        signaller.join();
        if (took > 5000 || !script_timed_out(script_current()) || !last_console_line().empty())
          exit(3);
        script_tic();
        // Read without running any code: the engine refuses that now.
        duk_get_global_string(script_current()->ctx, "calls");
        int calls = duk_get_int(script_current()->ctx, -1);
        duk_pop(script_current()->ctx);
        if (calls != 1 || !quit_requested)
          exit(4);
        script_unload();
        exit(0);
      },
      testing::ExitedWithCode(0), "");
}
