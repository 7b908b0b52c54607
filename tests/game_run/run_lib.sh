# Shared by the whole-program test scripts (sourced, not run). The caller
# sets $log (the game's log file) and defines fail().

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

# Waits for the game's window, gives it the keyboard with the pointer off
# it (a hovered menu item would take the selection) and lets the first
# frame's fonts and pictures load.
focus_game_window() {
  local window
  window=$(timeout 30 xdotool search --sync --name '^Torvale$' | head -n 1)
  [ -n "$window" ] || fail "no Torvale window"
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool mousemove 1000 740
  for _ in $(seq 100); do
    grep -qF "GL_VERSION" "$log" 2>/dev/null && break
    sleep 0.1
  done
  sleep 2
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

# For a script that drives the game with synthesized keys ("$1" is the
# game): runs the script again on an X server of its own unless it is on
# one, then gives it a fresh user folder $home ($log the game's log) that
# goes at exit, with the game ($pid) if it still runs.
on_own_display() {
  if [ "${2:-}" != "--on-display" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$1" --on-display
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
  rm -rf "$home"
}
