#!/usr/bin/env bash
# The layout check itself: a small tree with one include of each kind it
# must refuse, and one it must accept.
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_floors.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp"/{core,state,render,bike,game,net,frontend,editor}
printf '#include "core/text.h"\n' > "$tmp/state/a.h"
printf '#include "frontend/widget.h"\n' > "$tmp/editor/a.cpp"
printf '#include "editor/a.h"\n#include "net/a.h"\n#include "game/main.h"\n' > "$tmp/game/main.cpp"
bash "$check" "$tmp" >/dev/null || { echo "a good tree was refused"; exit 1; }
cases=(
  'bike/a.cpp:game/game.h'
  'core/a.cpp:state/game_state.h'
  'state/a.cpp:render/gl.h'
  'render/a.cpp:state/settings.h'
  'net/a.cpp:frontend/widget.h'
  'frontend/a.cpp:editor/editor.h'
  'game/hud.cpp:frontend/widget.h'
)
for c in "${cases[@]}"; do
  file=${c%%:*} inc=${c#*:}
  printf '  #  include "%s"\n' "$inc" > "$tmp/$file"
  if bash "$check" "$tmp" >/dev/null; then
    echo "$file including $inc was not refused"
    exit 1
  fi
  rm "$tmp/$file"
done
echo "layout check refuses ${#cases[@]} bad includes and accepts the good tree"
