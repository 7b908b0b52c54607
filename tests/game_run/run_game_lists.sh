#!/usr/bin/env bash
# The list screens and the bike setup as a new player works them, with
# synthesized X key events on an X server of its own: Bike Setup, then
# "Choose Bike" and its second model; the Points Series list, the default
# series' standings and Enter Next Event, which races its first event on
# the Practice Field; then Quit, with both choices kept in "@config".
set -u
exe=$1
. "$(dirname "$0")/run_lib.sh"
on_own_display "$@"
windowed_config 640 480

"$exe" --nosound &
pid=$!
focus_game_window

repeat Down 5    # Bike Setup
keys Return
repeat Down 3    # Bike
keys Return      # "Choose Bike"
repeat Down 3    # Prev Page, the first model, the second
keys Return      # back on Bike Setup
keys Escape      # the menu closes
keys Escape      # and opens on the main menu
repeat Down 2    # Points Series
keys Return
keys Down        # the first series ("Prev Page" is hidden)
keys Return      # its standings
keys Down        # Enter Next Event
keys Return
for _ in $(seq 300); do
  grep -q "Max loading delay" "$log" 2>/dev/null && break
  kill -0 $pid 2>/dev/null || fail "the game ended before the series race loaded"
  sleep 0.1
done
sleep 1
keys Escape      # the main menu over the series race
quit_from_main_menu
grep -qx "bike=crf250(2007)" "$home/Torvale/config" || fail "config lacks bike=crf250(2007): $(grep bike= "$home/Torvale/config")"
grep -qx "track=practice" "$home/Torvale/config" || fail "config lacks track=practice (the series' first event)"
echo "lists: Choose Bike took crf250(2007) and the Spring Cup's first event raced on the Practice Field"
