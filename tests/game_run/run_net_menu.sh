#!/usr/bin/env bash
# The multiplayer screen against the test race server, with synthesized X
# keys on an X server of its own: Connect with the server name of
# "@config" joins the server's race, Disconnect on the same screen leaves
# it with one disconnect, and the server name is kept at the top of the
# history.
set -u
exe=$1
server=$2
recorder=$3
. "$(dirname "$0")/run_lib.sh"
server_pid=
on_own_display "$@"

start_race_server "$server" "$recorder" "$home"

mkdir -p "$home/Torvale"
printf 'video_mode=Windowed\nxres=640\nyres=480\nserver_name=127.0.0.1:%s\n' "$port" >"$home/Torvale/config"
"$exe" --nosound &
pid=$!
focus_game_window

keys Down Down Down Down Return  # Multiplayer
keys Down Return                 # Connect
for _ in $(seq 600); do
  grep -q "3 laps" "$log" 2>/dev/null && break
  kill -0 $pid 2>/dev/null || fail "the game ended"
  sleep 0.1
done
grep -q "3 laps" "$log" || fail "the race did not start"
keys Escape Down Down Down Down Return  # back to the multiplayer screen
keys Down Return                        # Disconnect
for _ in $(seq 100); do
  grep -q "Disconnecting" "$log" 2>/dev/null && break
  sleep 0.1
done
expect_log_order "Contacting server" "Sending client info" "3 laps" "Disconnecting"
sleep 1
kill -TERM $pid
for _ in $(seq 150); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
wait $pid
status=$?
pid=
[ $status -eq 0 ] || fail "exit status $status"
sleep 0.3
kill -TERM $server_pid
wait $server_pid
server_pid=
disconnects=$(awk '$2 == "recv" && substr($5, 1, 2) == "0f"' "$home/server.log" | wc -l)
[ "$disconnects" -eq 1 ] || fail "$disconnects disconnects"
grep -qx "server_name_hist00=127.0.0.1:$port" "$home/Torvale/config" || fail "the server is not first in the history"
echo "the multiplayer screen joined the server's race and left it with one disconnect"
