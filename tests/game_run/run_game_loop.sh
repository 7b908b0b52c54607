#!/usr/bin/env bash
# The frame loop and the track load of the whole game on the default data:
# a race on the default track left with SIGTERM (the load's steps and the
# shutdown's in the log in order, "@config" written); "--lock-fps 32" with
# "--record-video" and "--record-audio" (whole P6 frames of the configured
# 640x480 window on standard output, exactly 4 tics of audio per frame);
# "--warp" (100 tics per pass); a video reader that goes away (recording
# stops, the game runs on); a data folder whose only archive holds no track.
set -u
exe=$1
bin=$(dirname "$exe")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home"
unset QZ_HOME VELK_LOGFILE VELK_LOGFILE_FLAGS
log="$home/Torvale/lastlog.txt"
fail() { echo "FAIL: $*"; [ -f "$log" ] && grep -v GL_EXTENSIONS "$log"; exit 1; }
. "$(dirname "$0")/run_lib.sh"
mkdir -p "$home/Torvale"
config() { printf 'video_mode=Windowed\nxres=640\nyres=480\n' >"$home/Torvale/config"; }

# Runs the game in the background with standard output to $1 and the rest
# as its arguments, waits for the end of the track load, lets it run $2
# seconds, sends SIGTERM and expects status 0.
record_run() {
  local out=$1 seconds=$2
  shift 2
  rm -f "$log"
  "$exe" "$@" >"$out" &
  local pid=$!
  for _ in $(seq 200); do
    grep -qF "Max loading delay was" "$log" 2>/dev/null && break
    sleep 0.1
  done
  grep -qF "Max loading delay was" "$log" || { kill -KILL $pid; fail "$*: the track did not load"; }
  sleep "$seconds"
  kill -TERM $pid 2>/dev/null
  wait $pid
  local status=$?
  [ $status -eq 0 ] || fail "$*: exit status $status after SIGTERM"
}

# Whole P6 frames of 640x480 in the file: prints their count, fails on any
# other content.
count_frames() {
  python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
header = b"P6\n640 480\n255\n"
size = len(header) + 640 * 480 * 3
if len(data) % size:
    sys.exit("not whole frames: %d bytes" % len(data))
for k in range(len(data) // size):
    if data[k * size:k * size + len(header)] != header:
        sys.exit("frame %d has no P6 640x480 header" % k)
print(len(data) // size)
PY
}

# The audio file holds tics_per_pass blocks of 1380 bytes for each frame,
# give or take the pass the quit arrived in.
check_audio() {
  local file=$1 frames=$2 tics_per_pass=$3 what=$4
  local bytes pass=$((1380 * tics_per_pass))
  bytes=$(stat -c %s "$file")
  [ $((bytes % 1380)) -eq 0 ] || fail "$what: $bytes bytes of audio is no whole number of tics"
  local passes=$((bytes / pass))
  [ $((bytes % pass)) -eq 0 ] || fail "$what: $bytes bytes of audio is no whole number of passes of $tics_per_pass tics"
  [ $((passes - frames)) -le 1 ] && [ $((frames - passes)) -le 1 ] ||
    fail "$what: $frames frames but $passes passes of audio ($bytes bytes)"
}

# A race on the default track, left in order.
config
record_run /dev/null 1 --track rabbithill --nosound
expect_log_order "Torvale version " "GL_VENDOR: " "GL_RENDERER: " "GL_VERSION: " "GL_EXTENSIONS: " \
                 "File index complete" "Resetting" "Remembering lines...done" "Cleaning up...done" \
                 "Scanning...done" "Loading lighting" "Loading terrain" "Loading flaggers...done" \
                 "Loading billboards...done" "Loading statues...done" "Loading map...done" "Analyzing lines...done" \
                 "Loading track script...done" "Max loading delay was " \
                 "Deallocating bikes" "Finished deallocating bikes" "Deallocating track" "Finished deallocating track" \
                 "Freeing memory (1)" "Closing input devices" "Closing audio" "Writing config files" \
                 "Freeing memory (2)" "Freeing memory (3)" "Freeing file list" "Freeing memory (4)" \
                 "Deleting textures" "Deleting models"
grep -qxF "track=rabbithill" "$home/Torvale/config" || fail "the config was not written with the track"

# Locked at 32 frames a second: 4 tics a pass. The recorded audio is the
# readback driver's 1380 bytes per tic (690 stereo frames of two unsigned
# 8-bit samples, as the driver writes them).
config
record_run "$home/video.ppm" 3 --track rabbithill --lock-fps 32 --record-video --record-audio "$home/a.raw"
frames=$(count_frames "$home/video.ppm") || fail "video: $frames"
[ "$frames" -ge 10 ] || fail "only $frames video frames in 3 s at 32 frames a second"
check_audio "$home/a.raw" "$frames" 4 "--lock-fps 32"

# Warp: 100 tics a pass, whatever the pass took.
config
record_run "$home/video.ppm" 2 --track rabbithill --warp --record-video --record-audio "$home/w.raw"
frames=$(count_frames "$home/video.ppm") || fail "warp video: $frames"
[ "$frames" -ge 2 ] || fail "only $frames frames with --warp"
check_audio "$home/w.raw" "$frames" 100 "--warp"

# A reader that takes one frame's start and goes away: the recording stops
# with a line in the log, the game runs on and leaves in order.
config
rm -f "$log"
mkfifo "$home/video.fifo"
"$exe" --track rabbithill --nosound --record-video >"$home/video.fifo" &
pid=$!
head -c 100 <"$home/video.fifo" >/dev/null
for _ in $(seq 200); do
  grep -qF "video recording stopped" "$log" 2>/dev/null && break
  sleep 0.1
done
grep -qF "Video output closed by its reader (EPIPE): video recording stopped" "$log" ||
  { kill -KILL $pid; fail "no EPIPE report"; }
sleep 0.5
kill -0 $pid 2>/dev/null || fail "the game ended when its video reader went away"
kill -TERM $pid
wait $pid
status=$?
[ $status -eq 0 ] || fail "after the reader went away: exit status $status"
expect_log_order "video recording stopped" "Writing config files" "Deleting models"

# A data folder whose only archive is the game data: no track.
data=$(mktemp -d)
cp "$bin/zzzz.dpk" "$data/"
rm -rf "$home/Torvale/rabbithill"
err=$(QZ_HOME=$data timeout 60 "$exe" --nosound 2>&1 >/dev/null)
status=$?
rm -rf "$data"
[ $status -eq 1 ] || fail "no tracks: exit status $status, expected 1"
[ "$err" = "No tracks found" ] || fail "no tracks: standard error '$err'"
echo "torvale raced the default track, recorded $frames warp frames and left in order"
