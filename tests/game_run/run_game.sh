#!/usr/bin/env bash
# Runs the built game under the test's display. Without its game data it
# must refuse to start, say why on standard error and end with status 1;
# with the data folder the build made it must start, write its log, and
# leave in order with status 0 on SIGTERM.
set -u
exe=$1
home=$(mktemp -d)
bare=$(mktemp -d)
trap 'rm -rf "$home" "$bare"' EXIT
export XDG_DATA_HOME="$home"
unset QZ_HOME VELK_LOGFILE VELK_LOGFILE_FLAGS
fail() { echo "FAIL: $*"; [ -f "$log" ] && cat "$log"; exit 1; }
log="$home/Torvale/lastlog.txt"
. "$(dirname "$0")/run_lib.sh"

# A copy of the game in a folder without "zzzz.dpk", and a user folder of
# its own, so neither search folder holds the archive.
cp "$exe" "$bare/torvale"
mkdir "$bare/home"
err=$(XDG_DATA_HOME="$bare/home" timeout 60 "$bare/torvale" 2>&1 >/dev/null)
status=$?
[ $status -eq 1 ] || fail "without game data: exit status $status, expected 1"
grep -qF "Can't find game data" <<<"$err" || fail "without game data, standard error lacks the message: $err"
grep -qF "Torvale version" "$bare/home/Torvale/lastlog.txt" && fail "without game data the game went on"

# A window that cannot be made: status 1, and standard error names the
# cause (SDL's reason), never "Unknown".
for how in "SDL_VIDEODRIVER=torvale-nonesuch|Can't start video: " \
           "VELK_OPTIONS=[glmajor:99999999999][glminor:-99999999999]|Couldn't create OpenGL context with attributes: "; do
  setting=${how%%|*}
  want=${how#*|}
  err=$(env "$setting" timeout 60 "$exe" 2>&1 >/dev/null)
  status=$?
  [ $status -eq 1 ] || fail "with $setting: exit status $status, expected 1"
  grep -qF "Can't create the game window: $want" <<<"$err" || fail "with $setting, standard error lacks the cause: $err"
  grep -qF "Unknown" <<<"$err" && fail "with $setting, standard error says Unknown: $err"
  grep -qE "Can't create the game window: .*: [^ ]" <<<"$err" || fail "with $setting, no reason after the step: $err"
done

# Wait until the window is up and frames are being drawn.
run_until_then_term "Creating OpenGL context" "$exe"
expect_log_lines "Logfile \"$log\" opened" "VELK 0.31" "Torvale version " "Creating window" \
                 "Creating OpenGL context" "File index complete" "Freeing file list" "Deleting models" \
                 "Deleting OpenGL context" "Destroying window" "Window shutdown complete"
echo "torvale refused to start without its data or a window (naming why), started with it, logged and left in order"
