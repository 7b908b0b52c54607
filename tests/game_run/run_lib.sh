# Shared by the whole-program test scripts (sourced, not run). The caller
# sets $log (the game's log file) and may define its own fail().

# Unless the caller has its own: says what failed with the end of the log,
# and ends the script.
if ! declare -F fail >/dev/null; then
  fail() {
    echo "FAIL: $*"
    [ -f "$log" ] && grep -v GL_EXTENSIONS "$log" | tail -n 40
    exit 1
  }
fi

# Starts the game ("$@" is the command), waits until its log shows the
# given line, lets it run a moment, sends SIGTERM and expects status 0.
run_until_then_term() {
  local wait_for=$1
  shift
  "$@" &
  local pid=$!
  for _ in $(seq 100); do
    grep -qF "$wait_for" "$log" 2>/dev/null && break
    sleep 0.1
  done
  sleep 0.4
  kill -TERM $pid 2>/dev/null
  wait $pid
  local status=$?
  [ $status -eq 0 ] || fail "exit status $status after SIGTERM"
}

# Fails unless the log holds every line given.
expect_log_lines() {
  local line
  for line in "$@"; do
    grep -qF "$line" "$log" || fail "log lacks: $line"
  done
}

# Makes a track folder the track scan lists: $1 is the data or user folder,
# $2 the track folder, $3 (optional) the first line of its "desc". Only the
# names count to the scan, so the terrain file holds no heights.
make_track() {
  mkdir -p "$1/$2"
  : >"$1/$2/terrain.hf"
  [ $# -ge 3 ] && printf '%s\n' "$3" >"$1/$2/desc"
  return 0
}

# Fails unless the log holds the lines given in this order (each found
# after the one before it).
expect_log_order() {
  local line from=1 at
  for line in "$@"; do
    at=$(tail -n +"$from" "$log" | grep -nF -m1 -- "$line" | cut -d: -f1)
    [ -n "$at" ] || fail "log lacks, after line $from: $line"
    from=$((from + at))
  done
}

# Starts the test race server's automatic race on the default track for
# the game's stock shapes: $1 the server, $2 record_frames, $3 a scratch
# folder. Sets server_pid and port (the caller stops the server).
start_race_server() {
  local out digest
  out=$(VELK_LOGFILE="$3/record.log" "$2" --riders 1 --seconds 1 "$3/frames") || fail "record_frames failed"
  digest=$(sed -n 's/^digest \([0-9a-f]\{40\}\)$/\1/p' <<<"$out")
  [ -n "$digest" ] || fail "no digest: $out"
  mkfifo "$3/in"
  "$1" --auto --track rabbithill --digest "$digest" --log "$3/server.log" <"$3/in" >"$3/out" 2>"$3/err" &
  server_pid=$!
  exec 3>"$3/in"
  for _ in $(seq 50); do
    grep -q "^port [0-9]*$" "$3/out" && break
    sleep 0.1
  done
  port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$3/out")
  [ -n "$port" ] || fail "race_server printed no port: $(cat "$3/err")"
}

# Waits up to $2 seconds (default 10) for the log to show the line $1;
# status 1 when it does not.
wait_for_log() {
  local tenths=$(( ${2:-10} * 10 ))
  for _ in $(seq "$tenths"); do
    grep -qF -- "$1" "$log" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Finds the game's window (sets window) and gives it the X input focus. No
# window manager runs on these servers: the keys reach the window only
# once it holds the focus, which it may not take at the first request.
take_game_window_focus() {
  window=$(timeout 30 xdotool search --sync --name '^Torvale$' | head -n 1)
  [ -n "$window" ] || fail "no Torvale window"
  for _ in $(seq 50); do
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && return 0
    sleep 0.1
  done
  fail "the window never took the input focus"
}

# Waits for the game's window, gives it the keyboard with the pointer off
# it (a hovered menu item would take the selection) and lets the first
# frame's fonts and pictures load.
focus_game_window() {
  take_game_window_focus
  xdotool mousemove 1000 740
  wait_for_log "GL_VERSION"
  sleep 2
}

# Starts the track editor on the default track: $1, $2 the pointer's pixel
# in the window (over the view, right of the panel), $3 the game, the rest
# more options. Once the track has loaded (generous time for a busy host)
# the window has the keyboard and the pointer rests there. Sets pid.
start_editor() {
  local x=$1 y=$2 game=$3
  shift 3
  "$game" --editor --track rabbithill --nosound "$@" &
  pid=$!
  wait_for_log "Max loading delay was" 120 || fail "the track did not load"
  take_game_window_focus
  xdotool mousemove --window "$window" "$x" "$y"
  sleep 1
}

# Key presses one second apart, the editor's pace: each lands in a frame
# of its own even on a busy host.
slow_keys() {
  local k
  for k in "$@"; do
    xdotool key "$k"
    sleep 1
  done
}

# The key $1 pressed $2 times, at the pace of keys.
repeat() {
  local i
  for i in $(seq "$2"); do keys "$1"; done
}

# From the main menu's first item: Quit, and the quit screen's answer. The
# game ($pid) must end within 30 s with status 0.
quit_from_main_menu() {
  local status
  repeat Down 8 # to Quit
  keys Return space
  for _ in $(seq 300); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  kill -0 $pid 2>/dev/null && fail "the quit screen did not end the game"
  wait $pid
  status=$?
  pid=
  [ $status -eq 0 ] || fail "exit status $status"
}

# Synthesized key presses, 0.3 s apart: a press in the frame that changed
# the menu screen is dropped.
keys() {
  local k
  for k in "$@"; do
    xdotool key "$k"
    sleep 0.3
  done
}

# For a script that drives the game with synthesized keys ("$@" are the
# script's arguments): runs the script again on an X server of its own
# unless it is on one, then gives it a fresh user folder $home ($log the
# game's log) that goes at exit, with the game ($pid) if it still runs.
on_own_display() {
  if [ -z "${TORVALE_OWN_DISPLAY:-}" ]; then
    TORVALE_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
  fi
  home=$(mktemp -d)
  pid=
  trap 'own_display_cleanup' EXIT
  export XDG_DATA_HOME="$home"
  unset QZ_HOME VELK_LOGFILE VELK_LOGFILE_FLAGS
  log="$home/Torvale/lastlog.txt"
}
own_display_cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  [ -n "${server_pid:-}" ] && kill -TERM "$server_pid" 2>/dev/null
  rm -rf "$home"
}

# A "@config" in the user folder of $home that opens the game windowed at
# $1 x $2 pixels.
windowed_config() {
  mkdir -p "$home/Torvale"
  printf 'video_mode=Windowed\nxres=%d\nyres=%d\n' "$1" "$2" >"$home/Torvale/config"
}

# The rider numbers of a results file's rows, in order (the lines between
# the column header and the first blank line).
finishing_order() {
  tr -d '\r' <"$1" | awk 'NR > 2 && /^$/ { exit } NR > 2 { print $1 }'
}

# Records the one-lap race of four computer riders with record_race ($1)
# in the user folder of $2 (demo "Torvale/demos/default.qzdemo", results
# "Torvale/results.txt", log "record.log") and sets expected to its
# finishing order.
record_four_rider_race() {
  XDG_DATA_HOME="$2" VELK_LOGFILE="$2/record.log" "$1" || fail "the recording failed: $(tail -n 5 "$2/record.log")"
  [ -s "$2/Torvale/demos/default.qzdemo" ] || fail "no demo recorded"
  expected=$(finishing_order "$2/Torvale/results.txt")
  [ "$(wc -l <<<"$expected")" -eq 4 ] || fail "the recorded race has no four finishers: $expected"
}

# Plays the demo $2 with the game $1 under "--warp" until "results.txt"
# first appears in the user folder of $XDG_DATA_HOME (under "--warp" a
# finished race restarts and a later finish would rewrite it), copies it
# to $3 and ends the game by SIGTERM. Fails unless the game then exits 0
# and the results hold the finishing order $expected.
replay_to_finish() {
  local results="$XDG_DATA_HOME/Torvale/results.txt" game_pid status got
  rm -f "$results" "$3"
  "$1" --warp --nosound --width 320 --height 240 "$2" &
  game_pid=$!
  for _ in $(seq 3000); do
    [ -s "$results" ] && break
    kill -0 $game_pid 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$results" ] && cp "$results" "$3"
  kill -TERM $game_pid 2>/dev/null
  wait $game_pid
  status=$?
  [ -f "$3" ] || fail "the replay wrote no results.txt"
  [ $status -eq 0 ] || fail "the replay's exit status $status after SIGTERM"
  got=$(finishing_order "$3")
  [ "$got" = "$expected" ] || fail "finishing order '$(echo $got)', the recording had '$(echo $expected)'"
}

# Fails unless the log shows the game's shutdown steps in order.
expect_shutdown_lines() {
  expect_log_order "Torvale version " "Deallocating bikes" "Freeing memory (1)" "Closing input devices" \
                   "Closing audio" "Writing config files" "Deleting models"
}
