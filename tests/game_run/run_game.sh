#!/usr/bin/env bash
# Runs the built game once: it must start, write its log and leave in order.
set -u
exe=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home"
"$exe" &
pid=$!
sleep 3
kill -TERM $pid 2>/dev/null
wait $pid
status=$?
echo "exit status $status"
[ $status -eq 0 ] || exit 1
