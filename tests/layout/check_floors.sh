#!/usr/bin/env bash
# Fails when a source file includes a header of a higher floor, or of
# another folder on its own floor that it is not allowed to use. The floor
# order is written here once; CMakeLists.txt says it in words.
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$top"

declare -A floor=(
  [platform]=0
  [core]=1 [thirdparty]=1
  [render]=2 [state]=2
  [terrain]=3
  [bike]=4
  [game]=5
  [net]=6 [frontend]=6 [editor]=6
  [tools]=7 [tests]=7 [bench]=7 [fuzz]=7
)
# Folders on one floor that may use another there, one way only.
declare -A allowed=(
  [frontend:net]=1
  [editor:frontend]=1 [editor:net]=1
)
# The program's entry starts and ends every floor, so it stands above them.
entry=game/main.cpp

bad=0
while IFS= read -r -d '' file; do
  [ "$file" = "$entry" ] && continue
  from=${file%%/*}
  [ -n "${floor[$from]+x}" ] || continue
  while IFS= read -r line; do
    inc=${line#*\"}
    inc=${inc%%\"*}
    to=${inc%%/*}
    [ "$to" = "$inc" ] && continue  # a header of its own folder or a generated one
    [ -n "${floor[$to]+x}" ] || continue
    [ "$to" = "$from" ] && continue
    f=${floor[$from]} t=${floor[$to]}
    if [ "$t" -gt "$f" ] || { [ "$t" -eq "$f" ] && [ "$f" -lt 7 ] && [ -z "${allowed[$from:$to]+x}" ]; }; then
      echo "$file includes $inc: $to/ is not below $from/"
      bad=1
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find platform core thirdparty render state terrain bike game net frontend editor tools tests bench fuzz \
           -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.inc' \) -not -path 'fuzz/corpus/*' \
           -print0 2>/dev/null)
if [ "$bad" -ne 0 ]; then
  echo "include layout: FAILED"
  exit 1
fi
echo "include layout: every include points to a lower floor"
