#!/usr/bin/env bash
# The settings file through a whole run: a seeded "config" with values out
# of range, wrong names, a key with a blank, bindings in their short and
# axis forms and a history entry too long to keep comes back, after a quit
# by SIGTERM, with each value as the game took it. Runs on its own X server.
set -u
exe=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home"
unset QZ_HOME VELK_LOGFILE VELK_LOGFILE_FLAGS
log="$home/Torvale/lastlog.txt"
config="$home/Torvale/config"
fail() { echo "FAIL: $*"; [ -f "$config" ] && cat "$config"; exit 1; }
. "$(dirname "$0")/run_lib.sh"
mkdir -p "$home/Torvale"
long=$(printf 'h%.0s' $(seq 127))
{
  printf 'video_mode=Windowed\nxres=320\nyres=240\n'
  printf 'fov=200\nrender_texture=hardware/direct\nfov = 90\n'
  printf 'throttle_key=x\nfront_brake_key=(0.1,0.9)\n'
  printf 'server_name_hist00=%s\n' "$long"
  printf 'not a setting=1\n'
  # The rider as a player would set it up: kept, and the red gear (a
  # texture of the default data) chosen once the lists exist.
  printf 'name=Test Rider\nnumber=7\nbike=cr125\nrider_texture=red\nhead_texture=nothing like it\n'
  printf 'roost_density=0\nrear_brake_key=(k)q\n'
} >"$config"

rm -f "$log"
# The game runs under a server of its own; its pid comes back through a
# file so the signal reaches the game itself, not the wrapper.
pidfile="$home/game.pid"
inner='"$0" --nosound & echo $! >"$1"; wait $!'
if command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 640x480x24" bash -c "$inner" "$exe" "$pidfile" &
else
  bash -c "$inner" "$exe" "$pidfile" &
fi
wrapper=$!
for _ in $(seq 300); do
  grep -qF "File index complete" "$log" 2>/dev/null && [ -s "$pidfile" ] && break
  sleep 0.1
done
sleep 1
[ -s "$pidfile" ] || fail "the game did not start"
kill -TERM "$(cat "$pidfile")" 2>/dev/null
wait $wrapper
status=$?
[ $status -eq 0 ] || fail "exit status $status"

for line in "fov=170.000000" "render_texture=Software" "throttle_key=(k)x" \
            "front_brake_key=(0.100000,0.900000)" "server_name_hist00=" "xres=320" \
            "name=Test Rider" "number=7" "bike=cr125" "rider_texture=red" "head_texture=default" \
            "roost_density=0.000000" "rear_brake_key=(k)q"; do
  grep -qxF -- "$line" "$config" || fail "config lacks the line $line"
done
grep -qF "not a setting" "$config" && fail "an unknown line was kept"
grep -qF "fov = " "$config" && fail "the key with a blank was kept"
echo "the settings file came back as the game took it"
