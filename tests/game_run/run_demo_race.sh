#!/usr/bin/env bash
# The end-to-end race: a one-lap race of computer riders on the default
# track is recorded headless (record_race), then given to the game with
# "--warp --nosound". The game plays it to its finish and writes
# "results.txt" with the recording's times, splits and finishing order
# (read when it first appears: under "--warp" a finished race restarts and
# a later finish would rewrite it), and leaves in order on SIGTERM with
# status 0. A demo cut short ends too: "Demo ended", and the race
# restarts.
set -u
exe=$1
recorder=$2
rec_home=$(mktemp -d)
home=$(mktemp -d)
trap 'rm -rf "$rec_home" "$home"' EXIT
unset QZ_HOME VELK_LOGFILE VELK_LOGFILE_FLAGS
log="$home/Torvale/lastlog.txt"
. "$(dirname "$0")/run_lib.sh"

record_four_rider_race "$recorder" "$rec_home"
cp "$rec_home/Torvale/demos/default.qzdemo" "$home/race.qzdemo"

export XDG_DATA_HOME="$home"
results="$home/Torvale/results.txt"
replay_to_finish "$exe" "$home/race.qzdemo" "$home/first_results.txt"
grep -q "^Time=0.00|Laps=1|Track=rabbithill|Date=" "$home/first_results.txt" || fail "results line 1: $(head -1 "$home/first_results.txt")"
# The rows (total and best-lap times) exactly as the race itself had
# them; every split too, give or take the one tic by which a pose blended
# between two recorded frames (every 4th tic) may cross a line earlier or
# later than the ridden one. That happens to a few splits a race, how many
# depends on the race recorded; a replay late by a tic throughout (the old
# fault) moves every one, so more than one in ten fails.
rows() { tr -d '\r' <"$1" | awk 'NR > 1 && /^$/ { exit } NR > 1'; }
splits() { tr -d '\r' <"$1" | awk 'f { for (i = 1; i <= NF; i++) print $i } /^$/ { f = 1 }'; }
[ "$(rows "$home/first_results.txt")" = "$(rows "$rec_home/Torvale/results.txt")" ] ||
  fail "the replay's rows differ from the race's: $(rows "$home/first_results.txt") against $(rows "$rec_home/Torvale/results.txt")"
paste <(splits "$rec_home/Torvale/results.txt") <(splits "$home/first_results.txt") >"$home/splits.txt"
[ "$(wc -l <"$home/splits.txt")" -gt 100 ] || fail "too few splits: $(wc -l <"$home/splits.txt")"
awk '$1 != $2 && ($2 - $1 > 0.009 || $1 - $2 > 0.009 || $1 == -1 || $2 == -1) { bad++; print "race " $1 ", replay " $2 }
     $1 != $2 { off++ }
     END { if (bad) { print bad " splits more than a tic apart"; exit 1 }
           if (off * 10 > NR) { print off " of " NR " splits a tic apart"; exit 1 } }' "$home/splits.txt" >"$home/diff.txt" ||
  fail "the replay's splits differ from the race's: $(cat "$home/diff.txt")"
expect_shutdown_lines

# The same demo cut to its first quarter, well before anyone finishes (the
# recording runs on until the last rider is in, and a slow one may take
# far longer than the winner): the playback ends where the data does, the
# riders still racing are out, and "--warp" starts the next race.
size=$(stat -c %s "$home/race.qzdemo")
head -c $((size / 4)) "$home/race.qzdemo" >"$home/cut.qzdemo"
rm -f "$log" "$results"
"$exe" --warp --nosound --width 320 --height 240 "$home/cut.qzdemo" &
pid=$!
restarted=0
for _ in $(seq 1200); do
  if grep -qF "Demo ended" "$log" 2>/dev/null &&
     [ "$(tail -n +"$(grep -nF -m1 "Demo ended" "$log" | cut -d: -f1)" "$log" | grep -cF "Resetting")" -ge 1 ]; then
    restarted=1
    break
  fi
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill -TERM $pid 2>/dev/null
wait $pid
status=$?
[ $restarted -eq 1 ] || fail "the cut demo did not end and restart the race"
[ $status -eq 0 ] || fail "cut demo: exit status $status after SIGTERM"
[ -e "$results" ] && fail "cut demo: results written for a race nobody finished"
echo "the recorded race played back to its finish in the order $(echo $expected) with its times; a cut demo ended"
