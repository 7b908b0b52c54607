#!/usr/bin/env bash
# The scene of the whole game on the default track, read from its video
# frames: with "--fugly" the top rows of the frame are exactly the flat
# clear colour (50, 153, 204); without it they carry the sky box.
set -u
exe=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home"
unset QZ_HOME VELK_LOGFILE VELK_LOGFILE_FLAGS
log="$home/Torvale/lastlog.txt"
fail() { echo "FAIL: $*"; [ -f "$log" ] && grep -v GL_EXTENSIONS "$log"; exit 1; }
mkdir -p "$home/Torvale"

# Runs the game for two seconds after its track loaded, frames to $1.
record() {
  local out=$1
  shift
  rm -f "$log"
  printf 'video_mode=Windowed\nxres=640\nyres=480\n' >"$home/Torvale/config"
  "$exe" --track rabbithill --nosound --lock-fps 32 --record-video --hidden-hud "$@" >"$out" &
  local pid=$!
  for _ in $(seq 200); do
    grep -qF "Max loading delay was" "$log" 2>/dev/null && break
    sleep 0.1
  done
  sleep 2
  kill -TERM $pid 2>/dev/null
  wait $pid
  [ $? -eq 0 ] || fail "$*: exit status after SIGTERM"
}

# Checks the top 8 rows of the second frame (the riders still stand in the
# gates, the view is level): "flat" wants every pixel (50, 153, 204); "sky"
# wants a bright, blue sky that is not that colour.
top_rows() {
  python3 - "$1" "$2" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
header = b"P6\n640 480\n255\n"
size = len(header) + 640 * 480 * 3
n = len(data) // size
if n < 2:
    sys.exit("only %d frames" % n)
frame = data[size + len(header):2 * size]
rows = [frame[y * 1920:(y + 1) * 1920] for y in range(8)]
pixels = [tuple(r[3 * x:3 * x + 3]) for r in rows for x in range(640)]
flat = sum(p == (50, 153, 204) for p in pixels)
if sys.argv[2] == "flat":
    if flat != len(pixels):
        sys.exit("%d of %d top pixels are not (50, 153, 204), e.g. %s" %
                 (len(pixels) - flat, len(pixels), [p for p in pixels if p != (50, 153, 204)][0]))
else:
    sky = sum(p[2] > p[0] and sum(p) > 300 for p in pixels)
    if flat > len(pixels) // 100 or sky < len(pixels) * 9 // 10:
        sys.exit("top rows: %d flat-coloured, %d of %d sky" % (flat, sky, len(pixels)))
PY
}

record "$home/fugly.ppm" --fugly
msg=$(top_rows "$home/fugly.ppm" flat) || fail "--fugly: $msg"
record "$home/sky.ppm"
msg=$(top_rows "$home/sky.ppm" sky) || fail "sky: $msg"
echo "the fugly frame's top rows are the flat colour and the normal frame's carry the sky"
