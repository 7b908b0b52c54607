#!/usr/bin/env bash
# The game as a new player works it, with synthesized X key events on an X
# server of its own: the main menu opens over the title, New Race with 8
# laps and Start seat the player on Gate 20, the Throttle key rides the
# seated rider away once the gate has dropped, and the quit screen ends the
# game in order with the laps kept in "@config". With THROTTLE_KEY set the
# seeded "@config" binds Throttle to that key instead of the default x, and
# that key rides.
set -u
exe=$1
. "$(dirname "$0")/run_lib.sh"
on_own_display "$@"
out="$home/eye.txt"
fail() {
  echo "FAIL: $*"
  [ -f "$log" ] && tail -n 40 "$log"
  [ -f "$out" ] && tail -n 3 "$out"
  exit 1
}
windowed_config 640 480
throttle=${THROTTLE_KEY:-x}
[ "$throttle" != x ] && printf 'throttle_key=(k)%s\n' "$throttle" >>"$home/Torvale/config"

"$exe" --nosound --print-orientation >"$out" &
pid=$!
focus_game_window

keys Return      # New Race
repeat Down 6    # to Laps
repeat Right 3   # 5 -> 8 laps
repeat Up 5      # to Start
keys Return

# The race time of the newest eye line, 0 before there is one.
race_time() { tail -n 2 "$out" | grep -o 't=[0-9.]*' | head -n 1 | cut -d= -f2; }
passed() { awk -v t="$(race_time)" -v at="$1" 'BEGIN { exit !(t != "" && t + 0 > at + 0) }'; }
# The eye position (x, z) of the last line at or before race time $1.
eye_at() {
  awk -v at="$1" '{
      for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
      if (v["t"] + 0 <= at + 0) { x = v["p0"]; z = v["p2"] }
    } END { print x, z }' "$out"
}
for _ in $(seq 900); do
  passed 15.5 && break
  kill -0 $pid 2>/dev/null || fail "the game ended before the gate dropped"
  sleep 0.1
done
passed 15.5 || fail "the race never passed 15.5 s ($(race_time))"

distance() {
  awk -v a="$(eye_at "$1")" -v b="$(eye_at "$2")" \
    'BEGIN { split(a, p); split(b, q); print sqrt((p[1]-q[1])^2 + (p[2]-q[2])^2) }'
}
# The throttle goes on after a second in which the rider stood still (the
# bike may still be settling as the gate goes down).
for _ in $(seq 15); do
  start=$(race_time)
  sleep 1
  pressed=$(race_time)
  still=$(distance "$start" "$pressed")
  awk -v d="$still" 'BEGIN { exit !(d < 1) }' && break
done
# Held for 4 s of race time: a busy host runs the race behind the wall clock.
xdotool keydown "$throttle"
sleep 1
for _ in $(seq 290); do
  awk -v a="$(race_time)" -v b="$pressed" 'BEGIN { exit !(a - b >= 4) }' && break
  sleep 0.1
done
xdotool keyup "$throttle"
released=$(race_time)
moved=$(distance "$pressed" "$released")
awk -v d="$still" 'BEGIN { exit !(d < 1) }' || fail "the rider moved $still ft before the throttle"
# The player's setup brings the riding assists: the rider rides off.
awk -v d="$moved" 'BEGIN { exit !(d >= 20) }' || fail "the rider moved only $moved ft on the throttle"

keys Escape      # the main menu over the race
quit_from_main_menu
grep -qx "laps=8.000000" "$home/Torvale/config" || fail "config lacks laps=8.000000"
grep -qx "track=rabbithill" "$home/Torvale/config" || fail "config lacks track=rabbithill"
grep -qx "throttle_key=(k)$throttle" "$home/Torvale/config" || fail "config lacks throttle_key=(k)$throttle"
echo "menus: New Race with 8 laps rode $moved ft on the throttle and Quit saved the config"
