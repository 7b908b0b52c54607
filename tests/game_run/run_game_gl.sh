#!/usr/bin/env bash
# Runs the built game once on a desktop core context and once on an
# OpenGL ES 3.0 context: each run must log the driver's identification and
# build every built-in program, then leave in order on SIGTERM.
set -u
exe=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home"
unset QZ_HOME VELK_LOGFILE VELK_LOGFILE_FLAGS
log="$home/Torvale/lastlog.txt"
fail() { echo "FAIL ($kind): $*"; [ -f "$log" ] && cat "$log"; exit 1; }
. "$(dirname "$0")/run_lib.sh"

for kind in "" "[gles:yes][glmajor:3][glminor:0]"; do
  rm -f "$log"
  run_until_then_term "File index complete" env VELK_OPTIONS="$kind" "$exe"
  expect_log_lines "GL_VENDOR: " "GL_RENDERER: " "GL_VERSION: " "GL_EXTENSIONS: " \
                   'Creating "unlit" shader' 'Creating "norm_env" shader' 'Creating "norm_spec_lit" shader' \
                   'Creating "terrain_normals" shader' 'Creating "terrain" shader' 'Creating "tilemap" shader'
  grep -qF "OpenGL version too old" "$log" && fail "the context was refused"
  grep -qF "Can't open font" "$log" && fail "a default font did not load"
  if [ -n "$kind" ]; then
    grep -qF "GL_VERSION: OpenGL ES " "$log" || fail "not an ES context"
  fi
done
echo "torvale identified the driver and built its programs on desktop and ES contexts"
