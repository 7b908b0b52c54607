#!/usr/bin/env bash
# The end-to-end race: a one-lap race of computer riders on the default
# track is recorded headless (record_race), then given to the game with
# "--warp --nosound". The game plays it to its finish and writes
# "results.txt" with the recording's finishing order (read when it first
# appears: under "--warp" a finished race restarts and a later finish
# would rewrite it), and leaves in order on SIGTERM with status 0.
set -u
exe=$1
recorder=$2
rec_home=$(mktemp -d)
home=$(mktemp -d)
trap 'rm -rf "$rec_home" "$home"' EXIT
unset QZ_HOME VELK_LOGFILE VELK_LOGFILE_FLAGS
log="$home/Torvale/lastlog.txt"
fail() { echo "FAIL: $*"; [ -f "$log" ] && tail -n 40 "$log"; exit 1; }
. "$(dirname "$0")/run_lib.sh"

# The rider numbers of the results rows, in order (the lines between the
# column header and the first blank line).
finishing_order() {
  tr -d '\r' <"$1" | awk 'NR > 2 && /^$/ { exit } NR > 2 { print $1 }'
}

XDG_DATA_HOME="$rec_home" VELK_LOGFILE="$rec_home/record.log" "$recorder" || fail "the recording failed"
demo="$rec_home/Torvale/demos/default.qzdemo"
[ -s "$demo" ] || fail "no demo recorded"
expected=$(finishing_order "$rec_home/Torvale/results.txt")
[ "$(wc -l <<<"$expected")" -eq 4 ] || fail "the recorded race has no four finishers: $expected"
cp "$demo" "$home/race.qzdemo"

export XDG_DATA_HOME="$home"
"$exe" --warp --nosound --width 320 --height 240 "$home/race.qzdemo" &
pid=$!
results="$home/Torvale/results.txt"
for _ in $(seq 3000); do
  [ -s "$results" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
[ -s "$results" ] && cp "$results" "$home/first_results.txt"
kill -TERM $pid 2>/dev/null
wait $pid
status=$?
[ -f "$home/first_results.txt" ] || fail "no results.txt written"
[ $status -eq 0 ] || fail "exit status $status after SIGTERM"
got=$(finishing_order "$home/first_results.txt")
[ "$got" = "$expected" ] || fail "finishing order '$(echo $got)', the recording had '$(echo $expected)'"
grep -q "^Time=0.00|Laps=1|Track=rabbithill|Date=" "$home/first_results.txt" || fail "results line 1: $(head -1 "$home/first_results.txt")"
expect_log_order "Torvale version " "Deallocating bikes" "Freeing memory (1)" "Closing input devices" \
                 "Closing audio" "Writing config files" "Deleting models"
echo "the recorded race played back to its finish in the order $(echo $expected)"
