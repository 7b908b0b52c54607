#!/usr/bin/env bash
# The track editor driven through the real game: "--editor" on the default
# track in a 640 x 480 window on its own virtual X server, keys and mouse
# sent with xdotool one second apart (through the XTEST extension, with
# the pointer over the view): Escape, TAB into the editor view, a save, a
# Raise drag held a second, a save, Backspace (undo), a save. The raised
# heights differ from the first save; the undone ones equal them within
# one 16-bit step. SIGTERM then ends the game with status 0.
set -u
exe=$1
. "$(dirname "$0")/run_lib.sh"
on_own_display "$@"
saved="$home/Torvale/rabbithill"
fail() { echo "FAIL: $*"; [ -f "$log" ] && cat "$log"; exit 1; }

start_editor 420 240 "$exe" --width 640 --height 480

# A save leaves the terrain files in the user folder; each one is copied
# aside under the name given.
save_as() {
  rm -f "$saved/terrain.png"
  slow_keys s
  for _ in $(seq 50); do
    [ -f "$saved/terrain.png" ] && break
    sleep 0.1
  done
  [ -f "$saved/terrain.png" ] || return 1
  mkdir -p "$home/$1"
  cp "$saved/terrain.png" "$saved/terrain.hf" "$home/$1/"
}

slow_keys Escape Tab
if ! save_as loaded; then
  # A build that opens no menu at start: the Escape above opened one, a
  # second closes it.
  slow_keys Escape Tab
  save_as loaded || fail "no save from the editor view"
fi
xdotool mousedown 1
sleep 1
xdotool mouseup 1
sleep 1
save_as raised || fail "no save after the drag"
slow_keys BackSpace
save_as undone || fail "no save after the undo"

kill -TERM $pid
wait $pid
status=$?
pid=
[ $status -eq 0 ] || fail "exit status $status after SIGTERM"

python3 - "$home" <<'PY' || fail "heights compared wrong"
import struct, sys, zlib
def heights(folder):
    data = open(folder + "/terrain.png", "rb").read()
    pos, idat, w = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 16 and colour == 0, "a 16-bit grey image"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, stride, rows, prev = zlib.decompress(idat), 2 * w, [], bytearray(2 * w)
    for r in range(h):
        f, line = raw[r * (stride + 1)], bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 2] if i >= 2 else 0
            b, c = prev[i], prev[i - 2] if i >= 2 else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    header = open(folder + "/terrain.hf", "rb").read()
    return [struct.unpack(">%dH" % w, bytes(l)) for l in rows], header
home = sys.argv[1]
loaded, lh = heights(home + "/loaded")
raised, _ = heights(home + "/raised")
undone, uh = heights(home + "/undone")
assert raised != loaded, "the Raise drag changed nothing"
worst = max(abs(a - b) for la, lu in zip(loaded, undone) for a, b in zip(la, lu))
assert lh == uh, "the height range changed"
assert worst <= 1, "undone heights differ by %d steps" % worst
print("undone heights within %d step of the loaded ones" % worst)
PY
echo "the editor shaped, undid and saved the track through the game's own keys"
