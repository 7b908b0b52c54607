#!/usr/bin/env bash
# The game online: torvale --connect against the test race server's
# automatic race on the default track. The game's log shows the handshake
# and the race length in order; the server's log shows the client's state
# datagrams (60 bytes, kind 11) with the client tic rising by exactly 4,
# about 32 a second over the run; SIGTERM ends the game with status 0 and
# exactly one disconnect.
set -u
exe=$1
server=$2
recorder=$3
. "$(dirname "$0")/run_lib.sh"
server_pid=
on_own_display "$@"

start_race_server "$server" "$recorder" "$home"

"$exe" --connect "torvale:127.0.0.1:$port" --nosound --width 320 --height 240 &
pid=$!
# The race length is printed once the server's clock runs the race.
for _ in $(seq 600); do
  grep -q "3 laps" "$log" 2>/dev/null && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
grep -q "3 laps" "$log" 2>/dev/null || { kill -KILL $pid; fail "the race did not start"; }
# At least 8 s of the race, and on a busy host until the server has 200 of
# the client's state datagrams (at most 60 s).
sleep 8
for _ in $(seq 520); do
  [ "$(grep -c ' recv [0-9]* 60 0b' "$home/server.log" 2>/dev/null)" -ge 200 ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill -TERM $pid
for _ in $(seq 150); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill -0 $pid 2>/dev/null && { kill -KILL $pid; fail "SIGTERM did not end the game"; }
wait $pid
status=$?
[ $status -eq 0 ] || fail "exit status $status"
expect_log_order "Contacting server" "Sending client info" "Sending track acknowledgment" "3 laps" "Disconnecting"
sleep 0.3
kill -TERM $server_pid
wait $server_pid
server_pid=

# Client datagrams in the server's log: "TIME recv PORT LENGTH HEX".
awk '$2 == "recv" && substr($5, 1, 2) == "0b"' "$home/server.log" >"$home/states"
awk '$2 == "recv" && substr($5, 1, 2) == "0f"' "$home/server.log" >"$home/disconnects"
[ "$(wc -l <"$home/disconnects")" -eq 1 ] || fail "disconnects: $(cat "$home/disconnects")"
awk '$4 != 9 { exit 1 }' "$home/disconnects" || fail "a disconnect is 9 bytes"
count=$(wc -l <"$home/states")
[ "$count" -ge 100 ] || fail "only $count state datagrams"
# Bytes 17..20, little-endian: the client tic, rising by exactly 4; the
# rate over the run about 32 a second.
awk '
  function digit(h, i) { return index("0123456789abcdef", substr(h, i, 1)) - 1 }
  function byte(h, i) { return digit(h, 2 * i + 1) * 16 + digit(h, 2 * i + 2) }
  {
    if ($4 != 60) { print "size " $4; bad = 1 }
    tic = byte($5, 17) + 256 * (byte($5, 18) + 256 * (byte($5, 19) + 256 * byte($5, 20)))
    if (NR > 1 && tic != last + 4) { print "tic " tic " after " last; bad = 1 }
    last = tic
    if (NR == 1) first_time = $1
    last_time = $1
  }
  END {
    rate = (NR - 1) / (last_time - first_time)
    print "state datagrams: " NR ", " rate " a second"
    if (rate < 20 || rate > 44) bad = 1
    exit bad
  }' "$home/states" || fail "state datagrams out of step"
echo "torvale raced online: $count state datagrams, one disconnect"
