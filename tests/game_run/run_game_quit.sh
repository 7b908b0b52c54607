#!/usr/bin/env bash
# A quit at any moment of start-up, before the window exists, while the
# file index is walked, during the first frames, must end in the orderly
# shutdown with status 0 and "@config" written. SIGINT and SIGTERM are sent
# at several delays after the game opened its log (the first thing it does
# once its own code runs; before that the system is still loading it), with
# and without a track named, with a link to "/" in the user folder.
set -u
exe=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home"
unset QZ_HOME VELK_LOGFILE VELK_LOGFILE_FLAGS
log="$home/Torvale/lastlog.txt"
fail() { echo "FAIL ($signal after ${delay}s $*): "; [ -f "$log" ] && cat "$log"; exit 1; }
. "$(dirname "$0")/run_lib.sh"
make_track "$home/Torvale" hill "Hill"
# A link to the whole disk in the user folder: the index walk must not
# list it, nor keep a quit waiting.
ln -s / "$home/Torvale/disk"

tries=0
signal=INT
for delay in 0 0.02 0.05 0.1 0.15 0.2 0.35 0.6 1.0; do
  for args in "--nosound" "--nosound --track hill --width 320 --height 240"; do
    {
      [ $signal = INT ] && signal=TERM || signal=INT
      rm -f "$log" "$home/Torvale/config"
      # shellcheck disable=SC2086
      "$exe" $args &
      pid=$!
      for _ in $(seq 2000); do
        [ -f "$log" ] && break
        sleep 0.005
      done
      sleep "$delay"
      kill -$signal $pid 2>/dev/null
      # A game that missed the quit would run on: give it a bound.
      for _ in $(seq 150); do
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
      done
      if kill -0 $pid 2>/dev/null; then
        kill -KILL $pid
        wait $pid
        fail "$args: the quit was lost"
      fi
      wait $pid
      status=$?
      [ $status -eq 0 ] || fail "$args: exit status $status"
      expect_log_order "Torvale version " "Closing audio" "Writing config files" "Deleting models" \
                       "Window shutdown complete"
      [ -f "$home/Torvale/config" ] || fail "$args: no config written"
      tries=$((tries + 1))
    }
  done
done
echo "torvale left in order after each of $tries quits during start-up"
