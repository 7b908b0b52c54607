// A temporary user folder with a track script in it, loaded through its
// "@" name as the track loader does, and readers of what the script's
// globals hold (within a callback's budget); the newest console line.
#pragma once

#include "core/console.h"
#include "core/core_fixture.h"
#include "core/startup.h"
#include "state/game_state.h"
#include "game/script_host.h"
#include "platform/velk.h"

#include <gtest/gtest.h>

#include <string>

namespace script_fixture {

// The newest console line.
inline std::string last_console_line() {
  int i = (console_lines.write_index + CONSOLE_LINE_COUNT - 1) % CONSOLE_LINE_COUNT;
  std::string line = console_lines.lines[i];
  if (!line.empty() && line.back() == '\n')
    line.pop_back();
  return line;
}

// What the tests read runs under a callback's instruction budget; the clock
// is left out of it, so that a busy machine cannot stop a sweep of many
// calls half-way.
inline constexpr int SCRIPT_FIXTURE_LIMIT_MS = 600000;

// A number or the text the current script's global expression evaluates
// to (-12345 for no number).
inline double script_number(const char *expression) {
  duk_context *ctx = script_current()->ctx;
  script_grant_budget(script_current(), SCRIPT_BUDGET_CALL, SCRIPT_FIXTURE_LIMIT_MS);
  EXPECT_EQ(duk_peval_string(ctx, expression), 0) << expression << ": " << duk_safe_to_string(ctx, -1);
  double v = duk_get_number_default(ctx, -1, -12345);
  duk_pop(ctx);
  return v;
}
inline std::string script_text(const char *expression) {
  duk_context *ctx = script_current()->ctx;
  script_grant_budget(script_current(), SCRIPT_BUDGET_CALL, SCRIPT_FIXTURE_LIMIT_MS);
  EXPECT_EQ(duk_peval_string(ctx, expression), 0) << expression << ": " << duk_safe_to_string(ctx, -1);
  std::string v = duk_safe_to_string(ctx, -1);
  duk_pop(ctx);
  return v;
}

// Rows of the tests' tables: an expression and what it evaluates to.
struct number_case {
  const char *expression;
  double value;
};
struct text_case {
  const char *expression;
  const char *value;
};

// Calls every native of qz (the prelude's cache_pose_sequence aside) with
// many mixes of odd arguments; evaluates to the names of those that threw,
// sorted and joined by commas.
inline const char *const odd_arguments_sweep =
    "var odd = [undefined, null, NaN, Infinity, -Infinity, 1e300, -1e300, 4294967296, -2147483649, 0.5, -0.5,"
    " 'text', '', {}, [], [1, 2, 3], function () {}, true];"
    "var threw = {};"
    "for (var name in qz) {"
    "  if (typeof qz[name] != 'function' || name == 'cache_pose_sequence') continue;"
    "  for (var i = 0; i < odd.length; i++) for (var j = 0; j < odd.length; j += 3) {"
    "    var args = [odd[j], odd[i], odd[(i + j) % odd.length], odd[i], odd[j], odd[i], odd[j], odd[i]];"
    "    try { qz[name].apply(qz, args); } catch (e) { threw[name] = 1; }"
    "  }"
    "}"
    "Object.keys(threw).sort().join(',')";
// The natives that write into an array argument, whose engine raises its
// own error when that argument is no object; no other may throw.
inline const char *const odd_arguments_throwers =
    "get_camera_location,get_front_contact_position,get_front_contact_slip,get_front_contact_velocity,"
    "get_position_,get_rear_contact_position,get_rear_contact_slip,get_rear_contact_velocity,get_velocity_";

// Writes the source as the user folder's "track/frills.js" and loads it
// through its "@" name as the track loader does.
inline int load_track_script(const std::string &user_folder, const std::string &source) {
  fixture::write_file(user_folder + "track/frills.js", source);
  return script_load("@track/frills.js");
}

// A temporary user folder with a track script in it, loaded through the
// "@" name as the track loader does.
class ScriptLoad : public ::testing::Test {
 protected:
  fixture::tree dir;
  void SetUp() override {
    setenv("VELK_LOGFILE", (dir.root + "/log.txt").c_str(), 1);
    velk_log_restart();  // this test's own log, whatever ran before
    console_clear();
    game_state.current_tic = 0;
    game_state.playback_delay = 0;
    game_state.gate_drop_tic = 1792;
  }
  void TearDown() override {
    script_unload();
    files_shutdown();
    velk_log_close();
  }
  int load(const std::string &source) { return load_track_script(dir.user, source); }
  double number(const char *expression) { return script_number(expression); }
  std::string text(const char *expression) { return script_text(expression); }
};

}  // namespace script_fixture
using script_fixture::ScriptLoad;
using script_fixture::number_case;
using script_fixture::text_case;
using script_fixture::last_console_line;
using script_fixture::load_track_script;
using script_fixture::script_number;
using script_fixture::script_text;
