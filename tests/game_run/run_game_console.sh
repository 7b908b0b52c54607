#!/usr/bin/env bash
# The console as a new player types into it, with synthesized X key events
# on an X server of its own, over the start-up race on the default track:
# Escape closes the main menu, t opens the console, "/fov 200" and
# "/mapscale 100" are taken as commands, "/togglefps" answers, a setup is
# written and read back, the track info file is saved, a chat line is
# answered offline, and the settings file written at SIGTERM keeps the
# field of view and the map scale.
set -u
exe=$1
. "$(dirname "$0")/run_lib.sh"
on_own_display "$@"
config="$home/Torvale/config"
fail() {
  echo "FAIL: $*"
  [ -f "$log" ] && tail -n 40 "$log"
  exit 1
}
mkdir -p "$home/Torvale"
printf 'video_mode=Windowed\nxres=640\nyres=480\n' >"$config"

"$exe" --nosound --track rabbithill &
pid=$!
take_game_window_focus
# The track loads before the frame loop takes any key.
wait_for_log "Max loading delay was" 30 || fail "the track did not load"
sleep 1

# Waits up to 10 s for a line in the log.
wait_log() {
  for _ in $(seq 100); do
    grep -qF "$1" "$log" 2>/dev/null && return 0
    kill -0 $pid 2>/dev/null || fail "the game ended while waiting for: $1"
    sleep 0.1
  done
  fail "log lacks: $1"
}

xdotool key Escape  # closes the main menu
sleep 0.3
xdotool key t       # Chat opens the console
sleep 0.3
# Types a line that may be sent twice and sends it until the log shows its
# answer: a busy X server now and then loses a typed key.
send_until() {
  for _ in 1 2 3; do
    xdotool type --delay 60 "$1"
    xdotool key Return
    for _ in $(seq 50); do
      grep -qF "$2" "$log" 2>/dev/null && return 0
      kill -0 $pid 2>/dev/null || fail "the game ended while waiting for: $2"
      sleep 0.1
    done
  done
  fail "log lacks: $2"
}
send_until "/fov 200" "fov set"
send_until "/mapscale 100" "Map scale set to 8.000000"
# Each further line in turn: typed, sent, and its answer awaited.
line() {
  xdotool type --delay 60 "$1"
  xdotool key Return
  wait_log "$2"
}
line "/togglefps" "FPS display ON"
line "/writesetup mine" "Setup written"
line "/readsetup mine" "Setup updated"
line "/savetrackinfo" "Track info saved to rabbithill.trackinfo"
line "hello everyone" "Not connected to server"
setup="$home/Torvale/setups/mine"
[ "$(wc -l <"$setup")" -eq 58 ] || fail "the setup file holds $(wc -l <"$setup") lines"
head -n 1 "$setup" | grep -qx "bike=yz250f(2017)" || fail "setup starts: $(head -n 1 "$setup")"
info="$home/Torvale/rabbithill.trackinfo"
grep -qx "dir=rabbithill" "$info" || fail "track info lacks dir=rabbithill"
grep -qxE "hash=[0-9a-f]{40}" "$info" || fail "track info lacks a hash: $(grep hash "$info")"

kill -TERM $pid
wait $pid
status=$?
pid=
[ $status -eq 0 ] || fail "exit status $status after SIGTERM"
grep -qx "fov=170.000000" "$config" || fail "config lacks fov=170.000000: $(grep '^fov' "$config")"
grep -qx "map_scale=8.000000" "$config" || fail "config lacks map_scale=8.000000: $(grep '^map_scale' "$config")"
echo "console: the typed commands kept fov=170 and map_scale=8, wrote the setup and the track info"
