#!/usr/bin/env bash
# A track shaped in the editor and then raced on, end to end, in one
# scratch user folder on an X server of the test's own:
# 1. "--editor" on the default track, windowed 640 x 480 from the test's
#    "@config", driven with xdotool one key a second: Escape, TAB into the
#    editor view, three "right" pans, a Raise drag held a second, "s".
# 2. The save leaves every track file in the user folder and no temporary
#    one; SIGTERM ends the game with status 0.
# 3. compare_terrain reads the stock and the edited terrain as the game
#    does: the brush's inner disc stands 8 feet higher, the rest as it was.
# 4. record_race races four computer riders one lap of the edited track.
# 5. The game plays a copy of that demo with "--warp" to its finish:
#    "results.txt" has the recording's finishing order, and SIGTERM ends it
#    in order with status 0.
set -u
exe=$1
recorder=$2
comparer=$3
. "$(dirname "$0")/run_lib.sh"
on_own_display "$@"
saved="$home/Torvale/rabbithill"
started=$SECONDS

# ---- 1. the edit
windowed_config 640 480
start_editor 370 240 "$exe"
slow_keys Escape Tab Right Right Right
xdotool mousedown 1
sleep 1
xdotool mouseup 1
sleep 1
slow_keys s

# ---- 2. the saved files
files="terrain.hf terrain.png shading.ppm shadingx2.ppm tilemap decals billboards statues timing_gates edinfo"
all_saved() {
  local f
  for f in $files; do
    [ -f "$saved/$f" ] || return 1
  done
}
for _ in $(seq 600); do
  all_saved && break
  sleep 0.1
done
all_saved || fail "60 s after \"s\" the user folder's rabbithill/ holds only: $(ls "$saved" 2>/dev/null | tr '\n' ' ')"
leftover=$(find "$home/Torvale" -name '*.tmp*')
[ -z "$leftover" ] || fail "temporary files left by the save: $leftover"
kill -TERM $pid
wait $pid
status=$?
pid=
[ $status -eq 0 ] || fail "the editor's exit status $status after SIGTERM"

# ---- 3. the heights
# The terrain is 1024 ft a side; at the default "Zoom" 1 the view is
# 512 ft high over 480 pixels and starts centred at (512, 512). Each
# "right" pans a quarter of that, so the view centre is at x 896 and the
# pointer, 50 pixels right of the window's middle, is over
# (896 + 50 * 512 / 480, 512) = (949.3, 512), east of the hairpins and
# well off the course. The default "Radius" 64 pixels makes R 68.27 ft and
# "Focus" 0.5 the inner radius F 34.13 ft, where a Raise at "Strength" 3
# lifts the ground 2^3 = 8 ft; from R on the ground is untouched.
mkdir -p "$home/stock"
VELK_LOGFILE="$home/compare.log" "$comparer" "$home/stock" "$home" \
  949.3333 512 34 68.27 8 512 512 || fail "the edited heights are not the stroke's"

# ---- 4. the race on the edited track
# record_race reads the track through the same user folder, so the edited
# terrain is the one raced on; it ends with status 0 once everyone is in.
record_four_rider_race "$recorder" "$home"
# The race's own results move aside, so the playback's are its own.
mv "$home/Torvale/results.txt" "$home/recorded_results.txt"

# ---- 5. the replay
cp "$home/Torvale/demos/default.qzdemo" "$home/race.qzdemo"
rm -f "$log"
replay_to_finish "$exe" "$home/race.qzdemo" "$home/replay_results.txt"
expect_shutdown_lines
echo "the edited track raced and replayed in the order $(echo $expected) ($((SECONDS - started)) s)"
