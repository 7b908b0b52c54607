#!/usr/bin/env bash
# Runs the built game once under the test's display: it must start, write
# its log, and leave in order with status 0 on SIGTERM.
set -u
exe=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home"
fail() { echo "FAIL: $*"; [ -f "$log" ] && cat "$log"; exit 1; }
log="$home/Torvale/lastlog.txt"

"$exe" &
pid=$!
# Wait until the window is up and frames are being drawn.
for _ in $(seq 100); do
  grep -q "Creating OpenGL context" "$log" 2>/dev/null && break
  sleep 0.1
done
sleep 0.5
kill -TERM $pid 2>/dev/null
wait $pid
status=$?
[ $status -eq 0 ] || fail "exit status $status after SIGTERM"
for line in "Logfile \"$log\" opened" "VELK 0.31" "Torvale version " "Creating window" \
            "Creating OpenGL context" "Deleting OpenGL context" "Destroying window" "Window shutdown complete"; do
  grep -qF "$line" "$log" || fail "log lacks: $line"
done
echo "torvale started, logged and left in order"
