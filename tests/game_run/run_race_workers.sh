#!/usr/bin/env bash
# The race tic's worker threads change nothing: a headless race of 40
# computer riders on the default track, recorded to 60 s after the gate
# drop from a fixed seed, gives the same frames file byte for byte with 1,
# 2 and 8 threads.
set -u
recorder=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for n in 1 2 8; do
  XDG_DATA_HOME="$home" VELK_LOGFILE="$home/record$n.log" VELK_OPTIONS="[workers:$n]" \
    "$recorder" --riders 40 --seconds 60 --seed 4711 "$home/frames$n" >"$home/out$n" ||
    fail "record_frames with $n threads failed: $(cat "$home/out$n")"
  [ -s "$home/frames$n" ] || fail "no frames file with $n threads"
done
head -2 "$home/frames1" | grep -q "^track rabbithill riders 40 step 4 gate_drop [0-9]* records [0-9]* checkpoints [1-9][0-9]*$" ||
  fail "frames header: $(head -2 "$home/frames1")"
for n in 2 8; do
  cmp "$home/frames1" "$home/frames$n" || fail "the frames with $n threads differ from one thread's"
done
echo "40 riders over 60 s: the same $(stat -c %s "$home/frames1") bytes with 1, 2 and 8 threads"
