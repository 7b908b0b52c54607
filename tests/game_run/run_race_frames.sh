#!/usr/bin/env bash
# The test race server's bots: record_frames writes the frames of a short
# headless race of three computer riders on the default track and prints
# its digest; race_server takes the file as "--bots 3" with that digest,
# prints its port and leaves with status 0 and its counters on SIGTERM.
# A file of another track or of too few riders is refused.
set -u
recorder=$1
server=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

out=$(XDG_DATA_HOME="$home" VELK_LOGFILE="$home/record.log" "$recorder" --riders 3 --seconds 20 "$home/frames") ||
  fail "record_frames failed"
digest=$(sed -n 's/^digest \([0-9a-f]\{40\}\)$/\1/p' <<<"$out")
[ -n "$digest" ] || fail "no digest printed: $out"
[ -s "$home/frames" ] || fail "no frames file"
[ ! -e "$home/frames.tmp" ] || fail "the temporary file was left"
head -2 "$home/frames" | grep -q "^track rabbithill riders 3 step 4 gate_drop [0-9]* records [0-9]* checkpoints [1-9][0-9]*$" ||
  fail "frames header: $(head -2 "$home/frames")"

mkfifo "$home/in"
"$server" --auto --bots 3 --frames "$home/frames" --digest "$digest" <"$home/in" >"$home/out" 2>"$home/err" &
pid=$!
exec 3>"$home/in"
for _ in $(seq 50); do
  grep -q "^port [0-9]*$" "$home/out" && break
  sleep 0.1
done
grep -q "^port [0-9]*$" "$home/out" || fail "race_server printed no port: $(cat "$home/err")"
echo "silence 2 1" >&3
for _ in $(seq 50); do
  grep -q "^ok$" "$home/out" && break
  sleep 0.1
done
grep -q "^ok$" "$home/out" || fail "no answer to silence"
kill -TERM $pid
wait $pid
status=$?
exec 3>&-
[ $status -eq 0 ] || fail "race_server exit status $status"
grep -q "^deliveries 0$" "$home/out" || fail "no counters: $(cat "$home/out")"

"$server" --auto --bots 4 --frames "$home/frames" </dev/null >"$home/out4" 2>"$home/err4"
[ $? -eq 1 ] || fail "four bots from a file of three were taken"
grep -q "holds 3 riders, not 4" "$home/err4" || fail "message: $(cat "$home/err4")"
"$server" --auto --track practice --bots 1 --frames "$home/frames" </dev/null >/dev/null 2>"$home/err5"
[ $? -eq 1 ] || fail "a frames file of another track was taken"
echo "race_server replays the frames of record_frames with digest $digest"
