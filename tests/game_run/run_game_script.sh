#!/usr/bin/env bash
# Track scripts that would freeze the game: a tic handler that spends its
# time in one long built-in after another is stopped by the clock three
# times and then dropped ("Track script stopped: too slow"), after which
# the race runs as fast as one without a script; SIGTERM while the track's
# top-level code runs a backtracking regular expression ends the game at
# once, in order, with status 0.
set -u
exe=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home"
unset QZ_HOME VELK_LOGFILE VELK_LOGFILE_FLAGS
log="$home/Torvale/lastlog.txt"
fail() { echo "FAIL: $*"; [ -f "$log" ] && grep -v GL_EXTENSIONS "$log"; exit 1; }
. "$(dirname "$0")/run_lib.sh"
mkdir -p "$home/Torvale/rabbithill"
script="$home/Torvale/rabbithill/nofrills.js"
config() { printf 'video_mode=Windowed\nxres=320\nyres=240\n' >"$home/Torvale/config"; }

# Waits for the line in the log (at most 20 s); fails without it.
wait_for_log() {
  for _ in $(seq 200); do
    grep -qF "$1" "$log" 2>/dev/null && return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  fail "the log never showed: $1"
}

# Races 3 s at 32 frames a second after the load; prints the frame count.
race_frames() {
  config
  rm -f "$log"
  "$exe" --track rabbithill --nosound --lock-fps 32 --record-video >"$home/video.ppm" &
  pid=$!
  wait_for_log "Max loading delay was"
  sleep 3
  kill -TERM $pid
  wait $pid
  local status=$?
  [ $status -eq 0 ] || fail "exit status $status after SIGTERM"
  echo $(($(stat -c %s "$home/video.ppm") / (15 + 320 * 240 * 3)))
}

# The baseline: the same race without a script of the user's.
rm -f "$script"
baseline=$(race_frames) || fail "baseline: $baseline"
for body in "for (;;) new Array(100000).join('y');" \
            "/^(a|a)*\$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!');" \
            "var a = []; for (var i = 0; i < 2000000; i++) a.push(i % 1009); a.sort();" \
            "'a'.repeat(1 << 24).replace(/a/g, 'b');"; do
  printf 'qz.tic_handler = function () { %s };\n' "$body" >"$script"
  frames=$(race_frames) || fail "$body: $frames"
  expect_log_order "Loading track script" "Max loading delay was" "javascript error: RangeError: execution timeout" \
                   "javascript error: RangeError: execution timeout" "javascript error: RangeError: execution timeout" \
                   "Track script stopped: too slow" "Writing config files"
  errors=$(grep -c "javascript error" "$log")
  [ "$errors" -eq 3 ] || fail "$body: $errors script errors logged, expected 3"
  # Frozen or at a tenth of real time (a timeout every tic) this would be a
  # handful; a busy host moves both counts, hence the wide margin.
  [ $((frames * 4)) -ge "$baseline" ] || fail "$body: $frames frames against $baseline without the script"
done

# SIGTERM in the middle of the track's own code.
printf 'for (;;) /^(a|a)*$/.test("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!");\n' >"$script"
config
rm -f "$log"
"$exe" --track rabbithill --nosound &
pid=$!
wait_for_log "Loading track script"
sleep 0.3
kill -TERM $pid
start=$(date +%s%N)
wait $pid
status=$?
took=$((($(date +%s%N) - start) / 1000000))
[ $status -eq 0 ] || fail "SIGTERM during the script: exit status $status"
# The quit, not the load's own 2 s limit, stopped the script: a stop by the
# clock would be logged as a timeout. The bound only catches a hang, since
# a busy host may take a while to wind the game down.
! grep -q "execution timeout" "$log" || fail "SIGTERM during the script: the script ran on to its time limit"
[ $took -lt 20000 ] || fail "SIGTERM during the script: the game took $took ms to end"
expect_log_order "Loading track script" "Closing audio" "Writing config files" "Deleting models" \
                 "Window shutdown complete"
grep -qF "javascript error" "$log" && fail "a quit was reported as a script error"
echo "slow track scripts were stopped, dropped and quit in order ($frames frames, $baseline without a script)"
