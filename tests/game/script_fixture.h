// A temporary user folder with a track script in it, loaded through its
// "@" name as the track loader does, and readers of what the script's
// globals hold; the newest console line.
#pragma once

#include "core/console.h"
#include "core/core_fixture.h"
#include "core/startup.h"
#include "game/game_state.h"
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

// A temporary user folder with a track script in it, loaded through the
// "@" name as the track loader does.
class ScriptLoad : public ::testing::Test {
 protected:
  fixture::tree dir;
  void SetUp() override {
    setenv("VELK_LOGFILE", (dir.root + "/log.txt").c_str(), 1);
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
  int load(const std::string &source) {
    fixture::write_file(dir.user + "track/frills.js", source);
    return script_load("@track/frills.js");
  }
  // A number the current script's global expression evaluates to.
  double number(const char *expression) {
    duk_context *ctx = script_current()->ctx;
    script_current()->guard.interrupts_left = SCRIPT_BUDGET_CALL;
    EXPECT_EQ(duk_peval_string(ctx, expression), 0) << duk_safe_to_string(ctx, -1);
    double v = duk_get_number_default(ctx, -1, -12345);
    duk_pop(ctx);
    return v;
  }
  std::string text(const char *expression) {
    duk_context *ctx = script_current()->ctx;
    script_current()->guard.interrupts_left = SCRIPT_BUDGET_CALL;
    EXPECT_EQ(duk_peval_string(ctx, expression), 0);
    std::string v = duk_safe_to_string(ctx, -1);
    duk_pop(ctx);
    return v;
  }
};

}  // namespace script_fixture
using script_fixture::ScriptLoad;
using script_fixture::last_console_line;
