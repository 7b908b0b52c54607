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
