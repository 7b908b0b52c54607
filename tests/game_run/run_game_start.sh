#!/usr/bin/env bash
# Start-up's refusals, each with its one line on standard error and exit
# status 1: a bad command line (before any window, "@config" untouched), a
# "--track" that names no installed track (the window and log closed in
# order), an OpenGL older than 3.1; a demo that cannot be played, with its
# reason; no sound device, said once in the log and not on the terminal. (Data
# without any track cannot be made here: the default archive holds one and
# its digest pins it; the track step's test covers that message.) Then a run that ignores SIGPIPE and leaves in order on
# SIGTERM, writing "@config".
set -u
exe=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home"
unset QZ_HOME VELK_LOGFILE VELK_LOGFILE_FLAGS
log="$home/Torvale/lastlog.txt"
fail() { echo "FAIL: $*"; [ -f "$log" ] && cat "$log"; exit 1; }
. "$(dirname "$0")/run_lib.sh"
make_track "$home/Torvale" hill "Hill"
printf 'fov=90.000000\nxres=800\nyres=600\nvideo_mode=Windowed\n' >"$home/Torvale/config"
cp "$home/Torvale/config" "$home/config.before"

# Runs the game with the arguments; sets $status and $err (standard error).
run() {
  err=$(timeout 60 "$exe" "$@" 2>&1 >/dev/null)
  status=$?
}

# A bad command line: exactly its message, no window, the config as it was.
while IFS='|' read -r args expected; do
  rm -f "$log"
  # shellcheck disable=SC2086
  run --nosound $args
  [ $status -eq 1 ] || fail "$args: exit status $status, expected 1"
  [ "$err" = "$expected" ] || fail "$args: standard error '$err', expected '$expected'"
  grep -qF "Creating window" "$log" && fail "$args: a window was made"
  cmp -s "$home/Torvale/config" "$home/config.before" || fail "$args: the config was written"
done <<'CASES'
--frob|bad option '--frob'
--width=800 -q|bad option '-q'
--erode=x|Bad arg for --erode
--lod-scale|Bad arg for --lod-scale
--chase-center 1,2|Bad arg for --chase-center
a.qzdemo b.qzdemo|Too many files!
--glversion 3.3xyz|unknown OpenGL dialect for --glversion (must be 'compatibility', 'core' or 'es')
--glversion 3|bad arg for --glversion
CASES

# A track the player names must be installed.
run --nosound --track nowhere
[ $status -eq 1 ] || fail "unknown track: exit status $status, expected 1"
grep -qxF "Track 'nowhere' not found" <<<"$err" || fail "unknown track: standard error: $err"
grep -qF "Deallocating bikes" "$log" && fail "unknown track: the game went on"
expect_log_order "File index complete" "Track 'nowhere' not found" "Closing audio" "Writing config files" \
                 "Deleting models" "Window shutdown complete"

# A demo the game cannot play says why, on standard error and in the log,
# and the game goes on to its title.
while IFS=';' read -r bytes why; do
  printf "$bytes" >"$home/bad.qzdemo"
  rm -f "$log"
  run_until_then_term "Can't play demo" "$exe" --nosound --width 320 --height 240 "$home/bad.qzdemo" \
    2>"$home/err.txt"
  expected="Can't play demo '$home/bad.qzdemo': $why"
  grep -qxF "$expected" "$home/err.txt" || fail "demo '$bytes': standard error: $(cat "$home/err.txt")"
  grep -qF "$expected" "$log" || fail "demo '$bytes': not in the log"
done <<'CASES'
;it has no header line
QZ06 1 0 1;it has no header line
QZ06 161 0 1 1700\nhill\n;its rider count is not 0 to 160
QZ06 -1 0 1 1700\nhill\n;its rider count is not 0 to 160
QZ06 1 0 1 1700\nhill\ncr125||||\n;its header ends inside a rider
CASES
cp "$home/config.before" "$home/Torvale/config"  # those runs saved their window size

# OpenGL 3.0 is too old: said on standard error and in the log, and the
# shutdown still writes the config.
rm -f "$log"
err=$(MESA_GL_VERSION_OVERRIDE=3.0 timeout 60 "$exe" --nosound --glversion 3.0 2>&1 >/dev/null)
status=$?
[ $status -eq 1 ] || fail "OpenGL 3.0: exit status $status, expected 1"
grep -qxF "OpenGL version too old" <<<"$err" || fail "OpenGL 3.0: standard error: $err"
expect_log_order "GL_VERSION: 3.0" "OpenGL version too old" "Closing audio" "Writing config files" \
                 "Deleting models" "Window shutdown complete"
grep -qF "File index complete" "$log" && fail "OpenGL 3.0: start-up went on"

# No sound device: the game goes on silent; the sound library's complaints
# stay off the terminal and the log says why in one line.
rm -f "$log"
run_until_then_term "Can't open waveOut" env SDL_AUDIODRIVER=alsa AUDIODEV=torvale_no_such_device \
  "$exe" --width 320 --height 240 2>"$home/err.txt"
grep -qF "ALSA lib" "$home/err.txt" && fail "no sound device: the terminal got: $(head -3 "$home/err.txt")"
[ "$(grep -c "Can't open waveOut" "$log")" -eq 1 ] || fail "no sound device: the log lacks its one line"
cp "$home/config.before" "$home/Torvale/config"

# A reader that closes the video pipe must not end the game: SIGPIPE is
# ignored, SIGTERM leaves in order with status 0.
rm -f "$log"
"$exe" --nosound --track hill --width 640 &
pid=$!
for _ in $(seq 100); do
  grep -qF "File index complete" "$log" 2>/dev/null && break
  sleep 0.1
done
sleep 0.3
kill -PIPE $pid 2>/dev/null
sleep 0.3
kill -TERM $pid 2>/dev/null
wait $pid
status=$?
[ $status -eq 0 ] || fail "SIGPIPE then SIGTERM: exit status $status, expected 0"
expect_log_order "Torvale version " "GL_VENDOR: " "GL_RENDERER: " "GL_VERSION: " "GL_EXTENSIONS: " \
                 "File index complete" "Deallocating bikes" "Finished deallocating bikes" "Freeing memory (1)" \
                 "Closing input devices" "Closing audio" "Writing config files" "Freeing memory (2)" \
                 "Freeing memory (3)" "Freeing file list" "Freeing memory (4)" "Deleting textures" "Deleting models"
grep -qxF "fov=90.000000" "$home/Torvale/config" || fail "the config lost its field of view"
grep -qxF "track=hill" "$home/Torvale/config" || fail "the config does not name the chosen track"
# The window was made from the config's size with the command line's width
# winning, and its drawable size was kept.
grep -qxF "xres=640" "$home/Torvale/config" || fail "the command line's width did not win over the config"
grep -qxF "yres=600" "$home/Torvale/config" || fail "the config's height was lost"
grep -qxF "video_mode=Windowed" "$home/Torvale/config" || fail "the config lost its video mode"
echo "torvale refused bad starts with their messages and ran through SIGPIPE to an orderly end"
